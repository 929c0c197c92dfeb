#!/usr/bin/python3
"""The peer: Python's csv module reading the benchmark file.

usage: scan_csv.py FILE.csv [--decode]
  without --decode: only the csv module's reading (every row split into its cells), counted;
  --decode: also every cell converted (int, float, date, bool) into the checksum line."""
import csv
import datetime
import sys


def main():
    path, decode = sys.argv[1], "--decode" in sys.argv[2:]
    records = cents = flags = 0
    with open(path, newline="", encoding="utf-8") as f:
        rows = csv.reader(f)
        next(rows)
        if not decode:
            for _ in rows:
                records += 1
            print("records=%d" % records)
            return
        for i, name, amount, day, flag in rows:
            records += 1
            int(i)
            cents += round(float(amount) * 100)
            datetime.date.fromisoformat(day)
            flags += flag == "True"
    print("records=%d amount_cents=%d flags=%d memo_bytes=0" % (records, cents, flags))


if __name__ == "__main__":
    main()
