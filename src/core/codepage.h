// Code pages of the host and conversions between them, UTF-8 and UTF-16 (glibc iconv).
// This platform's ANSI code page is UTF-8 (65001) and its OEM code page 437.
#pragma once

#include <string>
#include <string_view>

namespace qx {

constexpr int CP_UTF8 = 65001;

int GetACP();   // the host ANSI code page: 65001
int GetOEMCP(); // the host OEM code page: 437

// The iconv name of a Windows code page number ("CP1252"), empty when unknown.
std::string CodePageCharset(int codePage);
// True when the host can convert text in that code page.
bool IsCodePageInstalled(int codePage);

// Well-formed UTF-8: no overlong forms, surrogates, values past U+10FFFF or cut sequences.
bool IsWellFormedUtf8(std::string_view bytes);
// Every byte below 0x80: text that reads the same in UTF-8 and in any ASCII-based code page.
bool IsAsciiText(std::string_view text);
// Code page bytes to Unicode; bytes that do not decode become U+FFFD.
std::u16string CodePageToUtf16(int codePage, std::string_view bytes);
std::string CodePageToUtf8(int codePage, std::string_view bytes);
// Unicode to code page bytes; characters the code page lacks become '?'.
std::string Utf16ToCodePage(int codePage, std::u16string_view text);
std::string Utf8ToCodePage(int codePage, std::string_view text);
// Bytes of one code page to another, through Unicode.
std::string ConvertCodePage(int fromCodePage, int toCodePage, std::string_view bytes);

// The host's OEM <-> ANSI routines.
std::string OemToAnsi(std::string_view bytes);
std::string AnsiToOem(std::string_view bytes);

} // namespace qx
