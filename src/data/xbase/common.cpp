/*
 * Works out the dialect, table level and code page of an xBase table from its version byte,
 * language id or language name. One table links language ids to code pages and is searched in both
 * directions. The functions keep no state between calls, and a code page or language id of 0 means
 * that none was found.
 */
#include "data/xbase/common.h"

#include "core/fileutils.h"

#include <cctype>
#include <utility>

namespace qx {

namespace {

// Row order matters: several ids share a code page, and the search by code page takes the first
// row that matches. New rows for a code page already listed belong below the existing one, unless
// the id chosen for it is meant to change.
const std::pair<uint8_t, int> cLangIdCodePages[] = {
    {0x01, 437},  {0x02, 850},   {0x03, 1252},  {0x04, 10000}, {0x08, 865},  {0x09, 437},
    {0x0A, 850},  {0x0B, 437},   {0x0C, 850},   {0x0D, 437},   {0x0E, 850},  {0x0F, 437},
    {0x10, 850},  {0x11, 437},   {0x12, 850},   {0x13, 932},   {0x14, 850},  {0x15, 437},
    {0x16, 850},  {0x17, 865},   {0x18, 437},   {0x19, 437},   {0x1A, 850},  {0x1B, 437},
    {0x1C, 863},  {0x1D, 850},   {0x1F, 852},   {0x20, 867},   {0x22, 852},  {0x23, 852},
    {0x24, 860},  {0x25, 850},   {0x26, 866},   {0x37, 850},   {0x4D, 936},  {0x4E, 949},
    {0x4F, 950},  {0x50, 874},   {0x56, 932},   {0x57, 1252},  {0x58, 1252}, {0x59, 1252},
    {0x5E, 437},  {0x5F, 437},   {0x60, 850},   {0x61, 1252},  {0x62, 1252}, {0x64, 852},
    {0x65, 866},  {0x66, 865},   {0x67, 861},   {0x68, 895},   {0x69, 620},  {0x6A, 737},
    {0x6B, 857},  {0x78, 950},   {0x79, 949},   {0x7A, 936},   {0x7B, 932},  {0x7C, 874},
    {0x7D, 1255}, {0x7E, 1256},  {0x85, 862},   {0x86, 437},   {0x87, 852},  {0x88, 857},
    {0x8E, 868},  {0x96, 10007}, {0x97, 10029}, {0x98, 10006}, {0x9B, 1250}, {0x9C, 850},
    {0xC8, 1250}, {0xC9, 1251},  {0xCA, 1254},  {0xCB, 1253},
};

// Digits of s from position start (0-based), at most count of them; -1 when none.
int ReadNumber(const std::string &s, size_t start, size_t count) {
    // Starting at -1 keeps "no digits" apart from a real 0; the first digit replaces it. "437US"
    // read from 0 gives 437, and a start past the end gives -1.
    int value = -1;
    for (size_t i = start; i < s.size() && i < start + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i])))
            break;
        value = (value < 0 ? 0 : value * 10) + (s[i] - '0');
    }
    return value;
}

} // namespace

int TableLevelOf(TXBaseVersion v) {
    switch (v) {
    case TXBaseVersion::xBaseIII:
        return 3;
    case TXBaseVersion::xBaseVII:
        return 7;
    case TXBaseVersion::xFoxPro:
        return 25;
    case TXBaseVersion::xVisualFoxPro:
        return 30;
    // An unknown dialect is treated as level 4, just like xBaseIV.
    default:
        return 4;
    }
}

TXBaseVersion DialectOf(uint8_t versionByte, uint8_t languageId) {
    // These values are tested whole because their low three bits would mislead: 0x30 and 0x31
    // would come out as unknown, 0x32 as xFoxPro, and 0xFB below as one of the dBase dialects.
    if (versionByte == 0x30 || versionByte == 0x31 || versionByte == 0x32)
        return TXBaseVersion::xVisualFoxPro;
    if (versionByte == 0xF5 || versionByte == 0xFB)
        return TXBaseVersion::xFoxPro;
    switch (versionByte & 0x07) {
    case 2:
    case 5:
        return TXBaseVersion::xFoxPro;
    case 3:
        // 0x83 shows the role of the language id: with id 0 it is xBaseIII, with any other id
        // xBaseIV. 0x03 and 0x8B are xBaseIV either way.
        if (versionByte == 0x03 || versionByte == 0x8B || languageId != 0)
            return TXBaseVersion::xBaseIV;
        return TXBaseVersion::xBaseIII;
    case 4:
        return TXBaseVersion::xBaseVII;
    default:
        return TXBaseVersion::xUnknown;
    }
}

int LangId_To_CodePage(uint8_t languageId) {
    for (const auto &[id, codePage] : cLangIdCodePages)
        if (id == languageId)
            return codePage;
    return 0;
}

// Matching is case-sensitive and by fixed positions. Names with neither prefix, or without digits
// where the number is expected, give 0.
int CodePageOfLanguageName(const std::string &name) {
    if (name.rfind("DB", 0) == 0) {
        if (name.compare(2, 3, "WIN") == 0)
            return 1252;
        if (name.compare(2, 6, "HEBREW") == 0)
            return 1255;
        int number = ReadNumber(name, 2, 3);
        if (number < 0)
            return 0;
        // A fourth digit extends the number, so "DB1252" reads 125 and then becomes 1252, while
        // "DB437US0" stays 437.
        if (name.size() > 5 && std::isdigit(static_cast<unsigned char>(name[5])))
            number = number * 10 + (name[5] - '0');
        return number;
    }
    if (name.rfind("FOX", 0) == 0) {
        // The two characters after FOX are skipped. The size test must come first, because compare
        // throws when its start lies beyond the end of a short name.
        if (name.size() > 5 && name.compare(5, 3, "WIN") == 0)
            return 1252;
        int number = ReadNumber(name, 5, 3);
        return number < 0 ? 0 : number;
    }
    return 0;
}

// Not an exact inverse of LangId_To_CodePage: 0x57 maps to 1252, but 1252 maps back to 0x03.
uint8_t LanguageIdOfCodePage(int codePage) {
    for (const auto &[id, cp] : cLangIdCodePages)
        if (cp == codePage)
            return id;
    return 0;
}

std::string XBaseUserName() {
    std::string name = ComputerName();
    // The cut counts bytes, not characters; shorter names are returned without padding.
    return name.size() > 16 ? name.substr(0, 16) : name;
}

} // namespace qx
