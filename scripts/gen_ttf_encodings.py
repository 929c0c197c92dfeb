#!/usr/bin/python3
"""Generates src/fonts/internal/encodingtables.cpp: per 8-bit encoding the Unicode code point
and the PostScript glyph name of every byte value.

Code points come from Python's codecs (the code pages' published definitions); glyph names
from the Adobe Glyph List, written out below, with the uniXXXX form for characters the list
does not name. Control characters keep their code point and get ".notdef".

usage: gen_ttf_encodings.py [OUTPUT]"""
import os
import sys
import unicodedata

# (table name, Python codec) in index order 1..20.
ENCODINGS = [
    ("cp874", "cp874"), ("cp1250", "cp1250"), ("cp1251", "cp1251"), ("cp1252", "cp1252"),
    ("cp1253", "cp1253"), ("cp1254", "cp1254"), ("cp1255", "cp1255"), ("cp1257", "cp1257"),
    ("cp1258", "cp1258"), ("iso_8859_1", "iso8859_1"), ("iso_8859_2", "iso8859_2"),
    ("iso_8859_4", "iso8859_4"), ("iso_8859_5", "iso8859_5"), ("iso_8859_7", "iso8859_7"),
    ("iso_8859_9", "iso8859_9"), ("iso_8859_11", "iso8859_11"), ("iso_8859_15", "iso8859_15"),
    ("iso_8859_16", "iso8859_16"), ("koi8_r", "koi8_r"), ("koi8_u", "koi8_u"),
]

ASCII = ("space exclam quotedbl numbersign dollar percent ampersand quotesingle parenleft "
         "parenright asterisk plus comma hyphen period slash zero one two three four five six "
         "seven eight nine colon semicolon less equal greater question at").split()
ASCII2 = "bracketleft backslash bracketright asciicircum underscore grave".split()
ASCII3 = "braceleft bar braceright asciitilde".split()

LATIN1 = ("nbspace exclamdown cent sterling currency yen brokenbar section dieresis copyright "
          "ordfeminine guillemotleft logicalnot sfthyphen registered macron degree plusminus "
          "twosuperior threesuperior acute mu paragraph periodcentered cedilla onesuperior "
          "ordmasculine guillemotright onequarter onehalf threequarters questiondown").split()

AGL = {
    0x00C6: "AE", 0x00E6: "ae", 0x00D0: "Eth", 0x00F0: "eth", 0x00D7: "multiply",
    0x00F7: "divide", 0x00D8: "Oslash", 0x00F8: "oslash", 0x00DE: "Thorn", 0x00FE: "thorn",
    0x00DF: "germandbls", 0x0110: "Dcroat", 0x0111: "dcroat", 0x0122: "Gcommaaccent",
    0x0123: "gcommaaccent", 0x0130: "Idotaccent", 0x0131: "dotlessi", 0x0136: "Kcommaaccent",
    0x0137: "kcommaaccent", 0x0138: "kgreenlandic", 0x013B: "Lcommaaccent",
    0x013C: "lcommaaccent", 0x0141: "Lslash", 0x0142: "lslash", 0x0145: "Ncommaaccent",
    0x0146: "ncommaaccent", 0x014A: "Eng", 0x014B: "eng", 0x0152: "OE", 0x0153: "oe",
    0x0156: "Rcommaaccent", 0x0157: "rcommaaccent", 0x0162: "Tcommaaccent",
    0x0163: "tcommaaccent", 0x0166: "Tbar", 0x0167: "tbar", 0x0192: "florin",
    0x0218: "Scommaaccent", 0x0219: "scommaaccent",
    0x02C6: "circumflex", 0x02C7: "caron", 0x02D8: "breve", 0x02D9: "dotaccent",
    0x02DA: "ring", 0x02DB: "ogonek", 0x02DC: "tilde", 0x02DD: "hungarumlaut",
    0x0300: "gravecomb", 0x0301: "acutecomb", 0x0303: "tildecomb", 0x0309: "hookabovecomb",
    0x0323: "dotbelowcomb",
    0x039B: "Lambda", 0x03BB: "lambda",
    # The list gives Delta, Omega and mu to U+2206, U+2126 and U+00B5.
    0x0394: "uni0394", 0x03A9: "uni03A9", 0x03BC: "uni03BC",
    0x0384: "tonos", 0x0385: "dieresistonos", 0x0387: "anoteleia", 0x03C2: "sigma1",
    0x0401: "afii10023", 0x0451: "afii10071", 0x040E: "afii10062", 0x045E: "afii10110",
    0x040F: "afii10145", 0x045F: "afii10193", 0x0490: "afii10050", 0x0491: "afii10098",
    0x05B0: "afii57799", 0x05B1: "afii57801", 0x05B2: "afii57800", 0x05B3: "afii57802",
    0x05B4: "afii57793", 0x05B5: "afii57794", 0x05B6: "afii57795", 0x05B7: "afii57798",
    0x05B8: "afii57797", 0x05B9: "afii57806", 0x05BB: "afii57796", 0x05BC: "afii57807",
    0x05BD: "afii57839", 0x05BE: "afii57645", 0x05BF: "afii57841", 0x05C0: "afii57842",
    0x05C1: "afii57804", 0x05C2: "afii57803", 0x05C3: "afii57658", 0x05F0: "afii57716",
    0x05F1: "afii57717", 0x05F2: "afii57718", 0x05F3: "gereshhebrew",
    0x05F4: "gershayimhebrew",
    0x200E: "afii299", 0x200F: "afii300", 0x2013: "endash", 0x2014: "emdash",
    0x2015: "afii00208", 0x2018: "quoteleft", 0x2019: "quoteright",
    0x201A: "quotesinglbase", 0x201C: "quotedblleft", 0x201D: "quotedblright",
    0x201E: "quotedblbase", 0x2020: "dagger", 0x2021: "daggerdbl", 0x2022: "bullet",
    0x2026: "ellipsis", 0x2030: "perthousand", 0x2039: "guilsinglleft",
    0x203A: "guilsinglright", 0x20AA: "afii57636", 0x20AB: "dong", 0x20AC: "Euro",
    0x2116: "afii61352", 0x2122: "trademark", 0x221A: "radical", 0x2248: "approxequal",
    0x2264: "lessequal", 0x2265: "greaterequal", 0x2320: "integraltp", 0x2321: "integralbt",
    0x2580: "upblock", 0x2584: "dnblock", 0x2588: "block", 0x258C: "lfblock",
    0x2590: "rtblock", 0x2591: "ltshade", 0x2592: "shade", 0x2593: "dkshade",
    0x25A0: "filledbox",
}

