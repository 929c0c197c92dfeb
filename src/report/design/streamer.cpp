/*
 * Stores report designs as a JSON tree, reads them back with type and range checks, and parses
 * design text. The JSON streamer works at a cursor, FCurrent, and FStack holds the cursors to
 * return to; writes land directly in the current object, while reads also search the objects
 * nested below it. The difference writers leave out values equal to a reference, so a reader has
 * to supply the same value as its default. Parsing checks the nesting depth first, and goes
 * through the text a second time if a number overflows, to name the key and element in the error.
 */
#include "report/design/streamer.h"

#include "core/strutils.h"
#include "core/sysutils.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>

namespace qx {

// Day zero of a TDateTime is 1899-12-30, so a value without a date part gets zeros for its date:
// 0.5 becomes "00000000T120000". ReadDateTime turns those zeros back into day zero.
std::string DesignDateTimeText(TDateTime value) {
    std::string text = FormatDateTime("yyyymmdd\"T\"hhnnss", value);
    if (text.compare(0, 8, "18991230") == 0)
        text.replace(0, 8, "00000000");
    return text;
}

// ---------------------------------------------------------------------------------------------
// Difference writers.

void TQXReportStreamer::WriteIntegerDiff(const std::string &name, int32_t value,
                                         int32_t reference) {
    // An equal value leaves no key behind, so reading restores it only when the reader's default
    // equals this reference.
    if (value != reference)
        WriteInteger(name, value);
}

void TQXReportStreamer::WriteInt64Diff(const std::string &name, int64_t value, int64_t reference) {
    if (value != reference)
        WriteInt64(name, value);
}

void TQXReportStreamer::WriteQWordDiff(const std::string &name, uint64_t value,
                                       uint64_t reference) {
    if (value != reference)
        WriteQWord(name, value);
}

void TQXReportStreamer::WriteFloatDiff(const std::string &name, double value, double reference) {
    // NaN differs from everything, itself included, so it is written even when both sides are NaN.
    if (value != reference || std::isnan(value) || std::isnan(reference))
        WriteFloat(name, value);
}

void TQXReportStreamer::WriteStringDiff(const std::string &name, const std::string &value,
                                        const std::string &reference) {
    if (value != reference)
        WriteString(name, value);
}

void TQXReportStreamer::WriteBooleanDiff(const std::string &name, bool value, bool reference) {
    if (value != reference)
        WriteBoolean(name, value);
}

void TQXReportStreamer::WriteDateTimeDiff(const std::string &name, TDateTime value,
                                          TDateTime reference) {
    if (value != reference || std::isnan(value) || std::isnan(reference))
        WriteDateTime(name, value);
}

void TQXReportStreamer::WriteStreamDiff(const std::string &name, TStream &value,
                                        TStream &reference) {
    // Compares the contents byte for byte. On a difference the JSON writer calls ReadAll on the
    // value again, so ReadAll has to return the full content on repeated calls.
    if (value.ReadAll() != reference.ReadAll())
        WriteStream(name, value);
}

// ---------------------------------------------------------------------------------------------
// JSON streamer.

TQXReportJSONStreamer::TQXReportJSONStreamer(TComponent *owner) : TQXReportStreamer(owner) {}

// FCurrent and the stack entries point at nodes of the tree, so they need no freeing of their own.
TQXReportJSONStreamer::~TQXReportJSONStreamer() {
    if (FOwnsJSON)
        delete FJSON;
}

void TQXReportJSONStreamer::SetJSON(TJSONData *root) {
    // Setting the same root again keeps the cursor and stack, and keeps an owned tree from being
    // deleted while still in use.
    if (root == FJSON)
        return;
    // The flag applies to the old tree here and from now on to the new one.
    if (FOwnsJSON)
        delete FJSON;
    FJSON = root;
    FCurrent = root;
    // The saved cursors point into the previous tree and must not outlive it.
    FStack.clear();
}

// Switching ownership off leaves the tree to the caller (freeing it here would leave the
// caller's pointer dangling).
void TQXReportJSONStreamer::SetOwnsJSON(bool value) {
    FOwnsJSON = value;
}

void TQXReportJSONStreamer::PushElement(const std::string &name) {
    // This has to run before the push: when it creates the root, SetJSON clears the stack and
    // moves the cursor to that root, which is then the parent to save.
    TJSONData *child = NewElement(name); // creates the root when there is none
    FStack.push_back(FCurrent);
    FCurrent = child;
}

// Enters an existing node without altering it. With a null element FindChild returns null, so the
// readers give their defaults.
void TQXReportJSONStreamer::PushElement(TJSONData *element) {
    FStack.push_back(FCurrent);
    FCurrent = element;
}

TJSONData *TQXReportJSONStreamer::PopElement() {
    // Relies on ReportError not returning, since back() on an empty vector is undefined.
    if (FStack.empty())
        ReportError("Element stack is empty");
    // The caller gets the element being left, not the parent that becomes current.
    TJSONData *left = FCurrent;
    FCurrent = FStack.back();
    FStack.pop_back();
    return left;
}

namespace {

// How deep the fallback search goes into nested objects; designs nest a few levels per
// element, and hostile files must not exhaust the stack.
constexpr int cMaxSearchDepth = 256;

// Member `name` of `object`, else the first match depth-first through its member objects.
TJSONData *FindMember(TJSONData &object, const std::string &name, int depth = 0) {
    if (!object.is_object())
        return nullptr;
    // The members themselves, without the JSON iterators: absent keys of a band walk all of
    // its elements.
    auto &members = object.get_ref<TJSONData::object_t &>();
    // The whole level is checked before going deeper, so in {"A":{"X":1},"X":2} a search for X
    // finds 2, not 1.
    for (auto &member : members)
        if (member.first == name)
            return &member.second;
    // Beyond the limit a key counts as absent rather than as an error.
    if (depth >= cMaxSearchDepth)
        return nullptr;
    for (auto &member : members) {
        // Arrays are not entered, so a key inside an array's objects is not found from outside.
        if (!member.second.is_object())
            continue;
        if (TJSONData *found = FindMember(member.second, name, depth + 1))
            return found;
    }
    return nullptr;
}

// With a file name the text reads like: a.json: Number 1e999 out of range for key "Width" of
// element "Memo1". Without one, the prefix and its colon are dropped.
std::string OutOfRangeMessage(const std::string &fileName, const std::string &number,
                              const std::string &key, const std::string &element) {
    const std::string message =
        Format("Number %s out of range for key \"%s\" of element \"%s\"", number, key, element);
    return fileName.empty() ? message : fileName + ": " + message;
}

// Walks a design text that failed to parse for an overflowing number, keeping the key being
// read and the "Name" of each enclosing object, to say where that number stands.
class TOverflowLocator : public nlohmann::json_sax<TJSONData> {
public:
    // Filled in by parse_error and empty until then.
    std::string Number, Key, Element;

