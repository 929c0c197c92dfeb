// Design streamer: the key/value reader and writer that report objects use to load and save
// themselves. TQXReportJSONStreamer works over an nlohmann::ordered_json tree.
#pragma once

#include "core/component.h"
#include "core/exception.h"
#include "core/stream.h"
#include "core/types.h"
#include "report/model/enumnames.h"
#include "report/model/reporterror.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

using TJSONData = nlohmann::ordered_json;

constexpr int cMaxDesignNesting = 512;

// True when arrays and objects, counted outside strings, nest deeper than maxDepth.
bool JSONNestsDeeperThan(std::string_view text, int maxDepth);

// Parses the text of the design file `fileName`. Nesting deeper than cMaxDesignNesting raises
// EReportError "Design file \"%s\" nests arrays or objects deeper than %d levels"; a syntax
// error "Design file \"%s\" is not valid JSON: %s"; a number too large for any JSON number
// type the out-of-range error of the JSON streamer's readers, with the key that holds it.
TJSONData ParseDesign(std::string_view text, const std::string &fileName);

// The text form of a date-time in design files: yyyymmdd"T"hhnnss, with "00000000" for the
// date part of the zero date.
std::string DesignDateTimeText(TDateTime value);

class TQXReportStreamer : public TComponent {
public:
    explicit TQXReportStreamer(TComponent *owner) : TComponent(owner) {}
    std::string ClassName() const override { return "TQXReportStreamer"; }

    bool IsModified() const { return FModified; }
    void Modified() { FModified = true; }

    // Navigation.
    virtual void PushElement(const std::string &name) = 0;     // new child object, made current
    virtual void PushElement(TJSONData *element) = 0;          // existing object made current
    virtual TJSONData *PopElement() = 0;                       // "Element stack is empty"
    virtual TJSONData *FindChild(const std::string &name) = 0; // nullptr when absent
    virtual TJSONData *NewElement(const std::string &name) = 0;
    virtual int ChildCount() = 0;
    virtual TJSONData *GetChild(int index) = 0;      // value of the member/item; nullptr outside
    virtual std::string GetChildName(int index) = 0; // member name at index ("" for arrays)
    virtual std::string CurrentElementName() = 0;

    // Writers.
    virtual void WriteInteger(const std::string &name, int32_t value) = 0;
    virtual void WriteInt64(const std::string &name, int64_t value) = 0;
    virtual void WriteQWord(const std::string &name, uint64_t value) = 0;
    virtual void WriteFloat(const std::string &name, double value) = 0;
    virtual void WriteString(const std::string &name, const std::string &value) = 0;
    virtual void WriteBoolean(const std::string &name, bool value) = 0;
    virtual void WriteDateTime(const std::string &name, TDateTime value) = 0;
    virtual void WriteStream(const std::string &name, TStream &value) = 0;

    // Difference writers: write the key only when value differs from reference.
    void WriteIntegerDiff(const std::string &name, int32_t value, int32_t reference);
    void WriteInt64Diff(const std::string &name, int64_t value, int64_t reference);
    void WriteQWordDiff(const std::string &name, uint64_t value, uint64_t reference);
    void WriteFloatDiff(const std::string &name, double value, double reference);
    void WriteStringDiff(const std::string &name, const std::string &value,
                         const std::string &reference);
    void WriteBooleanDiff(const std::string &name, bool value, bool reference);
    void WriteDateTimeDiff(const std::string &name, TDateTime value, TDateTime reference);
    void WriteStreamDiff(const std::string &name, TStream &value, TStream &reference);

    // Readers: the value found with FindChild, or the default. The JSON streamer raises
    // EReportError for a number that the integer type of the key cannot hold.
    virtual int32_t ReadInteger(const std::string &name, int32_t def) = 0;
    virtual int64_t ReadInt64(const std::string &name, int64_t def) = 0;
    virtual uint64_t ReadQWord(const std::string &name, uint64_t def) = 0;
    virtual double ReadFloat(const std::string &name, double def) = 0;
    virtual std::string ReadString(const std::string &name, const std::string &def) = 0;
    virtual TDateTime ReadDateTime(const std::string &name, TDateTime def) = 0;
    virtual bool ReadBoolean(const std::string &name, bool def) = 0;
    virtual bool ReadStream(const std::string &name, TStream &stream) = 0;

private:
    bool FModified = false;
};

