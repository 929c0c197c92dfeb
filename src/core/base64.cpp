/*
 * Converts bytes to Base64 text and back. Encoding takes three bytes at a time as four 6-bit
 * indexes into the alphabet and pads a shorter tail; decoding collects 6 bits per character and
 * emits a byte whenever 8 are there.
 */
#include "core/base64.h"

namespace qx {

namespace {
const char *cAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int DecodeChar(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}
} // namespace

std::string Base64Encode(const uint8_t *data, size_t size) {
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((size + 2) / 3 * 4);
    size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for sizes below 2.
    for (; i + 2 < size; i += 3) {
        const uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
        out.push_back(cAlphabet[v >> 18]);
        out.push_back(cAlphabet[(v >> 12) & 63]);
        out.push_back(cAlphabet[(v >> 6) & 63]);
        out.push_back(cAlphabet[v & 63]);
    }
    if (size - i == 1) {
        const uint32_t v = uint32_t(data[i]) << 16;
        out.push_back(cAlphabet[v >> 18]);
        out.push_back(cAlphabet[(v >> 12) & 63]);
        out += "==";
    } else if (size - i == 2) {
        const uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8;
        out.push_back(cAlphabet[v >> 18]);
        out.push_back(cAlphabet[(v >> 12) & 63]);
        out.push_back(cAlphabet[(v >> 6) & 63]);
        out.push_back('=');
    }
    return out;
}

TBytes Base64Decode(std::string_view text) {
    TBytes out;
    out.reserve(text.size() / 4 * 3);
    uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=')
            break;
        const int v = DecodeChar(c);
        if (v < 0)
            continue;
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // Takes the oldest 8 bits; bits already emitted stay in acc and are masked off or
            // shifted out. "TWE=" gives 18 bits: the bytes 0x4D and 0x61, while the 2 bits left
            // over are dropped.
            out.push_back(uint8_t((acc >> bits) & 0xFF));
        }
    }
    return out;
}

} // namespace qx
