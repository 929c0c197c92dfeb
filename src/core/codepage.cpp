/*
 * Converts text between code pages, UTF-8 and UTF-16 with UTF-32 code points as the common middle
 * form: one routine decodes bytes to code points, another encodes them again. Stateless
 * single-byte code pages are probed once through iconv and then served from cached lookup tables;
 * the rest open a converter for each call. Conversions from such a page to UTF-8 skip the middle
 * form and copy ready-made byte sequences. Bad input is replaced instead of reported, by U+FFFD
 * when decoding and by '?' when encoding. The tables and the installed-page cache are shared by
 * all threads under mutexes.
 */
#include "core/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace qx {

namespace {

constexpr char32_t cReplacement = 0xFFFD;

// RAII wrapper around one iconv conversion descriptor.
class TIconv {
public:
    TIconv(const std::string &to, const std::string &from)
        : FHandle(iconv_open(to.c_str(), from.c_str())) {}
    ~TIconv() {
        if (Valid())
            iconv_close(FHandle);
    }
    // A copy would close the same descriptor a second time, so copying is ruled out.
    TIconv(const TIconv &) = delete;
    TIconv &operator=(const TIconv &) = delete;
    // iconv_open reports failure as (iconv_t)-1, not as null. Callers must test this before they
    // use Handle, and the destructor tests it before closing.
    bool Valid() const { return FHandle != reinterpret_cast<iconv_t>(-1); }
    iconv_t Handle() const { return FHandle; }

private:
    iconv_t FHandle;
};

// The map is built on the first call and then only read, so callers on several threads need no
// lock of their own.
const std::map<int, const char *> &CharsetTable() {
    static const std::map<int, const char *> table = {
        {437, "CP437"},          {620, ""},
        {737, "CP737"},          {775, "CP775"},
        {850, "CP850"},          {852, "CP852"},
        {855, "CP855"},          {857, "CP857"},
        {858, "CP858"},          {860, "CP860"},
        {861, "CP861"},          {862, "CP862"},
        {863, "CP863"},          {864, "CP864"},
        {865, "CP865"},          {866, "CP866"},
        {869, "CP869"},          {874, "CP874"},
        {895, "KEYBCS2"},        {932, "CP932"},
        {936, "CP936"},          {949, "CP949"},
        {950, "CP950"},          {1250, "CP1250"},
        {1251, "CP1251"},        {1252, "CP1252"},
        {1253, "CP1253"},        {1254, "CP1254"},
        {1255, "CP1255"},        {1256, "CP1256"},
        {1257, "CP1257"},        {1258, "CP1258"},
        {10000, "MACINTOSH"},    {10006, "MACGREEK"},
        {10007, "MAC-CYRILLIC"}, {10029, "MAC-CENTRALEUROPE"},
        {20127, "ASCII"},        {28591, "ISO-8859-1"},
        {28592, "ISO-8859-2"},   {28595, "ISO-8859-5"},
        {28605, "ISO-8859-15"},  {65001, "UTF-8"},
    };
    return table;
}

// The leading byte tells the sequence length and each later byte carries six bits. U+20AC takes
// the three-byte branch: 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC. No check is made for
// surrogates or values past U+10FFFF.
void AppendUtf8(std::string &out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Code points from U+10000 up become a surrogate pair. U+1F600 less 0x10000 is 0xF600; its upper
// ten bits, 0x3D, give D83D and its lower ten bits, 0x200, give DE00.
void AppendUtf16(std::u16string &out, char32_t c) {
    if (c < 0x10000) {
        out += char16_t(c);
    } else {
        c -= 0x10000;
        out += char16_t(0xD800 | (c >> 10));
        out += char16_t(0xDC00 | (c & 0x3FF));
    }
}

// Decodes code page bytes into code points; undecodable bytes become U+FFFD one byte at a time.
std::u32string IconvDecode(int codePage, std::string_view bytes) {
    std::u32string result;
    const std::string charset = CodePageCharset(codePage);
    // glibc takes an empty name to mean the locale's own charset. The "?" makes the open fail
    // instead, so that an unknown code page reaches the ASCII fallback below.
    TIconv cd("UTF-32LE", charset.empty() ? "?" : charset);
    if (!cd.Valid()) {
        // No converter: keep ASCII, replace the rest.
        for (unsigned char b : bytes)
            result += b < 0x80 ? char32_t(b) : cReplacement;
        return result;
    }
    std::vector<char> in(bytes.begin(), bytes.end());
    char *inPtr = in.data();
    size_t inLeft = in.size();
    std::vector<char> buffer(4096);
    while (inLeft > 0) {
        char *outPtr = buffer.data();
        size_t outLeft = buffer.size();
        size_t rc = iconv(cd.Handle(), &inPtr, &inLeft, &outPtr, &outLeft);
        // errno is meaningful only after a failed call and later calls may overwrite it, so it is
        // saved at once.
        int err = rc == size_t(-1) ? errno : 0;
        size_t produced = buffer.size() - outLeft;
        // Output produced before an error is valid and is taken over first, which keeps a
        // replacement character in its right place. The bytes are put together as little-endian to
        // match UTF-32LE, whatever the host's byte order.
        for (size_t i = 0; i + 4 <= produced; i += 4) {
            const auto *p = reinterpret_cast<const unsigned char *>(buffer.data() + i);
            result += char32_t(p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24));
        }
        // A full buffer is no error: iconv has moved inPtr and inLeft past what it converted, and
        // the next round goes on from there with the buffer empty again.
        if (err == E2BIG)
            continue;
        if (err == EILSEQ || err == EINVAL) {
            result += cReplacement;
            // Skipping a single byte lets decoding pick up at the next valid one. The UTF-8 bytes
            // E2 82 41 give U+FFFD for E2, U+FFFD for 82 and then 'A'. The iconv call with null
            // arguments puts the converter back in its initial state.
            ++inPtr;
            --inLeft;
            iconv(cd.Handle(), nullptr, nullptr, nullptr, nullptr);
        } else if (err != 0) {
            break;
        }
    }
    return result;
}

// Mirror of IconvDecode: the code points are laid out as UTF-32LE bytes, U+20AC as AC 20 00 00,
// and run through the converter. Without a converter, ASCII is kept and each other code point
// becomes '?'.
std::string IconvEncode(int codePage, const std::u32string &text) {
    std::string result;
    const std::string charset = CodePageCharset(codePage);
    TIconv cd(charset.empty() ? "?" : charset, "UTF-32LE");
    if (!cd.Valid()) {
        for (char32_t c : text)
            result += c < 0x80 ? char(c) : '?';
        return result;
    }
    std::vector<char> in;
    in.reserve(text.size() * 4);
    for (char32_t c : text)
        for (int shift = 0; shift < 32; shift += 8)
            in.push_back(char((uint32_t(c) >> shift) & 0xFF));
    char *inPtr = in.data();
    size_t inLeft = in.size();
    std::vector<char> buffer(4096);
    while (inLeft > 0) {
        char *outPtr = buffer.data();
        size_t outLeft = buffer.size();
        size_t rc = iconv(cd.Handle(), &inPtr, &inLeft, &outPtr, &outLeft);
        int err = rc == size_t(-1) ? errno : 0;
        result.append(buffer.data(), buffer.size() - outLeft);
        if (err == E2BIG)
            continue;
        if (err == EILSEQ || err == EINVAL) {
            result += '?';
            // The input is made of four-byte units, so a character that cannot be encoded is
            // skipped whole. Skipping less would leave the rest misaligned and garble every
            // character after it.
            size_t skip = inLeft < 4 ? inLeft : 4;
            inPtr += skip;
            inLeft -= skip;
            iconv(cd.Handle(), nullptr, nullptr, nullptr, nullptr);
        } else if (err != 0) {
            break;
        }
    }
    // Flush any shift state of stateful encodings.
    char *outPtr = buffer.data();
    size_t outLeft = buffer.size();
    iconv(cd.Handle(), nullptr, nullptr, &outPtr, &outLeft);
    result.append(buffer.data(), buffer.size() - outLeft);
    return result;
}

// A stateless single-byte code page as tables, so that field values (converted one at a time)
// do not open a converter each.
struct TByteTable {
    std::array<char32_t, 256> Decode{};
    std::unordered_map<char32_t, char> Encode;
    // Each byte's character as UTF-8 (Utf8Length bytes), for direct conversions to UTF-8.
    std::array<std::array<char, 4>, 256> Utf8{};
    std::array<uint8_t, 256> Utf8Length{};
    size_t MaxUtf8Length = 1;
    bool AsciiAsIs = false; // bytes below 0x80 stand for themselves
};

// Null when the code page is not plain single-byte: some byte decodes to other than one code
// point (lead bytes of multi-byte sets, UTF-8) or the converter composes characters.
std::unique_ptr<TByteTable> BuildByteTable(int codePage) {
    // These pages are known in advance not to fit a table, which saves probing them. A page
    // without a charset name is refused here too, because IconvDecode would answer with its ASCII
    // fallback.
    if (codePage == CP_UTF8 || codePage == 932 || codePage == 936 || codePage == 949 ||
        codePage == 950 || codePage == 1255 || codePage == 1258 ||
        CodePageCharset(codePage).empty())
        return nullptr;
    auto table = std::make_unique<TByteTable>();
    std::string defined;
    std::u32string expected;
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        const std::u32string one = IconvDecode(codePage, std::string_view(&byte, 1));
        if (one.size() != 1)
            return nullptr;
        table->Decode[size_t(b)] = one[0];
        // U+FFFD may mean an undefined byte or a lead byte that lacks its partner. An undefined
        // byte before 'A' still gives two code points, U+FFFD and 'A'; a lead byte that joins with
        // its trail gives one, and the page is refused.
        if (one[0] == cReplacement) {
            // A lead byte of a multi-byte set decodes with the byte after it.
            for (const char trail : {'\x41', '\xA1'}) {
                const char pair[2] = {byte, trail};
                if (IconvDecode(codePage, std::string_view(pair, 2)).size() != 2)
                    return nullptr;
            }
            continue;
        }
        // Undefined bytes are left out of both strings, so the check after the loop compares real
        // characters only.
        defined += byte;
        expected += one[0];
    }
    // Decoding all bytes at once must give the same: no state carried between bytes.
    if (IconvDecode(codePage, defined) != expected)
        return nullptr;
    for (char32_t c : expected) {
        const std::string encoded = IconvEncode(codePage, std::u32string(1, c));
        // IconvEncode also returns "?" for a character it cannot encode, so that answer counts
        // only for '?' itself. Characters left out of the map make Encode fall back to the
        // converter.
        if (encoded.size() == 1 && (encoded != "?" || c == U'?'))
            table->Encode.emplace(c, encoded[0]);
    }
    // Undefined bytes get an entry as well: their U+FFFD is stored as EF BF BD with length 3.
    // Direct conversion to UTF-8 therefore needs no special case for them.
    for (size_t b = 0; b < 256; ++b) {
        std::string utf8;
        AppendUtf8(utf8, table->Decode[b]);
        std::copy(utf8.begin(), utf8.end(), table->Utf8[b].begin());
        table->Utf8Length[b] = uint8_t(utf8.size());
        table->MaxUtf8Length = std::max(table->MaxUtf8Length, utf8.size());
    }
    table->AsciiAsIs = true;
    for (size_t b = 0; b < 0x80; ++b)
        table->AsciiAsIs = table->AsciiAsIs && table->Decode[b] == char32_t(b);
    return table;
}

