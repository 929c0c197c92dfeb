#!/usr/bin/python3
"""The SQLite benchmark database.  usage: make_sqlite.py OUT.db N_ROWS [N_MASTERS]

  main    ID INTEGER, NAME VARCHAR(40), AMOUNT NUMERIC(12,2), DAY DATE, FLAG BOOLEAN: the
          columns and values of the dBase benchmark table (bench-peers' dbf/make_dbf.py),
          DAY as ISO text, FLAG as 0/1.
  detail  MASTER_ID INTEGER (indexed), ITEM TEXT, QTY INTEGER: five rows for each of
          N_MASTERS masters (default 20,000), for the cost of one detail re-execution.
Prints the checksum line of the dBase generator, which the scan must reproduce."""
import os, sqlite3, sys

# The same rows as make_dbf.py's record().
# The rows of the dBase benchmark table, from the peers' own generator (PEERS: the
# bench-peers folder, default ../shared/bench-peers beside the repository).
sys.path.insert(0, os.path.join(os.environ.get("PEERS") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared", "bench-peers"), "dbf"))
from make_dbf import record  # noqa: E402


def main():
    out, n = sys.argv[1], int(sys.argv[2])
    masters = int(sys.argv[3]) if len(sys.argv) > 3 else 20000
    if os.path.exists(out):
        os.remove(out)
    db = sqlite3.connect(out)
    db.execute("CREATE TABLE main (ID INTEGER, NAME VARCHAR(40), AMOUNT NUMERIC(12,2), "
               "DAY DATE, FLAG BOOLEAN)")
    rows = ((i, name, cents / 100, day.isoformat(), int(flag))
            for i, name, cents, day, flag in map(record, range(1, n + 1)))
    db.executemany("INSERT INTO main VALUES (?, ?, ?, ?, ?)", rows)
    db.execute("CREATE TABLE detail (MASTER_ID INTEGER, ITEM TEXT, QTY INTEGER)")
    db.executemany("INSERT INTO detail VALUES (?, ?, ?)",
                   ((m, "item %d-%d" % (m, k), k) for m in range(1, masters + 1) for k in range(5)))
    db.execute("CREATE INDEX detail_master ON detail (MASTER_ID)")
    db.commit()
    db.close()
    cents = sum(record(i)[2] for i in range(1, n + 1))
    flags = sum(1 for i in range(1, n + 1) if i % 3 == 0)
    print("records=%d amount_cents=%d flags=%d memo_bytes=0" % (n, cents, flags))


if __name__ == "__main__":
    main()
