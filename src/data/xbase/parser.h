// Expressions over the fields of one dBase table: the compiled filter of a cursor and the
// key expressions of index tags. Field names become variables refreshed from a raw record.
//
// The table is seen through TXBaseExprSource, so the parser needs no table file of its own:
// the table file implements it over its field definitions (name, dataset type, offset and
// stored length of each field) and its field decoding (TXBaseMemoryExprSource in
// parser_source.h is a self-contained implementation over in-memory records).
#pragma once

#include "core/variant.h"
#include "data/dataset/field.h"
#include "data/xbase/parser_expr.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qx {

// One field as the expression engine needs it.
struct TXBaseExprField {
    std::string Name;                             // upper case
    TFieldType FieldType = TFieldType::ftUnknown; // the dataset type of the field
    int Offset = 0;                               // in the record; 1 = after the deletion flag
    int Size = 0;                                 // bytes the field takes in the record
};

// What a parser reads from its table.
class TXBaseExprSource {
public:
    virtual ~TXBaseExprSource() = default;
    virtual int ExprFieldCount() const = 0;
    virtual TXBaseExprField ExprField(int index) const = 0;
    virtual int ExprRecordSize() const = 0; // record length, deletion flag included
    virtual int ExprCodePage() const = 0;   // the table's use code page; 0 = host ANSI
    // The decoded value of a non-character field of a record; a null variant for null.
    virtual TVariant ExprFieldValue(int index, std::span<const uint8_t> record) const = 0;
    // Index of the field named name (ignoring case), -1 when there is none.
    int ExprFieldIndex(const std::string &name) const;
};

enum class TStringFieldMode { smRaw, smAnsi, smAnsiTrim };

class TXBaseParser : public TCustomExpressionParser {
public:
    explicit TXBaseParser(const TXBaseExprSource &table);
    ~TXBaseParser() override;

    // Compiles text (replacing the previous expression), then ValidateExpression. A text that
    // is just a field name is not compiled: the field's value is the result.
    // Raises EParserException for compile errors and EXBaseError for field binding errors.
    void ParseExpression(const std::string &text);
    // Refreshes the field variables from record (a short record reads as blank beyond its
    // end) and evaluates.
    const TExprValue &ExtractFromBuffer(std::span<const uint8_t> record);

    TExpressionType ResultType() const;
    // Length of a string result (-1 when it varies with the record); the size of the value
    // for the other types.
    int ResultLen() const { return FResultLen; }
    bool IsSingleField() const { return FSingleField != nullptr; }
    const std::string &CurrentExpression() const { return FExpression; }
    void ClearExpressions();

    bool CaseInsensitive() const { return FCaseInsensitive; }
    void SetCaseInsensitive(bool value);
    bool PartialMatch() const { return FPartialMatch; }
    void SetPartialMatch(bool value);
    TStringFieldMode StringFieldMode() const { return FStringFieldMode; }
    void SetStringFieldMode(TStringFieldMode value) { FStringFieldMode = value; }

protected:
    virtual void ValidateExpression(const std::string &text);
    TExprWord *ResolveUnknownWord(const std::string &name) override;
    const TXBaseExprSource &Table() const { return FTable; }
    // A record of blanks, as long as the table's records.
    std::vector<uint8_t> BlankRecord() const;
    void SetResultLen(int value) { FResultLen = value; }

private:
    struct TFieldVar;

    TFieldVar &FieldVariable(int fieldIndex);
    void RebuildWordList();
    void Refresh(TFieldVar &var, std::span<const uint8_t> record);

    const TXBaseExprSource &FTable;
    bool FCaseInsensitive = false;
    bool FPartialMatch = false;
    TStringFieldMode FStringFieldMode = TStringFieldMode::smRaw;
    std::string FExpression;
    std::vector<std::unique_ptr<TFieldVar>> FFieldVars;
    TFieldVar *FSingleField = nullptr;
    int FResultLen = 0;
};

// A parser for index keys: string fields are read raw (fixed length), and a key longer than
// 100 bytes is refused.
class TXBaseIndexParser : public TXBaseParser {
public:
    using TXBaseParser::TXBaseParser;
    static constexpr int cMaxKeyLength = 100;
    int KeyLength() const { return ResultLen(); }

protected:
    void ValidateExpression(const std::string &text) override;
};

} // namespace qx
