#!/usr/bin/python3
"""Writes the sample tables data/master.dbf (+ .dbt memo) and data/detail.dbf with python3-dbf.

The master table lists customers sorted by region (the report groups on REGION); the detail
table lists the services that the report prints under every customer. Together they exercise
text, numbers with decimals, dates, logicals, a memo field, a deleted record and a null (an
empty date and an empty number).
"""
import datetime
import os
import sys

import dbf

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "data")

MASTERS = [
    # id, name, region, joined, active, credit, notes
    (1, "Alder & Sons", "East", datetime.date(2015, 3, 14), True, 1250.50,
     "Long-standing customer. Prefers invoices by post and delivery on Tuesdays; "
     "the warehouse entrance is at the back of the building."),
    (2, "Birchwood Ltd", "East", datetime.date(2018, 11, 2), False, 310.00, ""),
    (3, "Cedar Works", "East", None, True, None, "Joined without a recorded date."),
    (4, "Dogwood GmbH", "North", datetime.date(2020, 6, 30), True, 4999.99,
     "Key account: quarterly review with the regional manager."),
    (5, "Elm Street Bakery", "North", datetime.date(2011, 1, 5), True, 75.25, ""),
    (6, "Fir Consulting", "North", datetime.date(2022, 9, 9), False, 0.00,
     "Dormant since the last audit."),
    (7, "Ginkgo Imports", "South", datetime.date(2019, 4, 1), True, 2200.00, ""),
    (8, "Hawthorn Hotels", "South", datetime.date(2016, 12, 24), True, 880.40,
     "Seasonal orders; peak in December."),
    (9, "Ivy Gardens", "West", datetime.date(2021, 2, 28), True, 1500.00, ""),
    (10, "Juniper Labs", "West", datetime.date(2023, 7, 17), False, 640.60,
     "Trial period ended; follow up in spring."),
]
DELETED_MASTER = (99, "Removed Customer", "West", datetime.date(2010, 1, 1), False, 1.0, "deleted")

DETAILS = [
    ("SUP", "Support contract", 120.00, 1),
    ("TRN", "Training day", 450.00, 2),
    ("LIC", "Licence, per seat", 35.50, 10),
    ("HW", "Hardware maintenance", 89.90, 3),
]
DELETED_DETAIL = ("OLD", "Discontinued service", 1.00, 1)


def write_master(path):
    table = dbf.Table(path, "ID N(4,0); NAME C(30); REGION C(12); JOINED D; ACTIVE L; "
                            "CREDIT N(10,2); NOTES M", dbf_type="db3", codepage="cp1252")
    table.open(dbf.READ_WRITE)
    rows = MASTERS[:8] + [DELETED_MASTER] + MASTERS[8:]
    for row in rows:
        ident, name, region, joined, active, credit, notes = row
        values = {"id": ident, "name": name, "region": region, "active": active, "notes": notes}
        if joined is not None:
            values["joined"] = joined
        if credit is not None:
            values["credit"] = credit
        table.append(values)
        if row is DELETED_MASTER:
            dbf.delete(table[-1])
    table.close()


def write_detail(path):
    table = dbf.Table(path, "CODE C(6); ITEM C(30); PRICE N(8,2); QTY N(4,0)", dbf_type="db3",
                      codepage="cp1252")
    table.open(dbf.READ_WRITE)
    for row in DETAILS[:2] + [DELETED_DETAIL] + DETAILS[2:]:
        code, item, price, qty = row
        table.append({"code": code, "item": item, "price": price, "qty": qty})
        if row is DELETED_DETAIL:
            dbf.delete(table[-1])
    table.close()


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    write_master(os.path.join(OUT, "master.dbf"))
    write_detail(os.path.join(OUT, "detail.dbf"))