// Finds or builds the table of a code page. A null result is stored like a table, so an unsuitable
// page is probed only once. The thread-local pair answers repeated lookups without the mutex; its
// starting value, -1 with null, is also the right answer for page -1, which has no charset.
const TByteTable *ByteTable(int codePage) {
    // Tables are never freed: the last one looked up by this thread stays valid.
    thread_local int lastCodePage = -1;
    thread_local const TByteTable *lastTable = nullptr;
    if (codePage == lastCodePage)
        return lastTable;
    static std::mutex lock;
    static std::map<int, std::unique_ptr<TByteTable>> tables;
    // The lock is held while a table is built, so two threads never build the same one and the map
    // is not changed during a lookup.
    std::lock_guard<std::mutex> guard(lock);
    auto it = tables.find(codePage);
    if (it == tables.end())
        it = tables.emplace(codePage, BuildByteTable(codePage)).first;
    lastCodePage = codePage;
    lastTable = it->second.get();
    return lastTable;
}

// Single-byte code page bytes straight to UTF-8; false when the code page has no table.
bool ByteTableToUtf8(int codePage, std::string_view bytes, std::string &out) {
    // When this returns false, out has not been touched; CodePageToUtf8 relies on that and appends
    // to the same string afterwards.
    const TByteTable *table = codePage == CP_UTF8 ? nullptr : ByteTable(codePage);
    if (table == nullptr)
        return false;
    // Every byte writes four and moves on by its length.
    out.resize(bytes.size() * table->MaxUtf8Length + 4);
    char *to = out.data();
    size_t at = 0;
    while (at < bytes.size()) {
        // Plain ASCII goes across eight bytes at a time.
        uint64_t eight = 0;
        if (table->AsciiAsIs && bytes.size() - at >= 8) {
            std::memcpy(&eight, bytes.data() + at, 8);
            // The mask picks the top bit of each of the eight bytes, so zero means all are ASCII,
            // in either byte order. Otherwise one byte is converted through the table and the test
            // is tried again from the next.
            if ((eight & 0x8080808080808080u) == 0) {
                std::memcpy(to, &eight, 8);
                to += 8;
                at += 8;
                continue;
            }
        }
        const auto i = static_cast<unsigned char>(bytes[at++]);
        const std::array<char, 4> &utf8 = table->Utf8[i];
        // A fixed four-byte copy is used whatever the real length; the next character overwrites
        // the surplus. With ten bytes and MaxUtf8Length 3 the string has 34 bytes, and the last
        // copy starts at 27 at the latest and ends at 31.
        std::memcpy(to, utf8.data(), 4);
        to += table->Utf8Length[i];
    }
    out.resize(size_t(to - out.data()));
    return true;
}

