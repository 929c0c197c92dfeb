/*
 * Turns a JSON schema text into a TCSVSchema, refusing whatever it does not recognise so that a
 * misspelt key is reported and not ignored. ReadCSVSchemaFile loads the file and hands its text to
 * ParseCSVSchema, which walks the root object and passes each field to FieldSpecOf. The helpers
 * report problems through Refuse without knowing the file; ReadCSVSchemaFile adds the path on the
 * way out.
 */
#include "data/csv/csvschema.h"

#include "core/exception.h"
#include "core/stream.h"
#include "core/strutils.h"

#include <nlohmann/json.hpp>

#include <cstdint>

namespace qx {

namespace {

using nlohmann::json;

struct TTypeName {
    const char *Name;
    TFieldType Type;
};

// Names match exactly, case included. TypeOf's error text lists them again by hand, so a new type
// must be added in both places.
constexpr TTypeName cTypeNames[] = {
    {"integer", TFieldType::ftInteger},   {"largeint", TFieldType::ftLargeint},
    {"float", TFieldType::ftFloat},       {"date", TFieldType::ftDate},
    {"datetime", TFieldType::ftDateTime}, {"boolean", TFieldType::ftBoolean},
    {"string", TFieldType::ftString}};

// Being noreturn, it lets TypeOf end in a refusal without a return value.
[[noreturn]] void Refuse(const std::string &reason) {
    throw ECSVSchemaError(reason);
}

// The JSON library's text without its "[json.exception...] " tag.
std::string JsonReason(const json::exception &e) {
    std::string text = e.what();
    const size_t tag = text.find("] ");
    return tag == std::string::npos ? text : text.substr(tag + 2);
}

char DelimiterOf(const json &value) {
    if (!value.is_string())
        Refuse("\"delimiter\" must be a string of one character");
    const std::string text = value.get<std::string>();
    // The length is in bytes, so a non-ASCII character such as "é", two bytes in UTF-8, is
    // refused, as is an empty string. A tab written as \t in the JSON is one byte and passes.
    if (text.size() != 1 || static_cast<unsigned char>(text[0]) >= 0x80)
        Refuse(Format("\"delimiter\" must be one ASCII character, not \"%s\"", text));
    // TCSVReader gives these three a meaning of their own, so a cell boundary could not be told
    // from a quote or a record's end.
    if (text[0] == '"' || text[0] == '\r' || text[0] == '\n')
        Refuse("\"delimiter\" cannot be a double quote, CR or LF");
    return text[0];
}

TFieldType TypeOf(const std::string &field, const json &value) {
    if (!value.is_string())
        Refuse(Format("field \"%s\": \"type\" must be a string", field));
    const std::string name = value.get<std::string>();
    for (const TTypeName &t : cTypeNames)
        if (name == t.Name)
            return t.Type;
    Refuse(Format("field \"%s\": unknown type \"%s\" (expected integer, largeint, float, date, "
                  "datetime, boolean or string)",
                  field, name));
}

int WholeNumber(const std::string &field, const char *key, const json &value, int64_t min,
                int64_t max) {
    // Large unsigned values are compared before the signed conversion, which would turn
    // 18446744073709551615 into -1. A number written as 3.0 is a float to the JSON library and is
    // refused. Callers keep max within int, as the result is narrowed to it.
    const bool whole = value.is_number_integer() &&
                       (!value.is_number_unsigned() || value.get<uint64_t>() <= uint64_t(max));
    if (!whole || value.get<int64_t>() < min || value.get<int64_t>() > max)
        Refuse(Format("field \"%s\": \"%s\" must be a whole number from %d to %d, not %s", field,
                      key, min, max, value.dump()));
    return int(value.get<int64_t>());
}

TCSVFieldSpec FieldSpecOf(const std::string &name, const json &value) {
    if (!value.is_object())
        Refuse(Format("field \"%s\" must be an object such as {\"type\": \"string\"}", name));
    TCSVFieldSpec spec;
    spec.Name = name;
    // Must come before the lookup below: operator[] on a const json object requires the key to
    // exist.
    if (!value.contains("type"))
        Refuse(Format("field \"%s\" has no \"type\"", name));
    // Read ahead of the loop because the other keys are judged by the type, and the library
    // iterates keys in sorted order, with "decimals" and "size" before "type".
    spec.Type = TypeOf(name, value["type"]);
    for (const auto &[key, item] : value.items()) {
        if (key == "type")
            continue;
        // The order of the branches separates a known key on the wrong type from an unknown one:
        // "size" on an integer field gets "does not apply", "width" gets "unknown key".
        if (key == "size" && spec.Type == TFieldType::ftString)
            spec.Size = WholeNumber(name, "size", item, 1, INT32_MAX);
        else if (key == "decimals" && spec.Type == TFieldType::ftFloat)
            spec.Decimals = WholeNumber(name, "decimals", item, 0, 99);
        else if (key == "size" || key == "decimals")
            Refuse(Format("field \"%s\": \"%s\" does not apply to its type", name, key));
        else
            Refuse(Format("field \"%s\": unknown key \"%s\"", name, key));
    }
    return spec;
}

} // namespace

// The result points into Fields, so adding to Fields may invalidate it.
const TCSVFieldSpec *TCSVSchema::Find(const std::string &name) const {
    for (const TCSVFieldSpec &spec : Fields)
        if (SameText(spec.Name, name))
            return &spec;
    return nullptr;
}

TCSVSchema ParseCSVSchema(const std::string &text) {
    json root;
    try {
        root = json::parse(text);
    } catch (const json::exception &e) {
        Refuse("not valid JSON: " + JsonReason(e));
    }
    if (!root.is_object())
        Refuse("the schema must be a JSON object");
    TCSVSchema schema;
    // Both keys are optional; an empty object yields a default TCSVSchema.
    for (const auto &[key, value] : root.items()) {
        if (key == "delimiter") {
            schema.Delimiter = DelimiterOf(value);
        } else if (key == "fields") {
            if (!value.is_object())
                Refuse("\"fields\" must be an object of field names");
            for (const auto &[name, spec] : value.items()) {
                // Tested before the push, so a field is compared only with those before it, using
                // SameText as later lookups through Find do. Fields ends up in the library's
                // sorted key order, not the order written in the file.
                if (schema.Find(name))
                    Refuse(Format("field \"%s\" is named twice", name));
                schema.Fields.push_back(FieldSpecOf(name, spec));
            }
        } else {
            Refuse(Format("unknown key \"%s\"", key));
        }
    }
    return schema;
}

// Callers get EDatabaseError both for a schema that is refused and for a stream failure, whose
// message is passed on unchanged.
TCSVSchema ReadCSVSchemaFile(const std::string &path) {
    std::string text;
    try {
        TMemoryStream stream;
        stream.LoadFromFile(path);
        text.assign(stream.Bytes().begin(), stream.Bytes().end());
        return ParseCSVSchema(text);
    } catch (const ECSVSchemaError &e) {
        throw EDatabaseError(Format("Schema file \"%s\": %s", path, e.what()));
    } catch (const EStreamError &e) {
        throw EDatabaseError(e.what());
    }
}

} // namespace qx
