#!/usr/bin/python3
"""Writes the master/detail benchmark workload for the whole report job.

The listing mirrors the peers' workload (../shared/bench-peers/report/workload.py): N masters
"Customer %05d  <company>, <city>", each followed by the 10 records of the detail table with
item, description, quantity, price and amount; A4, 20 mm margins, Liberation Sans 10 pt, a page
header and "Page N of M" in the page footer. The tables are plain dBase III files in code page
1252 written here directly (python3-dbf is too slow for 200,000 records).

usage: make_workload.py N OUTDIR
"""
import datetime
import json
import os
import struct
import sys

COMPANIES = [
    "Müller & Söhne GmbH", "Café Lumière SARL", "Øresund Shipping A/S",
    "Ibáñez y Compañía", "Società Rossi S.p.A.", "Åkesson Trä AB",
    "Nuñez Hermanos", "Brøndum Smede", "Günther Präzision KG",
    "François et Fils", "Hernández Logística", "Straße Bau AG",
    "Jørgensen Møbler", "Sørensen Data ApS", "Göteborg Fisk AB",
    "Ångström Optik",
]
CITIES = [
    "Zürich", "Lyon", "Malmö", "A Coruña", "Genève", "København",
    "München", "Linköping", "São Paulo", "Kraków", "Reykjavík", "Düsseldorf",
]
DESCS = [
    "Hex bolt M8 x 40, zinc plated", "Flat washer M8, stainless A2",
    "Ball bearing 6204-2RS, sealed", "Hydraulic hose 1/2in, 2 m",
    "Café table, oak veneer top", "Cable tie 300 mm, black, 100x",
    "Safety gloves size L, nitrile", "LED panel 600x600, 4000 K",
    "Copper pipe 15 mm, 3 m length", "Thermostat valve, brass body",
    "Spiral notebook A5, ruled", "Ink cartridge, cyan, XL",
    "Pallet wrap film 500 mm", "Torque wrench 40-200 Nm",
    "Extension cord 10 m, 3-way", "Crème polish, 250 ml tin",
    "Drill bit set HSS, 19 pcs", "Masking tape 48 mm x 50 m",
    "Server rack shelf, 1U", "Fuse 10 A, slow-blow, 10x",
]


def write_dbf(path, fields, rows):
    """fields: (name, type, length, decimals); rows: tuples of already formatted values."""
    record_length = 1 + sum(f[2] for f in fields)
    header_length = 32 + 32 * len(fields) + 1
    today = datetime.date.today()
    with open(path, "wb") as f:
        f.write(struct.pack("<BBBBIHH20x", 0x03, today.year - 1900, today.month, today.day,
                            len(rows), header_length, record_length))
        for name, kind, length, decimals in fields:
            f.write(struct.pack("<11sc4xBB14x", name.encode("ascii"), kind.encode("ascii"), length, decimals))
        f.write(b"\r")
        for row in rows:
            out = bytearray(b" ")
            for (name, kind, length, decimals), value in zip(fields, row):
                text = value.encode("cp1252")
                text = text.rjust(length) if kind == "N" else text.ljust(length)
                out += text[:length]
            f.write(out)
        f.write(b"\x1a")
    # language driver 0x03: Windows ANSI (code page 1252)
    with open(path, "r+b") as f:
        f.seek(29)
        f.write(b"\x03")


def masters(n):
    return [("%d" % i, "Customer %05d  %s, %s" % (i, COMPANIES[i % 16], CITIES[(i * 5) % 12]))
            for i in range(1, n + 1)]


def details():
    rows = []
    for j in range(10):
        qty = 1 + (7 + j * 13) % 48
        price = 99 + (37 + j * 101) % 49901
        rows.append(("%07d" % (100 + j), DESCS[(7 + j * 3) % 20], "%d" % qty, "%d.%02d" % (price // 100, price % 100)))
    return rows


def memo(name, left, top, width, height, text, align="taLeftJustified"):
    return {"Memo": {"Name": name, "Layout": {"Left": left, "Top": top, "Width": width, "Height": height},
                     "StretchMode": "smDontStretch", "Text": text,
                     "TextAlignment": {"Horizontal": align, "Vertical": "tlTop", "LeftMargin": 0, "RightMargin": 0}}}


def band(kind, name, height, items, **keys):
    b = {"Name": name, "Layout": {"Left": 0, "Top": 0, "Width": 170, "Height": height},
         "Frame": {"Color": 0x80000000, "Lines": 0, "Width": 1, "Pen": "psSolid", "Shape": "fsNone",
                   "BackgroundColor": 0x80000000},
         "Visible": True, "VisibleExpr": "", "StretchMode": "smDontStretch", "UseParentFont": True,
         "BandPosition": "bpNormal", "VisibleOnPage": "vpAll", "KeepTogetherWithChildren": False}
    for key, value in keys.items():
        if key == "Frame":
            b["Frame"].update(value)
        else:
            b[key] = value
    b["Children"] = {str(i): item for i, item in enumerate(items)}
    return {kind: b}


def design():
    pt = 25.4 / 72
    line = 12 * pt
    bands = [
        band("PageHeaderBand", "Header", 24 * pt, [
            memo("HeaderLeft", 0, 0, 85, line, "Customer order listing"),
            memo("HeaderRight", 85, 0, 85, line, "Peer benchmark workload, run 2024-01-01", "taRightJustified"),
        ], Frame={"Color": 0, "Lines": 2}),
        band("DataBand", "Masters", 2 * line, [
            memo("MasterLine", 0, line, 170, line, "[master.LABEL]"),
        ], Data="master"),
        band("DataBand", "Details", line, [
            memo("Item", 12 * pt, 0, 60 * pt, line, "[detail.ITEM]"),
            memo("Desc", 72 * pt, 0, 200 * pt, line, "[detail.DESC]"),
            memo("Qty", 280 * pt, 0, 50 * pt, line, "[detail.QTY]", "taRightJustified"),
            memo("Price", 330 * pt, 0, 70 * pt, line, "[formatfloat('0.00', detail.PRICE)]", "taRightJustified"),
            memo("Amount", 400 * pt, 0, 82 * pt, line, "[formatfloat('0.00', detail.PRICE * detail.QTY)]",
                 "taRightJustified"),
        ], Data="detail", MasterBand="Masters"),
        band("PageFooterBand", "Footer", 18 * pt, [
            memo("PageNo", 0, 6 * pt, 170, line, "Page [PageNo] of [PageCount]", "taCentered"),
        ], Frame={"Color": 0, "Lines": 1}),
    ]
    page = {"Name": "Page1", "PageSize.Width": 210, "PageSize.Height": 297, "FontName": "LiberationSans",
            "FontSize": 10, "FontColor": 0, "Margins": {"Top": 20, "Left": 20, "Bottom": 20, "Right": 20},
            "Children": {str(i): b for i, b in enumerate(bands)}}
    return {"Report": {"Name": "Workload", "Title": "Customer order listing", "TwoPass": True,
                       "Pages": {"0": page}}}


if __name__ == "__main__":
    n, out = int(sys.argv[1]), sys.argv[2]
    os.makedirs(out, exist_ok=True)
    write_dbf(os.path.join(out, "master.dbf"), [("ID", "N", 6, 0), ("LABEL", "C", 60, 0)], masters(n))
    write_dbf(os.path.join(out, "detail.dbf"),
              [("ITEM", "C", 7, 0), ("DESC", "C", 30, 0), ("QTY", "N", 4, 0), ("PRICE", "N", 9, 2)], details())
    with open(os.path.join(out, "workload.json"), "w", encoding="utf-8") as f:
        json.dump(design(), f, indent=1)