BOX = {
    0x2500: "SF100000", 0x2502: "SF110000", 0x250C: "SF010000", 0x2510: "SF030000",
    0x2514: "SF020000", 0x2518: "SF040000", 0x251C: "SF080000", 0x2524: "SF090000",
    0x252C: "SF060000", 0x2534: "SF070000", 0x253C: "SF050000", 0x2550: "SF430000",
    0x2551: "SF240000", 0x2552: "SF510000", 0x2553: "SF520000", 0x2554: "SF390000",
    0x2555: "SF220000", 0x2556: "SF210000", 0x2557: "SF250000", 0x2558: "SF500000",
    0x2559: "SF490000", 0x255A: "SF380000", 0x255B: "SF280000", 0x255C: "SF270000",
    0x255D: "SF260000", 0x255E: "SF360000", 0x255F: "SF370000", 0x2560: "SF420000",
    0x2561: "SF190000", 0x2562: "SF200000", 0x2563: "SF230000", 0x2564: "SF470000",
    0x2565: "SF480000", 0x2566: "SF410000", 0x2567: "SF450000", 0x2568: "SF460000",
    0x2569: "SF400000", 0x256A: "SF540000", 0x256B: "SF530000", 0x256C: "SF440000",
}

THAI = ("kokaithai khokhaithai khokhuatthai khokhwaithai khokhonthai khorakhangthai "
        "ngonguthai chochanthai chochingthai chochangthai sosothai chochoethai yoyingthai "
        "dochadathai topatakthai thothanthai thonangmonthothai thophuthaothai nonenthai "
        "dodekthai totaothai thothungthai thothahanthai thothongthai nonuthai bobaimaithai "
        "poplathai phophungthai fofathai phophanthai fofanthai phosamphaothai momathai "
        "yoyakthai roruathai ruthai lolingthai luthai wowaenthai sosalathai sorusithai "
        "sosuathai hohipthai lochulathai oangthai honokhukthai paiyannoithai saraathai "
        "maihanakatthai saraaathai saraamthai saraithai saraiithai sarauethai saraueethai "
        "sarauthai sarauuthai phinthuthai").split()  # U+0E01 .. U+0E3A
THAI2 = ("bahtthai saraethai saraaethai saraothai saraaimaimuanthai saraaimaimalaithai "
         "lakkhangyaothai maiyamokthai maitaikhuthai maiekthai maithothai maitrithai "
         "maichattawathai thanthakhatthai nikhahitthai yamakkanthai fongmanthai zerothai onethai "
         "twothai threethai fourthai fivethai sixthai seventhai eightthai ninethai "
         "angkhankhuthai khomutthai").split()  # U+0E3F .. U+0E5B