// With a table, each byte gives exactly one code point, so the result can be sized in advance.
// UTF-8 goes straight to iconv without a table lookup.
std::u32string Decode(int codePage, std::string_view bytes) {
    const TByteTable *table = codePage == CP_UTF8 ? nullptr : ByteTable(codePage);
    if (table == nullptr)
        return IconvDecode(codePage, bytes);
    std::u32string result(bytes.size(), U'\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        result[i] = table->Decode[static_cast<unsigned char>(bytes[i])];
    return result;
}

// Surrogates, 0xD800 to 0xDFFF, and values above 0x10FFFF have no UTF-8 form.
bool IsScalarValue(char32_t c) {
    return c < 0xD800 || (c >= 0xE000 && c <= 0x10FFFF);
}

std::string Encode(int codePage, const std::u32string &text) {
    if (codePage == CP_UTF8) {
        std::string result;
        result.reserve(text.size());
        for (char32_t c : text) {
            if (IsScalarValue(c))
                AppendUtf8(result, c);
            else
                result += '?';
        }
        return result;
    }
    const TByteTable *table = ByteTable(codePage);
    if (table == nullptr)
        return IconvEncode(codePage, text);
    std::string result(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        // One character missing from the map discards the work so far and sends the whole text
        // through iconv, which keeps the result the same as without a table.
        const auto it = table->Encode.find(text[i]);
        if (it == table->Encode.end())
            return IconvEncode(codePage, text); // rare: let the converter decide
        result[i] = it->second;
    }
    return result;
}

// Joins surrogate pairs: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200, which is U+1F600. A
// surrogate without its partner becomes U+FFFD, and the unit after it is still read on its own.
std::u32string FromUtf16(std::u16string_view text) {
    std::u32string result;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = cReplacement;
        }
        result += c;
    }
    return result;
}