    bool null() override { return Value(); }
    bool boolean(bool) override { return Value(); }
    bool number_integer(number_integer_t) override { return Value(); }
    bool number_unsigned(number_unsigned_t) override { return Value(); }
    // Receives numbers that fit a double; an overflowing one is reported through parse_error
    // instead.
    bool number_float(number_float_t, const string_t &) override { return Value(); }
    bool string(string_t &value) override {
        // A name is known only once it has been read, so if "Name" follows the bad number in its
        // object, the name of an enclosing object is used.
        if (!FLevels.empty() && !FLevels.back().IsArray && FLevels.back().Key == "Name")
            FLevels.back().Name = value;
        return Value();
    }
    bool binary(binary_t &) override { return Value(); }
    bool start_object(std::size_t) override { return Open(false); }
    bool key(string_t &value) override {
        // The parser reports a key only inside an open object, so there is a level to store it in.
        FLevels.back().Key = value;
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(true); }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t, const std::string &lastToken,
                     const nlohmann::detail::exception &) override {
        // For an overflow the last token is the text of the number as it stands in the design.
        Number = lastToken;
        // Inside an array the index serves as key: in [1, 2, 1e999] two values came before, so the
        // key is "2".
        if (!FLevels.empty())
            Key =
                FLevels.back().IsArray ? std::to_string(FLevels.back().Items) : FLevels.back().Key;
        // Goes from the innermost level outwards and stops at the first one with a name.
        for (auto it = FLevels.rbegin(); it != FLevels.rend() && Element.empty(); ++it)
            Element = it->Name;
        // Returning false ends the parse, so the first error found is the one reported.
        return false;
    }

private:
    // One open object or array. Items counts the values begun in it, which for an array is the
    // index of the next one.
    struct TLevel {
        bool IsArray;
        std::string Key, Name;
        size_t Items = 0;
    };
    bool Value() {
        if (!FLevels.empty())
            ++FLevels.back().Items;
        return true;
    }
    bool Open(bool isArray) {
        // Counts the new container as a value of its parent, so it must come before the push.
        Value();
        FLevels.push_back({isArray, {}, {}});
        return true;
    }
    bool Close() {
        FLevels.pop_back();
        return true;
    }
    std::vector<TLevel> FLevels;
};

// The "Name" member of an object, empty when it has none.
std::string NameOf(const TJSONData *object) {
    if (object == nullptr || !object->is_object())
        return "";
    // A "Name" that is not a string counts as missing.
    const auto it = object->find("Name");
    return it != object->end() && it->is_string() ? it->get<std::string>() : "";
}

// Finds `target` below `value` (through objects and arrays) and sets `name` to the "Name" of
// the innermost named object on the way; false, with `name` unchanged, when it is not there.
bool NameAbove(const TJSONData &value, const TJSONData *target, std::string &name, int depth = 0) {
    if (!value.is_structured() || depth >= cMaxSearchDepth)
        return false;
    // An unnamed container passes on the name inherited from above, so arrays between an element
    // and its value do not lose it.
    std::string here = NameOf(&value);
    if (here.empty())
        here = name;
    for (const TJSONData &item : value) {
        std::string inner = here;
        // Compares addresses, not values: an equal number elsewhere does not match, and the target
        // has to be the node in the tree rather than a copy.
        if (&item == target || NameAbove(item, target, inner, depth + 1)) {
            name = inner;
            return true;
        }
    }
    return false;
}

// A float number as a whole number of type T, or nothing when it does not fit.
template <typename T> bool WholeNumber(double v, T &out) {
    // In the default rounding mode ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    const double r = std::nearbyint(v);
    // A power of two is exact in a double, while the largest 64-bit integer is not, hence an
    // exclusive upper bound. For int32_t it is 2147483648, so 2147483647.4 rounds to a number that
    // fits and 2147483647.5 to one that does not.
    const double limit = std::ldexp(1.0, std::numeric_limits<T>::digits);
    const double lowest = std::numeric_limits<T>::is_signed ? -limit : 0.0;
    // Written as a negated range test so that NaN, which fails both comparisons, is rejected too.
    if (!(r >= lowest && r < limit))
        return false;
    out = T(r);
    return true;
}

} // namespace

