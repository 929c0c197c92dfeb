#!/usr/bin/python3
"""Writes the whole-job workload over SQL sources beside its dBase twin.

The rows and the page layout are those of bench/job (N masters "Customer %05d ...", 10 items
each, A4, Liberation Sans 10 pt, "Page N of M"), in three forms:
  master.dbf + detail.dbf and masterdetail.json: bench/job's master/detail job (every master
    prints the 10 records of the detail table);
  lines.dbf and listing.json: the same listing from one source, one record per printed item
    line, grouped by master (a group header prints the master's line);
  workload.sql: the tables master (N rows) and detail (10 rows per master, keyed by master_id,
    indexed) for psql, so that a join gives the listing's source and a query per master
    (":master.ID") the detail.

usage: make_workload.py N OUTDIR
"""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "job"))
import make_workload as job  # noqa: E402  (bench/job's tables and bands)

LISTING_QUERY = ('SELECT m.id, m.label, d.item, d.descr AS "DESC", d.qty, d.price '
                 "FROM master m JOIN detail d ON d.master_id = m.id ORDER BY m.id, d.item")
MASTER_QUERY = "SELECT id, label FROM master ORDER BY id"
DETAIL_QUERY = ('SELECT item, descr AS "DESC", qty, price FROM detail '
                "WHERE master_id = :master.ID ORDER BY item")


def listing_design():
    """bench/job's design with the master line as a group header over the one source "lines"."""
    report = job.design()
    page = report["Report"]["Pages"]["0"]
    header, masters, details, footer = (page["Children"][str(i)] for i in range(4))
    group = {"GroupHeaderBand": dict(masters["DataBand"], Name="MasterLine", Data="lines",
                                     GroupCondition="lines.ID")}
    group["GroupHeaderBand"]["Children"]["0"]["Memo"]["Text"] = "[lines.LABEL]"
    lines = details["DataBand"]
    lines.pop("MasterBand")
    lines["Data"] = "lines"
    for child in lines["Children"].values():
        child["Memo"]["Text"] = child["Memo"]["Text"].replace("detail.", "lines.")
    page["Children"] = {"0": header, "1": group, "2": details, "3": footer}
    return report


def copy_text(value):
    return value.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def write_sql(path, masters, details):
    with open(path, "w", encoding="utf-8") as f:
        f.write("CREATE TABLE master (id integer PRIMARY KEY, label varchar(60) NOT NULL);\n"
                "CREATE TABLE detail (master_id integer NOT NULL, item varchar(7) NOT NULL,\n"
                "  descr varchar(30) NOT NULL, qty integer NOT NULL, price numeric(9,2) NOT NULL);\n")
        f.write("COPY master FROM STDIN;\n")
        for mid, label in masters:
            f.write("%s\t%s\n" % (mid, copy_text(label)))
        f.write("\\.\nCOPY detail FROM STDIN;\n")
        for mid, _ in masters:
            for item, desc, qty, price in details:
                f.write("%s\t%s\t%s\t%s\t%s\n" % (mid, item, copy_text(desc), qty, price))
        f.write("\\.\nCREATE INDEX detail_master ON detail (master_id, item);\nANALYZE;\n")


def main():
    n, out = int(sys.argv[1]), sys.argv[2]
    os.makedirs(out, exist_ok=True)
    masters, details = job.masters(n), job.details()
    job.write_dbf(os.path.join(out, "master.dbf"), [("ID", "N", 6, 0), ("LABEL", "C", 60, 0)], masters)
    job.write_dbf(os.path.join(out, "detail.dbf"),
                  [("ITEM", "C", 7, 0), ("DESC", "C", 30, 0), ("QTY", "N", 4, 0), ("PRICE", "N", 9, 2)],
                  details)
    job.write_dbf(os.path.join(out, "lines.dbf"),
                  [("ID", "N", 6, 0), ("LABEL", "C", 60, 0), ("ITEM", "C", 7, 0), ("DESC", "C", 30, 0),
                   ("QTY", "N", 4, 0), ("PRICE", "N", 9, 2)],
                  [m + d for m in masters for d in details])
    write_sql(os.path.join(out, "workload.sql"), masters, details)
    for name, design in (("masterdetail.json", job.design()), ("listing.json", listing_design())):
        with open(os.path.join(out, name), "w", encoding="utf-8") as f:
            json.dump(design, f, indent=1)
    with open(os.path.join(out, "queries.json"), "w", encoding="utf-8") as f:
        json.dump({"lines": LISTING_QUERY, "master": MASTER_QUERY, "detail": DETAIL_QUERY}, f, indent=1)


if __name__ == "__main__":
    main()