// Bytes from `from` up to the first one at or above 0x80, eight at a time where it can.
size_t AsciiRunEnd(std::string_view text, size_t from) {
    size_t i = from;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t eight;
        // memcpy allows the eight bytes to start at any address; reading through a cast pointer
        // would need alignment.
        std::memcpy(&eight, text.data() + i, 8);
        if (eight & 0x8080808080808080u)
            break;
    }
    // Finishes the last few bytes, or finds the exact position inside the block that stopped the
    // loop above.
    while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80)
        ++i;
    return i;
}

} // namespace

bool IsAsciiText(std::string_view text) {
    return AsciiRunEnd(text, 0) == text.size();
}

bool IsWellFormedUtf8(std::string_view bytes) {
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            i = AsciiRunEnd(bytes, i);
            continue;
        }
        size_t length;
        // The narrowed ranges reject what the lead byte alone cannot: E0 with a second byte below
        // A0 and F0 below 90 are overlong, ED above 9F is a surrogate, and F4 above 8F lies past
        // U+10FFFF. The leads C0, C1 and F5 upwards, and stray continuation bytes, fail in the
        // last branch.
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0)
                low = 0xA0;
            else if (b == 0xED)
                high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0)
                low = 0x90;
            else if (b == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        // This must come before the reads below, which would otherwise run past the end on a cut
        // sequence.
        if (n - i < length)
            return false;
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        if (second < low || second > high)
            return false;
        for (size_t k = 2; k < length; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            if (c < 0x80 || c > 0xBF)
                return false;
        }
        i += length;
    }
    return true;
}

