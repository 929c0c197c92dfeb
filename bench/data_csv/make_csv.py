#!/usr/bin/python3
"""Writes the CSV benchmark file with Python's csv module: the dBase benchmark table's columns
and rows (ID, NAME, AMOUNT with two decimals, DAY as ISO date, FLAG as True/False), as the
peers' make_dbf.py makes them. Prints the same checksum line.

usage: make_csv.py OUT.csv N"""
import csv
import os
import sys

# The rows of the dBase benchmark table, from the peers' own generator (PEERS: the
# bench-peers folder, default ../shared/bench-peers beside the repository).
sys.path.insert(0, os.path.join(os.environ.get("PEERS") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared", "bench-peers"), "dbf"))
from make_dbf import record  # noqa: E402


def main():
    out, n = sys.argv[1], int(sys.argv[2])
    cents_sum = flags = 0
    with open(out, "w", newline="", encoding="utf-8") as f:
        w = csv.writer(f)
        w.writerow(["ID", "NAME", "AMOUNT", "DAY", "FLAG"])
        for i in range(1, n + 1):
            r, name, cents, day, flag = record(i)
            w.writerow([r, name, "%d.%02d" % divmod(cents, 100), day.isoformat(), flag])
            cents_sum += cents
            flags += flag
    print("records=%d amount_cents=%d flags=%d memo_bytes=0" % (n, cents_sum, flags))


if __name__ == "__main__":
    main()
