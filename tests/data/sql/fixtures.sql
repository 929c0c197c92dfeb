-- The SQLite fixtures of the dataset tests, written by the sqlite3 command-line tool.
CREATE TABLE typed (
  id INTEGER PRIMARY KEY,
  small SMALLINT,
  name VARCHAR(40),
  note TEXT,
  amount NUMERIC(12, 2),
  ratio DOUBLE PRECISION,
  flag BOOLEAN,
  day DATE,
  stamp DATETIME,
  tod TIME,
  picture BLOB,
  spot POINT
);
INSERT INTO typed VALUES
  (1, 7, 'Zoë Müller', 'first note', 1234.5, 0.25, 1, '2024-01-31', '2024-01-31 12:30:15', '06:00', X'89504E470D0A1A0A', 3),
  (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
  (3, -7, '', 'O''Neill', 10, 2, 0, 2460340.5, 1706704215, '23:59:59.500', X'', -4),
  (4, 32767, 'x', 'y', 0.01, -1.5, 1, '1899-12-29', '2024-01-31T08:00:00Z', '00:00:00', X'00FF', 0);

CREATE TABLE master (id INTEGER PRIMARY KEY, region TEXT);
INSERT INTO master VALUES (1, 'East'), (2, 'West'), (3, 'North');
CREATE TABLE detail (id INTEGER PRIMARY KEY, master_id INTEGER NOT NULL, item TEXT, qty INTEGER);
CREATE INDEX detail_master ON detail (master_id);
INSERT INTO detail VALUES (10, 1, 'bolt', 5), (11, 1, 'nut', 7), (12, 3, 'gear', 1), (13, 1, 'pin', 2);

-- Values whose storage class changes within a column.
CREATE TABLE loose (v);
INSERT INTO loose VALUES (1), (NULL), ('two');
CREATE TABLE wrong (n INTEGER, s SMALLINT, f REAL, d DATE, t TEXT);
INSERT INTO wrong VALUES (1, 1, 1.0, '2024-01-01', 'a');
INSERT INTO wrong VALUES ('one', 1, 1.0, '2024-01-01', 'a');
INSERT INTO wrong VALUES (1, 5000000000, 1.0, '2024-01-01', 'a');
INSERT INTO wrong VALUES (1, 1, 'x', '2024-01-01', 'a');
INSERT INTO wrong VALUES (1, 1, 1.0, 'yesterday', 'a');
INSERT INTO wrong VALUES (1, 1, 1.0, '2024-02-30', 'a');
INSERT INTO wrong VALUES (1, 1, 1.0, '2024-01-01', X'00');
INSERT INTO wrong VALUES (2.5, 1, 1.0, '2024-01-01', 'a');