class TQXReportJSONStreamer : public TQXReportStreamer {
public:
    explicit TQXReportJSONStreamer(TComponent *owner);
    ~TQXReportJSONStreamer() override;
    std::string ClassName() const override { return "TQXReportJSONStreamer"; }

    TJSONData *JSON() const { return FJSON; }
    // Replaces the root (freeing the old one when owned); the root becomes current.
    void SetJSON(TJSONData *root);
    bool OwnsJSON() const { return FOwnsJSON; }
    void SetOwnsJSON(bool value);
    // The design file the tree came from, named in front of the readers' errors when set.
    const std::string &FileName() const { return FFileName; }
    void SetFileName(const std::string &value) { FFileName = value; }

    void PushElement(const std::string &name) override;
    void PushElement(TJSONData *element) override;
    TJSONData *PopElement() override;
    TJSONData *FindChild(const std::string &name) override;
    TJSONData *NewElement(const std::string &name) override;
    int ChildCount() override;
    TJSONData *GetChild(int index) override;
    std::string GetChildName(int index) override;
    std::string CurrentElementName() override;

    void WriteInteger(const std::string &name, int32_t value) override;
    void WriteInt64(const std::string &name, int64_t value) override;
    void WriteQWord(const std::string &name, uint64_t value) override;
    void WriteFloat(const std::string &name, double value) override;
    void WriteString(const std::string &name, const std::string &value) override;
    void WriteBoolean(const std::string &name, bool value) override;
    void WriteDateTime(const std::string &name, TDateTime value) override;
    void WriteStream(const std::string &name, TStream &value) override;

    int32_t ReadInteger(const std::string &name, int32_t def) override;
    int64_t ReadInt64(const std::string &name, int64_t def) override;
    uint64_t ReadQWord(const std::string &name, uint64_t def) override;
    double ReadFloat(const std::string &name, double def) override;
    std::string ReadString(const std::string &name, const std::string &def) override;
    TDateTime ReadDateTime(const std::string &name, TDateTime def) override;
    bool ReadBoolean(const std::string &name, bool def) override;
    bool ReadStream(const std::string &name, TStream &stream) override;

private:
    // The member `name` of the current object, creating the root (and making the current value
    // an object) when needed.
    TJSONData &Slot(const std::string &name);
    // A number that the key's type cannot hold: EReportError
    // "[file: ]Number %s out of range for key \"%s\" of element \"%s\"".
    [[noreturn]] void NumberOutOfRange(const std::string &key, const TJSONData &number) const;
    // The "Name" of the innermost object that holds `value`: an object entered or one below
    // the current one where FindChild found it.
    std::string ElementName(const TJSONData &value) const;

    std::string FFileName;

    TJSONData *FJSON = nullptr;
    TJSONData *FCurrent = nullptr;
    bool FOwnsJSON = true;
    std::vector<TJSONData *> FStack;
};

// The string stored under `key` of the current element; false when absent or not a string.
bool ReadEnumText(TQXReportStreamer &reader, const std::string &key, std::string &text);

// Reads an enumeration stored by member name (exact, case-sensitive). An absent key or a value
// of the wrong JSON type gives the default; a string that is no member name raises EReportError
// "Invalid value \"%s\" for key \"%s\" of element \"%s\"".
template <typename E, size_t N>
E ReadEnum(TQXReportStreamer &reader, const std::string &key, E def, const TEnumName<E> (&table)[N],
           const std::string &elementName) {
    std::string text;
    if (!ReadEnumText(reader, key, text))
        return def;
    for (const auto &entry : table)
        if (text == entry.Name)
            return entry.Value;
    ReportError("Invalid value \"%s\" for key \"%s\" of element \"%s\"", text, key, elementName);
}
template <typename E, size_t N>
void WriteEnum(TQXReportStreamer &writer, const std::string &key, E value,
               const TEnumName<E> (&table)[N]) {
    writer.WriteString(key, EnumName(value, table));
}

} // namespace qx
