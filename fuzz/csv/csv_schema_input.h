// One fuzz input for the sidecar schema: the bytes are the schema text. A schema that is taken
// must hold what its readers rely on: a usable delimiter and sizes and decimals in range.
#pragma once

#include "data/csv/csvschema.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace qx::fuzz {

inline void RunSchemaInput(const uint8_t *data, size_t size) {
    TCSVSchema schema;
    try {
        schema = ParseCSVSchema(std::string(reinterpret_cast<const char *>(data), size));
    } catch (const ECSVSchemaError &) {
        return;
    }
    const char d = schema.Delimiter;
    if (d == '"' || d == '\r' || d == '\n' || static_cast<unsigned char>(d) >= 0x80)
        std::abort();
    for (const TCSVFieldSpec &spec : schema.Fields)
        if ((spec.Size && *spec.Size < 1) ||
            (spec.Decimals && (*spec.Decimals < 0 || *spec.Decimals > 99)))
            std::abort();
}

} // namespace qx::fuzz
