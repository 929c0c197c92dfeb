#!/usr/bin/python3
"""Writes data/test.json, the sample report design, with its logo drawn here as a PNG.

The design lists the customers of data/master.dbf grouped by region, with all services of
data/detail.dbf under every customer, per-region and grand totals, and "Page N of M" in the
page footer (two passes).
"""
import json
import os
import struct
import sys
import zlib

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "data", "test.json")

BLACK, WHITE, NAVY, GREY, LIGHT = 0, 0xFFFFFF, 0x1F3A68, 0x808080, 0xE8EEF6
FONT, BOLD = "LiberationSans", "LiberationSans-Bold"


def logo_png(size=48):
    """A rounded navy square with three white bars, as an 8-bit RGBA PNG."""
    rows = []
    for y in range(size):
        row = bytearray([0])  # filter: none
        for x in range(size):
            r = 8
            cx = min(max(x, r), size - 1 - r)
            cy = min(max(y, r), size - 1 - r)
            inside = (x - cx) ** 2 + (y - cy) ** 2 <= r * r
            bar = any(12 + 9 * i <= y < 17 + 9 * i for i in range(3)) and 10 <= x < size - 10 - 6 * (y // 16)
            if not inside:
                row += bytes([0, 0, 0, 0])
            elif bar:
                row += bytes([255, 255, 255, 255])
            else:
                row += bytes([0x1F, 0x3A, 0x68, 255])
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def layout(left, top, width, height):
    return {"Left": left, "Top": top, "Width": width, "Height": height}


def memo(name, left, top, width, height, text, font=None, size=None, align="taLeftJustified",
         stretch="smDontStretch", frame=None, options=""):
    m = {"Name": name, "Layout": layout(left, top, width, height), "StretchMode": stretch,
         "Text": text, "TextAlignment": {"Horizontal": align, "Vertical": "tlCenter"}}
    if font or size:
        m.update({"UseParentFont": False, "FontName": font or FONT, "FontSize": size or 10,
                  "FontColor": BLACK})
    if frame:
        m["Frame"] = frame
    if options:
        m["Options"] = options
    return {"Memo": m}


def children(items):
    return {str(i): item for i, item in enumerate(items)}


def band(kind, name, height, items, stretch="smDontStretch", **keys):
    # Every band key is written: a key missing from a band would be looked up in its children.
    b = {"Name": name, "Layout": layout(0, 0, 180, height),
         "Frame": {"Color": 0x80000000, "Lines": 0, "Width": 1, "Pen": "psSolid", "Shape": "fsNone",
                   "BackgroundColor": 0x80000000},
         "Visible": True, "VisibleExpr": "", "StretchMode": stretch, "UseParentFont": True,
         "BandPosition": "bpNormal", "VisibleOnPage": "vpAll", "KeepTogetherWithChildren": False}
    for key, value in keys.items():
        if key == "Frame":
            b["Frame"].update(value)
        else:
            b[key] = value
    b["Children"] = children(items)
    return {kind: b}


def design():
    rule = {"Frame": {"Color": NAVY, "Lines": 2}}
    page_header = band("PageHeaderBand", "PageHeader", 9, [
        memo("HeaderTitle", 0, 0, 120, 7, "[TITLE]", font="ArialMT", size=9),
        memo("HeaderDate", 120, 0, 60, 7, "Printed [TODAY]", size=9, align="taRightJustified"),
    ], **rule)
    title = band("ReportTitleBand", "ReportTitle", 30, [
        {"Image": {"Name": "Logo", "Layout": layout(0, 2, 16, 16), "ImageIndex": 0, "Stretched": True}},
        memo("TitleText", 20, 2, 160, 10, "Customer services", font=BOLD, size=18),
        memo("TitleTotal", 20, 13, 160, 7,
             "Credit of all customers: [formatfloat('#,##0.00', TotalCredit)]"),
        {"Shape": {"Name": "TitleLine", "Layout": layout(0, 24, 180, 2), "ShapeType": "stLine",
                   "Orientation": "orEast", "Color": NAVY}},
    ])
    group_header = band("GroupHeaderBand", "DataBandMasterHeader", 16, [
        memo("RegionName", 0, 1, 180, 7, "Region [master.REGION]", font=BOLD, size=12),
        memo("CapId", 0, 9, 12, 6, "No.", font=BOLD, size=9),
        memo("CapName", 12, 9, 70, 6, "Customer", font=BOLD, size=9),
        memo("CapJoined", 82, 9, 28, 6, "Joined", font=BOLD, size=9),
        memo("CapActive", 110, 9, 20, 6, "Active", font=BOLD, size=9),
        memo("CapCredit", 130, 9, 50, 6, "Credit", font=BOLD, size=9, align="taRightJustified"),
    ], GroupCondition="master.REGION", Data="master",
       Frame={"BackgroundColor": LIGHT, "Shape": "fsRectangle"})
    master = band("DataBand", "DataBandMaster", 14, [
        memo("MasterId", 0, 0, 12, 6, "[master.ID]"),
        memo("MasterName", 12, 0, 70, 6, "[master.NAME]"),
        memo("MasterJoined", 82, 0, 28, 6,
             "[if(FieldIsNull('master.JOINED'), 'not recorded', formatdatetime('yyyy-mm-dd', master.JOINED))]"),
        {"Checkbox": {"Name": "MasterActive", "Layout": layout(112, 1, 4, 4), "Expression": "master.ACTIVE"}},
        memo("MasterCredit", 130, 0, 50, 6, "[formatfloat('#,##0.00', master.CREDIT)]",
             align="taRightJustified"),
        memo("MasterAbout", 12, 7, 168, 6,
             "[master.NAME] of region [master.REGION] holds a credit of "
             "[formatfloat('#,##0.00', master.CREDIT)] and is listed with every service we offer, "
             "so that its account manager can see the full price list next to the customer.",
             size=8, stretch="smActualHeight"),
    ], stretch="smActualHeightStretchOnly", ChildBand="ServiceCaptions")
    captions = band("ChildBand", "ServiceCaptions", 6, [
        memo("CapCode", 12, 0, 16, 6, "Code", font=BOLD, size=8),
        memo("CapItem", 28, 0, 72, 6, "Service", font=BOLD, size=8),
        memo("CapPrice", 100, 0, 25, 6, "Price", font=BOLD, size=8, align="taRightJustified"),
        memo("CapQty", 125, 0, 15, 6, "Qty", font=BOLD, size=8, align="taRightJustified"),
        memo("CapAmount", 140, 0, 40, 6, "Amount", font=BOLD, size=8, align="taRightJustified"),
    ])
    detail = band("DataBand", "DataBandDetail", 5, [
        memo("DetailCode", 12, 0, 16, 5, "[detail.CODE]", size=8),
        memo("DetailItem", 28, 0, 72, 5, "[detail.ITEM]", size=8),
        memo("DetailPrice", 100, 0, 25, 5, "[formatfloat('0.00', detail.PRICE)]", size=8,
             align="taRightJustified"),
        memo("DetailQty", 125, 0, 15, 5, "[detail.QTY]", size=8, align="taRightJustified"),
        memo("DetailAmount", 140, 0, 40, 5, "[formatfloat('#,##0.00', detail.PRICE * detail.QTY)]",
             size=8, align="taRightJustified"),
    ])
    group_footer = band("GroupFooterBand", "RegionFooter", 10, [
        memo("RegionTotal", 60, 1, 120, 7,
             "Credit in region [master.REGION]: [formatfloat('#,##0.00', RegionCredit)]",
             font=BOLD, size=10, align="taRightJustified"),
    ], GroupHeader="DataBandMasterHeader", Data="master", Frame={"Color": NAVY, "Lines": 1})
    summary = band("ReportSummaryBand", "Summary", 16, [
        memo("SummaryTotal", 90, 3, 90, 10, "Total credit: [formatfloat('#,##0.00', TotalCredit)]",
             font=BOLD, size=11, align="taRightJustified",
             frame={"Color": NAVY, "Shape": "fsRectangle", "Width": 1, "Pen": "psSolid", "Lines": 0,
                    "BackgroundColor": LIGHT}),
    ])
    page_footer = band("PageFooterBand", "PageFooter", 8, [
        memo("FooterPage", 0, 1, 180, 6, "Page [PageNo] of [PageCount]", size=9, align="taCentered"),
    ])
    bands = [page_header, title, group_header, master, captions, detail, group_footer, summary,
             page_footer]
    # The page's own keys are all written, so none is looked up among its bands.
    page = {"Name": "Page1", "Data": "", "Visible": True, "VisibleExpr": "", "StretchMode": "smDontStretch",
            "Frame": {"Color": 0x80000000, "Lines": 0, "Width": 1, "Pen": "psSolid", "Shape": "fsNone",
                      "BackgroundColor": 0x80000000},
            "Orientation": "poPortrait", "PageSize.PaperName": "A4",
            "PageSize.Width": 210, "PageSize.Height": 297, "FontName": FONT, "FontSize": 10,
            "FontColor": BLACK, "Margins": {"Top": 15, "Left": 15, "Bottom": 15, "Right": 15},
            "Children": children(bands)}
    variables = {
        "0": {"Name": "RegionCredit", "DataType": "rtFloat", "Expression": "sum(master.CREDIT)",
              "ResetType": "rtGroup", "ResetValueExpression": "master.REGION"},
        "1": {"Name": "TotalCredit", "DataType": "rtFloat", "Expression": "sum(master.CREDIT)",
              "ResetType": "rtNone"},
    }
    return {"Report": {"Name": "SampleReport", "Title": "Customers and services",
                       "Author": "QX Report", "TwoPass": True,
                       "Images": {"0": {"ImageData": logo_png().hex().upper()}},
                       "Pages": {"0": page}, "Variables": variables}}


if __name__ == "__main__":
    with open(OUT, "w", encoding="utf-8") as f:
        json.dump(design(), f, indent=1)
        f.write("\n")
