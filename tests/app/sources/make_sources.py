#!/usr/bin/python3
"""Writes the same rows in every form a report can read them from.

orders: a few hundred orders in five regions, sorted by region and id, as
  orders.dbf (python3-dbf, code page 1252), orders.csv and orders_tab.csv with its schema
  orders_tab.csv.json (Python's csv module) and sources.sql, an SQL script that sqlite3 and psql
  both load.
masters/items: a master/detail pair, items keyed by their master's id (some masters have
  none), in sources.sql and masters.dbf.

usage: make_sources.py OUTDIR
"""
import csv
import datetime
import json
import os
import sys

import dbf

REGIONS = ["Central", "East", "North", "South", "West"]
# Quotes, a comma, an apostrophe and letters outside ASCII: each source must carry them unchanged.
CUSTOMERS = [
    "Alder & Sons", "O'Brien Ltd", "Smith, Jones & Co", "Müller & Söhne GmbH",
    "Café \"Lumière\"", "Nuñez Hermanos", "Åkesson Trä AB", "Brown Brothers",
    "Kowalski i Syn", "Zeta Works",
]
ORDER_COUNT = 320
MASTER_COUNT = 30


def orders():
    """(id, region, customer, amount text with 2 decimals, date or None), sorted as printed."""
    rows = []
    for i in range(1, ORDER_COUNT + 1):
        cents = (i * 7919) % 200000
        if i % 50 == 0:
            cents = (cents // 100) * 100  # whole amounts: SQLite stores them as integers
        if i == 77:
            cents = 0
        when = None if i % 97 == 0 else datetime.date(2024, 1, 1) + datetime.timedelta(days=(i * 37) % 366)
        rows.append((i, REGIONS[(i * 3) % len(REGIONS)], CUSTOMERS[(i * 7 + i // 3) % len(CUSTOMERS)],
                     "%d.%02d" % (cents // 100, cents % 100), when))
    rows.sort(key=lambda r: (r[1], r[0]))
    return rows


def masters():
    return [(m, "Master %02d %s" % (m, CUSTOMERS[m % len(CUSTOMERS)])) for m in range(1, MASTER_COUNT + 1)]


def items():
    """(id, master id, item, qty, price text); written out of key order on purpose."""
    rows = []
    next_id = 1
    for m in range(MASTER_COUNT, 0, -1):
        for k in range((m * 3) % 5):  # 0 to 4 items per master
            rows.append((next_id, m, "Item %02d-%d" % (m, 4 - k), 1 + (m + k) % 9,
                         "%d.%02d" % (5 + (m * 13 + k) % 90, (m * 7 + k * 11) % 100)))
            next_id += 1
    return rows


def write_dbf(out, rows, masters_rows):
    t = dbf.Table(os.path.join(out, "orders.dbf"),
                  "ID N(6,0); REGION C(10); CUSTOMER C(30); AMOUNT N(10,2); ODATE D",
                  dbf_type="db3", codepage="cp1252")
    t.open(dbf.READ_WRITE)
    for i, region, customer, amount, when in rows:
        t.append((i, region, customer, float(amount), when))
    t.close()
    t = dbf.Table(os.path.join(out, "masters.dbf"), "ID N(6,0); NAME C(40)", dbf_type="db3",
                  codepage="cp1252")
    t.open(dbf.READ_WRITE)
    for row in masters_rows:
        t.append(row)
    t.close()


def write_csv(path, rows, encoding="utf-8", **dialect):
    with open(path, "w", newline="", encoding=encoding) as f:
        w = csv.writer(f, **dialect)
        w.writerow(["ID", "REGION", "CUSTOMER", "AMOUNT", "ODATE"])
        for i, region, customer, amount, when in rows:
            w.writerow([i, region, customer, amount, when.isoformat() if when else ""])


def write_csv_files(out, rows):
    """orders.csv: commas, CR LF, types inferred. orders_tab.csv: a BOM, tabs, LF and a schema."""
    write_csv(os.path.join(out, "orders.csv"), rows)
    write_csv(os.path.join(out, "orders_tab.csv"), rows, encoding="utf-8-sig", delimiter="\t",
              lineterminator="\n")
    schema = {"delimiter": "\t",
              "fields": {"ID": {"type": "integer"}, "REGION": {"type": "string", "size": 10},
                         "AMOUNT": {"type": "float", "decimals": 2}, "ODATE": {"type": "date"}}}
    with open(os.path.join(out, "orders_tab.csv.json"), "w", encoding="utf-8") as f:
        json.dump(schema, f, indent=1)


def sql_text(value):
    if value is None:
        return "NULL"
    if isinstance(value, int):
        return str(value)
    return "'" + str(value).replace("'", "''") + "'"


def write_sql(out, rows, masters_rows, items_rows):
    with open(os.path.join(out, "sources.sql"), "w", encoding="utf-8") as f:
        f.write("BEGIN;\n")
        f.write("CREATE TABLE orders (id INTEGER PRIMARY KEY, region VARCHAR(10) NOT NULL,\n"
                "  customer VARCHAR(30) NOT NULL, amount NUMERIC(10,2) NOT NULL, odate DATE);\n")
        for i, region, customer, amount, when in rows:
            f.write("INSERT INTO orders VALUES (%d, %s, %s, %s, %s);\n" % (
                i, sql_text(region), sql_text(customer), amount, sql_text(when and when.isoformat())))
        f.write("CREATE TABLE masters (id INTEGER PRIMARY KEY, name VARCHAR(40) NOT NULL);\n")
        for m, name in masters_rows:
            f.write("INSERT INTO masters VALUES (%d, %s);\n" % (m, sql_text(name)))
        f.write("CREATE TABLE items (id INTEGER PRIMARY KEY, master_id INTEGER NOT NULL,\n"
                "  item VARCHAR(20) NOT NULL, qty INTEGER NOT NULL, price NUMERIC(8,2) NOT NULL);\n")
        for i, m, item, qty, price in items_rows:
            f.write("INSERT INTO items VALUES (%d, %d, %s, %d, %s);\n" % (i, m, sql_text(item), qty, price))
        f.write("COMMIT;\n")


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    rows, masters_rows = orders(), masters()
    write_dbf(out, rows, masters_rows)
    write_csv_files(out, rows)
    write_sql(out, rows, masters_rows, items())


if __name__ == "__main__":
    main()