int GetACP() {
    return CP_UTF8;
}
int GetOEMCP() {
    return 437;
}

std::string CodePageCharset(int codePage) {
    const auto &table = CharsetTable();
    auto it = table.find(codePage);
    return it == table.end() ? std::string() : std::string(it->second);
}

// Opening a converter is the real test, since a page may be listed here while the host's iconv
// lacks it. Both answers are kept for the life of the process.
bool IsCodePageInstalled(int codePage) {
    static std::mutex lock;
    static std::map<int, bool> cache;
    std::lock_guard<std::mutex> guard(lock);
    auto it = cache.find(codePage);
    if (it != cache.end())
        return it->second;
    const std::string charset = CodePageCharset(codePage);
    bool installed = !charset.empty() && TIconv("UTF-32LE", charset).Valid();
    cache[codePage] = installed;
    return installed;
}

std::u16string CodePageToUtf16(int codePage, std::string_view bytes) {
    std::u16string result;
    for (char32_t c : Decode(codePage, bytes))
        AppendUtf16(result, c);
    return result;
}

std::string CodePageToUtf8(int codePage, std::string_view bytes) {
    // Decoding and encoding again gives well-formed UTF-8 back unchanged.
    if (codePage == CP_UTF8 && IsWellFormedUtf8(bytes))
        return std::string(bytes);
    std::string result;
    // Malformed UTF-8 also arrives here, is refused by ByteTableToUtf8, and gets its U+FFFD
    // replacements from the decoding below.
    if (ByteTableToUtf8(codePage, bytes, result))
        return result;
    for (char32_t c : Decode(codePage, bytes))
        AppendUtf8(result, c);
    return result;
}

std::string Utf16ToCodePage(int codePage, std::u16string_view text) {
    return Encode(codePage, FromUtf16(text));
}

std::string Utf8ToCodePage(int codePage, std::string_view text) {
    return Encode(codePage, Decode(CP_UTF8, text));
}

// Equal code pages get no shortcut, so bytes that do not decode are replaced even then.
std::string ConvertCodePage(int fromCodePage, int toCodePage, std::string_view bytes) {
    std::string direct;
    if (toCodePage == CP_UTF8 && ByteTableToUtf8(fromCodePage, bytes, direct))
        return direct;
    return Encode(toCodePage, Decode(fromCodePage, bytes));
}

// Page 437 to UTF-8: byte 0x82 becomes U+00E9, stored as C3 A9, so the result can be longer than
// the input.
std::string OemToAnsi(std::string_view bytes) {
    return ConvertCodePage(GetOEMCP(), GetACP(), bytes);
}
std::string AnsiToOem(std::string_view bytes) {
    return ConvertCodePage(GetACP(), GetOEMCP(), bytes);
}

} // namespace qx
