/*
 * Binds expressions over table fields to raw records. A field becomes a variable the first time it
 * is needed, through ResolveUnknownWord during a compile or directly when the text is a field name
 * alone. ExtractFromBuffer then decodes the record into those variables and evaluates, so a result
 * is current only after a call for that record. The field variables outlive the expression that
 * created them, and changing a comparison option rebuilds the word list and parses the current
 * text again.
 */
#include "data/xbase/parser.h"

#include "core/codepage.h"
#include "core/strutils.h"
#include "data/xbase/common.h"
#include "data/xbase/exprfuncs.h"

#include <algorithm>

namespace qx {

namespace {

// The expression type a field is read as; etUnknown for fields no expression can use.
TExpressionType ExprTypeOf(TFieldType type) {
    switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
        return TExpressionType::etString;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
        return TExpressionType::etInteger;
    case TFieldType::ftLargeint:
        return TExpressionType::etLargeInt;
    case TFieldType::ftFloat:
        return TExpressionType::etFloat;
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
        return TExpressionType::etDateTime;
    case TFieldType::ftBoolean:
        return TExpressionType::etBoolean;
    default:
        return TExpressionType::etUnknown;
    }
}

int ValueSize(TExpressionType type) {
    switch (type) {
    case TExpressionType::etInteger:
        return 4;
    case TExpressionType::etBoolean:
        return 1;
    default:
        return 8;
    }
}

// Null reads as 0, 0.0, false or the zero date.
void AssignVariant(TExprValue &slot, const TVariant &v) {
    // All four are cleared first, so nothing of the previous record survives when the value is
    // null.
    slot.Int = 0;
    slot.Large = 0;
    slot.Float = 0;
    slot.Bool = false;
    if (v.IsNull())
        return;
    switch (slot.Type) {
    case TExpressionType::etInteger:
        slot.Int = int32_t(v.AsInt64());
        break;
    case TExpressionType::etLargeInt:
        slot.Large = v.AsInt64();
        break;
    case TExpressionType::etFloat:
        slot.Float = v.AsDouble();
        break;
    case TExpressionType::etDateTime:
        slot.Float = v.AsDateTime();
        break;
    case TExpressionType::etBoolean:
        slot.Bool = v.AsBoolean();
        break;
    default:
        break;
    }
}

} // namespace

int TXBaseExprSource::ExprFieldIndex(const std::string &name) const {
    for (int i = 0; i < ExprFieldCount(); ++i)
        if (SameText(ExprField(i).Name, name))
            return i;
    return -1;
}

// Ties a table field to its variable word. The objects are held by pointer, so FSingleField stays
// valid while FFieldVars grows.
struct TXBaseParser::TFieldVar {
    int Index = 0;
    TXBaseExprField Field;
    std::shared_ptr<TExprWord> Word;
};

TXBaseParser::TXBaseParser(const TXBaseExprSource &table) : FTable(table) {
    RebuildWordList();
}

TXBaseParser::~TXBaseParser() = default;

void TXBaseParser::RebuildWordList() {
    WordList().Clear();
    WordList().AddAll(XBaseGeneralWords());
    WordList().AddAll(XBaseStringCompareWords(FCaseInsensitive));
    WordList().AddAll(XBaseStringEqualWords(FCaseInsensitive, FPartialMatch));
    // Fields already bound go back in, so parsing again finds the same variables.
    for (auto &var : FFieldVars)
        WordList().Add(var->Word);
}

void TXBaseParser::SetCaseInsensitive(bool value) {
    if (value == FCaseInsensitive)
        return;
    FCaseInsensitive = value;
    RebuildWordList();
    // The compiled steps still hold the routines of the old word list, so the text is parsed
    // again. It is passed as a copy because ParseExpression empties FExpression before reading its
    // argument.
    if (!FExpression.empty())
        ParseExpression(std::string(FExpression));
}

void TXBaseParser::SetPartialMatch(bool value) {
    if (value == FPartialMatch)
        return;
    FPartialMatch = value;
    RebuildWordList();
    if (!FExpression.empty())
        ParseExpression(std::string(FExpression));
}

TXBaseParser::TFieldVar &TXBaseParser::FieldVariable(int fieldIndex) {
    for (auto &var : FFieldVars)
        if (var->Index == fieldIndex)
            return *var;
    TXBaseExprField field = FTable.ExprField(fieldIndex);
    TExpressionType type = ExprTypeOf(field.FieldType);
    if (type == TExpressionType::etUnknown)
        throw EXBaseError(
            Format("Field \"%s\" is an invalid field type to base index on.", field.Name));
    auto var = std::make_unique<TFieldVar>();
    var->Index = fieldIndex;
    var->Word = std::make_shared<TExprVariable>(field.Name, type);
    var->Field = std::move(field);
    WordList().Add(var->Word);
    FFieldVars.push_back(std::move(var));
    return *FFieldVars.back();
}

