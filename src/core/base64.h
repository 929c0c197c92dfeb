// Base64 with the RFC 4648 alphabet.
#pragma once

#include "core/types.h"

#include <string>
#include <string_view>

namespace qx {

std::string Base64Encode(const uint8_t *data, size_t size); // padded, no line breaks
inline std::string Base64Encode(const TBytes &data) {
    return Base64Encode(data.data(), data.size());
}
// Lenient MIME decoding: characters outside the alphabet are skipped; stops at '='.
TBytes Base64Decode(std::string_view text);

} // namespace qx