ACCENTS = {
    "ACUTE": "acute", "GRAVE": "grave", "CIRCUMFLEX": "circumflex", "TILDE": "tilde",
    "DIAERESIS": "dieresis", "RING ABOVE": "ring", "CEDILLA": "cedilla", "CARON": "caron",
    "BREVE": "breve", "MACRON": "macron", "OGONEK": "ogonek", "DOT ABOVE": "dotaccent",
    "DOUBLE ACUTE": "hungarumlaut", "HORN": "horn",
}

GREEK_MARKS = {"TONOS": "tonos", "DIALYTIKA": "dieresis", "DIALYTIKA AND TONOS": "dieresistonos"}


def build_names():
    names = dict(AGL)
    names.update(BOX)
    for i, n in enumerate(ASCII):
        names[0x20 + i] = n
    for i in range(26):
        names[0x41 + i] = chr(0x41 + i)
        names[0x61 + i] = chr(0x61 + i)
    for i, n in enumerate(ASCII2):
        names[0x5B + i] = n
    for i, n in enumerate(ASCII3):
        names[0x7B + i] = n
    for i, n in enumerate(LATIN1):
        names[0xA0 + i] = n
    for i, n in enumerate(THAI):
        names[0x0E01 + i] = n
    for i, n in enumerate(THAI2):
        names[0x0E3F + i] = n
    # Cyrillic: the list numbers the basic letters with Yo placed after Ie.
    for i in range(6):
        names[0x0410 + i] = "afii%d" % (10017 + i)
        names[0x0430 + i] = "afii%d" % (10065 + i)
    for i in range(26):
        names[0x0416 + i] = "afii%d" % (10024 + i)
        names[0x0436 + i] = "afii%d" % (10072 + i)
    for i in range(12):  # U+0402 .. U+040C and U+0452 .. U+045C
        names[0x0402 + i] = "afii%d" % (10051 + i)
        names[0x0452 + i] = "afii%d" % (10099 + i)
    for i in range(27):
        names[0x05D0 + i] = "afii%d" % (57664 + i)
    return names


def derived_name(cp):
    """Latin letters with one accent and Greek letters, named as the glyph list names them."""
    uname = unicodedata.name(chr(cp), "")
    for script in ("LATIN", "GREEK"):
        for case in ("CAPITAL", "SMALL"):
            prefix = "%s %s LETTER " % (script, case)
            if not uname.startswith(prefix):
                continue
            rest = uname[len(prefix):]
            base, _, mark = rest.partition(" WITH ")
            if script == "LATIN":
                if len(base) != 1 or mark not in ACCENTS:
                    return None
                letter = base if case == "CAPITAL" else base.lower()
                return letter + ACCENTS[mark]
            if " " in base or (mark and mark not in GREEK_MARKS):
                return None
            word = base.capitalize() if case == "CAPITAL" else base.lower()
            return word + GREEK_MARKS.get(mark, "")
    return None


def glyph_name(cp, names):
    if unicodedata.category(chr(cp)) == "Cc":
        return ".notdef"
    if cp in names:
        return names[cp]
    return derived_name(cp) or "uni%04X" % cp


def table(codec, names):
    codes, glyphs = [], []
    for b in range(256):
        try:
            cp = ord(bytes([b]).decode(codec))
        except UnicodeDecodeError:
            codes.append(-1)
            glyphs.append(".notdef")
            continue
        codes.append(cp)
        glyphs.append(glyph_name(cp, names))
    return codes, glyphs


def emit(out):
    names = build_names()
    w = out.write
    w("// Generated by scripts/gen_ttf_encodings.py from Python's codecs; do not edit.\n")
    w("// clang-format off\n")
    w('#include "fonts/internal/encodingtables.h"\n\nnamespace qx::internal {\n\n')
    entries = []
    for name, codec in ENCODINGS:
        codes, glyphs = table(codec, names)
        ident = name.replace("_", "")
        w("static const TTTFEncodingNames k%sNames = {\n" % ident)
        for row in range(0, 256, 8):
            w("    " + " ".join('"%s",' % g for g in glyphs[row:row + 8]) + "\n")
        w("};\n\nstatic const TTTFEncodingCodes k%sCodes = {\n" % ident)
        for row in range(0, 256, 8):
            w("    " + " ".join("%d," % c for c in codes[row:row + 8]) + "\n")
        w("};\n\n")
        entries.append('    {"%s", &k%sNames, &k%sCodes},\n' % (name, ident, ident))
    w("const std::array<TEncodingEntry, %d> kEncodingTables = {{\n" % len(ENCODINGS))
    w("".join(entries))
    w("}};\n\n} // namespace qx::internal\n")


if __name__ == "__main__":
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        root, "src", "fonts", "internal", "encodingtables.cpp")
    with open(path, "w", encoding="ascii") as f:
        emit(f)