// The tree is copied and walked recursively when the design is read, so nesting is capped
// before parsing: a hostile file cannot exhaust the stack.
bool JSONNestsDeeperThan(std::string_view text, int maxDepth) {
    // Counts brackets in one pass without checking that they match. An unmatched closer may take
    // the depth below zero, but the parser rejects such text at that closer and gets no further.
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so \" does not end the string and brackets after it are
            // still taken as text.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // A depth equal to the limit passes: with a limit of 2, "[[" is accepted and the third
            // "[" is refused.
            if (++depth > maxDepth)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

TJSONData ParseDesign(std::string_view text, const std::string &fileName) {
    // Must precede the parse, which builds the nested tree that the limit is meant to bound.
    if (JSONNestsDeeperThan(text, cMaxDesignNesting))
        ReportError("Design file \"%s\" nests arrays or objects deeper than %d levels", fileName,
                    cMaxDesignNesting);
    try {
        return TJSONData::parse(text);
    } catch (const nlohmann::json::parse_error &e) {
        ReportError("Design file \"%s\" is not valid JSON: %s", fileName, e.what());
    } catch (const nlohmann::json::out_of_range &) {
        // The exception does not tell the key or element, so the text is parsed again with a
        // handler that tracks them. The result of that parse is ignored because the locator's
        // fields hold the answer.
        TOverflowLocator locator;
        TJSONData::sax_parse(text, &locator);
        throw EReportError(
            OutOfRangeMessage(fileName, locator.Number, locator.Key, locator.Element));
    }
}

// False means the key is absent or holds something other than a string, such as a number; the
// caller's text is then untouched.
bool ReadEnumText(TQXReportStreamer &reader, const std::string &key, std::string &text) {
    const TJSONData *node = reader.FindChild(key);
    if (node == nullptr || !node->is_string())
        return false;
    text = node->get<std::string>();
    return true;
}

// The result points into the tree, not to a copy, and may belong to a nested object.
TJSONData *TQXReportJSONStreamer::FindChild(const std::string &name) {
    return FCurrent == nullptr ? nullptr : FindMember(*FCurrent, name);
}

TJSONData *TQXReportJSONStreamer::NewElement(const std::string &name) {
    // SetJSON also moves the cursor to the new root, so FCurrent is set afterwards.
    if (FCurrent == nullptr)
        SetJSON(new TJSONData(TJSONData::object()));
    // A current node of another type is replaced by an empty object and loses its content.
    if (!FCurrent->is_object())
        *FCurrent = TJSONData::object();
    TJSONData &child = (*FCurrent)[name];
    // An existing member of that name is emptied, so writing two elements with one name keeps the
    // later one.
    child = TJSONData::object();
    return &child;
}

int TQXReportJSONStreamer::ChildCount() {
    // The type is tested because size() of a JSON scalar is 1, which would pass for a child.
    if (FCurrent == nullptr || !(FCurrent->is_object() || FCurrent->is_array()))
        return 0;
    return int(FCurrent->size());
}

TJSONData *TQXReportJSONStreamer::GetChild(int index) {
    if (index < 0 || index >= ChildCount())
        return nullptr;
    if (FCurrent->is_array())
        return &(*FCurrent)[size_t(index)];
    // JSON object iterators move one step at a time, so reaching a member costs time proportional
    // to its index.
    auto it = FCurrent->begin();
    std::advance(it, index);
    return &*it;
}

std::string TQXReportJSONStreamer::GetChildName(int index) {
    // Array items have no names, so they give the same empty result as an index out of range.
    if (index < 0 || index >= ChildCount() || !FCurrent->is_object())
        return "";
    auto it = FCurrent->begin();
    std::advance(it, index);
    return it.key();
}

std::string TQXReportJSONStreamer::CurrentElementName() {
    if (FCurrent == nullptr || !FCurrent->is_object() || FCurrent->empty())
        return "";
    // This is the key of the first member inside the current object, not the key under which that
    // object is stored.
    return FCurrent->begin().key();
}

namespace {
// Two uppercase digits per byte, high half first: 63 becomes "3F".
std::string HexOf(const TBytes &bytes) {
    static const char *digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// Lowercase digits are accepted too, although HexOf writes uppercase; -1 marks a character that is
// no hex digit.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
} // namespace

// Gives the place a writer assigns to, creating the root object or the member if needed. Unlike
// FindChild it looks at the current object alone, so a write does not touch a nested member of the
// same name.
TJSONData &TQXReportJSONStreamer::Slot(const std::string &name) {
    if (FCurrent == nullptr)
        SetJSON(new TJSONData(TJSONData::object()));
    if (!FCurrent->is_object())
        *FCurrent = TJSONData::object();
    return (*FCurrent)[name];
}

void TQXReportJSONStreamer::WriteInteger(const std::string &name, int32_t value) {
    Slot(name) = value;
}

void TQXReportJSONStreamer::WriteInt64(const std::string &name, int64_t value) {
    Slot(name) = value;
}

void TQXReportJSONStreamer::WriteQWord(const std::string &name, uint64_t value) {
    Slot(name) = value;
}

void TQXReportJSONStreamer::WriteFloat(const std::string &name, double value) {
    Slot(name) = value;
}

void TQXReportJSONStreamer::WriteString(const std::string &name, const std::string &value) {
    Slot(name) = value;
}

void TQXReportJSONStreamer::WriteBoolean(const std::string &name, bool value) {
    Slot(name) = value;
}

void TQXReportJSONStreamer::WriteDateTime(const std::string &name, TDateTime value) {
    // JSON has no date type, so dates are stored as text in the form ReadDateTime expects.
    WriteString(name, DesignDateTimeText(value));
}

void TQXReportJSONStreamer::WriteStream(const std::string &name, TStream &value) {
    WriteString(name, HexOf(value.ReadAll()));
}

// A missing or non-numeric member gives the default, but a number that does not fit raises an
// error naming key and element.
int32_t TQXReportJSONStreamer::ReadInteger(const std::string &name, int32_t def) {
    const TJSONData *node = FindChild(name);
    if (node == nullptr || !node->is_number())
        return def;
    int32_t value = def;
    // A number with a fraction or exponent is parsed as a float and rounded, so 2.6 reads as 3.
    if (node->is_number_float()) {
        if (!WholeNumber(node->get<double>(), value))
            NumberOutOfRange(name, *node);
        return value;
    }
    if (node->is_number_unsigned()) {
        // The parser stores non-negative integers as unsigned, so 3000000000 is caught here before
        // it could wrap.
        if (node->get<uint64_t>() > uint64_t(INT32_MAX))
            NumberOutOfRange(name, *node);
        return node->get<int32_t>();
    }
    const int64_t wide = node->get<int64_t>();
    // Both bounds are needed: a signed node can be negative, or positive when it was written by
    // WriteInt64.
    if (wide < INT32_MIN || wide > INT32_MAX)
        NumberOutOfRange(name, *node);
    return int32_t(wide);
}

int64_t TQXReportJSONStreamer::ReadInt64(const std::string &name, int64_t def) {
    const TJSONData *node = FindChild(name);
    if (node == nullptr || !node->is_number())
        return def;
    int64_t value = def;
    if (node->is_number_float()) {
        if (!WholeNumber(node->get<double>(), value))
            NumberOutOfRange(name, *node);
        return value;
    }
    if (node->is_number_unsigned()) {
        // From 2^63 on, an unsigned number has no int64_t equivalent.
        if (node->get<uint64_t>() > uint64_t(INT64_MAX))
            NumberOutOfRange(name, *node);
        return node->get<int64_t>();
    }
    return node->get<int64_t>();
}

uint64_t TQXReportJSONStreamer::ReadQWord(const std::string &name, uint64_t def) {
    const TJSONData *node = FindChild(name);
    if (node == nullptr || !node->is_number())
        return def;
    if (node->is_number_float()) {
        // Floats go through a signed 64-bit value, so they are accepted from -2^63 up to just
        // below 2^63.
        int64_t value = 0;
        if (!WholeNumber(node->get<double>(), value))
            NumberOutOfRange(name, *node);
        return uint64_t(value);
    }
    if (node->is_number_unsigned())
        return node->get<uint64_t>();
    // A negative integer keeps its bit pattern, so -1 reads as 18446744073709551615.
    return uint64_t(node->get<int64_t>());
}

// The number must be the node inside the tree, since ElementName locates it by address.
void TQXReportJSONStreamer::NumberOutOfRange(const std::string &key,
                                             const TJSONData &number) const {
    throw EReportError(OutOfRangeMessage(FFileName, number.dump(), key, ElementName(number)));
}

std::string TQXReportJSONStreamer::ElementName(const TJSONData &value) const {
    // Searched from the root: FindChild may have found the key in a nested element, and an
    // element may have entered an object found that way.
    std::string name;
    if (FJSON != nullptr && NameAbove(*FJSON, &value, name))
        return name;
    // Used when the node is not found from the root: takes the name of the current element, or
    // else of the nearest named one on the stack.
    name = NameOf(FCurrent);
    for (auto it = FStack.rbegin(); it != FStack.rend() && name.empty(); ++it)
        name = NameOf(*it);
    return name;
}

double TQXReportJSONStreamer::ReadFloat(const std::string &name, double def) {
    const TJSONData *node = FindChild(name);
    if (node == nullptr || !node->is_number())
        return def;
    // Design floats are single precision: a number that a float cannot hold counts as absent.
    const double value = node->get<double>();
    // The limit is about 3.4e38, so 1e39 gives the default, where the integer readers would raise
    // an error. A value that passes is returned in full double precision.
    return std::isfinite(value) && std::fabs(value) <= double(std::numeric_limits<float>::max())
               ? value
               : def;
}

std::string TQXReportJSONStreamer::ReadString(const std::string &name, const std::string &def) {
    const TJSONData *node = FindChild(name);
    // An empty string is a value of its own and is returned as such, not replaced by the default.
    if (node == nullptr || !node->is_string())
        return def;
    return node->get<std::string>();
}

bool TQXReportJSONStreamer::ReadBoolean(const std::string &name, bool def) {
    const TJSONData *node = FindChild(name);
    if (node == nullptr || !node->is_boolean())
        return def;
    return node->get<bool>();
}

TDateTime TQXReportJSONStreamer::ReadDateTime(const std::string &name, TDateTime def) {
    const TJSONData *node = FindChild(name);
    if (node == nullptr || !node->is_string())
        return def;
    const std::string text = node->get<std::string>();
    // Empty text means a zero date, while malformed text gives the default.
    if (text.empty())
        return 0;
    auto part = [&](size_t start, size_t length, int &out) {
        return start < text.size() && TryStrToInt(text.substr(start, length), out);
    };
    int year, month, day, hour, minute, second;
    // Expects the layout "20240131T134500". The character at position 8 is not checked, and what
    // follows the fifteenth is ignored.
    if (text.size() < 15 || !part(0, 4, year) || !part(4, 2, month) || !part(6, 2, day) ||
        !part(9, 2, hour) || !part(11, 2, minute) || !part(13, 2, second))
        return def;
    // The date stays 0 when year, month or day is zero, so "00000000T120000" reads as 0.5. For a
    // date of -1 and a time of 0.25 the result is -1.25, which is 06:00 on 1899-12-29.
    TDateTime time, date = 0;
    if (!TryEncodeTime(hour, minute, second, 0, time))
        return def;
    if (year != 0 && month != 0 && day != 0 && !TryEncodeDate(year, month, day, date))
        return def;
    // Before 1899-12-30 the day counts down while the time of day still counts up.
    return date < 0 ? date - time : date + time;
}

bool TQXReportJSONStreamer::ReadStream(const std::string &name, TStream &stream) {
    const TJSONData *node = FindChild(name);
    if (node == nullptr || !node->is_string())
        return false;
    const std::string text = node->get<std::string>();
    // An empty stream is written as empty text, so it reads back as false, like a missing one.
    if (text.empty() || text.size() % 2 != 0)
        return false;
    TBytes bytes(text.size() / 2);
    // Decodes into a buffer first, so a bad digit halfway leaves the target stream untouched.
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int hi = HexValue(text[2 * i]);
        const int lo = HexValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes[i] = uint8_t(hi * 16 + lo);
    }
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    return true;
}

} // namespace qx