// Called by the compiler for names the word list lacks. It never returns null: an unknown name or
// an unusable field type raises.
TExprWord *TXBaseParser::ResolveUnknownWord(const std::string &name) {
    int index = FTable.ExprFieldIndex(name);
    if (index < 0)
        throw EXBaseError(Format("Index based on unknown field \"%s\".", name));
    return FieldVariable(index).Word.get();
}

// Keeps FFieldVars and their words for the next expression.
void TXBaseParser::ClearExpressions() {
    ClearExpression();
    FExpression.clear();
    FSingleField = nullptr;
    FResultLen = 0;
}

void TXBaseParser::ParseExpression(const std::string &text) {
    ClearExpressions();
    const std::string trimmed = Trim(text);
    int field = FTable.ExprFieldIndex(trimmed);
    if (field >= 0 && !trimmed.empty()) {
        FSingleField = &FieldVariable(field);
    } else {
        // Blank text also comes here, and the compiler refuses it.
        CompileExpression(trimmed);
    }
    FExpression = text;
    // A refused result must not stay usable, so the parser is left with no expression.
    try {
        ValidateExpression(text);
    } catch (...) {
        ClearExpressions();
        throw;
    }
}

void TXBaseParser::ValidateExpression(const std::string &) {
    if (ResultType() != TExpressionType::etString) {
        FResultLen = ValueSize(ResultType());
    } else if (FSingleField && FStringFieldMode == TStringFieldMode::smRaw) {
        FResultLen = FSingleField->Field.Size;
    } else {
        // Conversion, trimming or a computed string can change the length from record to record.
        FResultLen = -1;
    }
}

TExpressionType TXBaseParser::ResultType() const {
    return FSingleField ? FSingleField->Word->ResultType : ExpressionType();
}

std::vector<uint8_t> TXBaseParser::BlankRecord() const {
    return std::vector<uint8_t>(size_t(std::max(FTable.ExprRecordSize(), 0)), ' ');
}

void TXBaseParser::Refresh(TFieldVar &var, std::span<const uint8_t> record) {
    TExprValue &slot = var.Word->Value;
    if (slot.Type != TExpressionType::etString) {
        AssignVariant(slot, FTable.ExprFieldValue(var.Index, record));
        return;
    }
    // Bytes beyond a short record read as blanks.
    const size_t offset = size_t(std::max(var.Field.Offset, 0));
    const size_t size = size_t(std::max(var.Field.Size, 0));
    // With Offset 8, Size 5 and a 10-byte record, bytes 8 and 9 are copied and three blanks
    // remain.
    slot.Str.assign(size, ' ');
    if (offset < record.size())
        std::copy_n(record.begin() + offset, std::min(size, record.size() - offset),
                    slot.Str.begin());
    if (FStringFieldMode == TStringFieldMode::smRaw)
        return;
    // For an all-blank value find_last_not_of gives npos, and npos + 1 is 0, so everything is
    // erased.
    if (FStringFieldMode == TStringFieldMode::smAnsiTrim)
        slot.Str.erase(slot.Str.find_last_not_of(' ') + 1);
    const int codePage = FTable.ExprCodePage();
    if (codePage != 0 && codePage != GetACP() && IsCodePageInstalled(codePage)) {
        slot.Str = ConvertCodePage(codePage, GetACP(), slot.Str);
        // The limit follows the stored size, not the trimmed length: a 10-byte field yields at
        // most 30 bytes.
        if (slot.Str.size() > 3 * size)
            slot.Str.resize(3 * size); // the conversion buffer
    }
}

const TExprValue &TXBaseParser::ExtractFromBuffer(std::span<const uint8_t> record) {
    if (FSingleField) {
        Refresh(*FSingleField, record);
        return FSingleField->Word->Value;
    }
    // Every field bound so far is refreshed, including those only earlier expressions used. A
    // constant result needs no record.
    if (!IsConstant())
        for (auto &var : FFieldVars)
            Refresh(*var, record);
    return Evaluate();
}

void TXBaseIndexParser::ValidateExpression(const std::string &text) {
    // None of the language's routines needs trimmed values, so keys always read raw.
    SetStringFieldMode(TStringFieldMode::smRaw);
    // Runs after the mode is set, because the length of a single field depends on it.
    TXBaseParser::ValidateExpression(text);
    if (ResultType() != TExpressionType::etString)
        return;
    // The key length is measured by evaluating a record of blanks, which replaces the -1 of a
    // computed string. A length of 100 passes; 101 raises, and ParseExpression then clears the
    // expression.
    const int length = int(ExtractFromBuffer(BlankRecord()).Str.size());
    SetResultLen(length);
    if (length > cMaxKeyLength)
        throw EXBaseError(
            Format("Index result for \"%s\" too long, >100 characters (%d).", text, length));
}

} // namespace qx
