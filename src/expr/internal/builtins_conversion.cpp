// Conversion built-ins: text to and from numbers, booleans and date-times, and the format
// pattern functions. The "def" variants return their default instead of raising.
#include "expr/internal/stdbuiltins.h"

#include "core/exception.h"
#include "core/strutils.h"
#include "core/sysutils.h"
#include "expr/exprerror.h"

namespace qx::exprinternal {

namespace {

using Args = const TExprParameterArray &;
using Res = TQXExpressionResult &;

// Numbers are tried before the words, so "0" is false and any other number, such as "-1" or "0.5",
// is true. When nothing matches, the result is false and value is left untouched, which lets
// callers supply their own fallback.
bool TryStrToBool(const std::string &text, bool &value) {
    double number = 0;
    if (TryStrToFloat(text, number)) {
        value = number != 0.0;
        return true;
    }
    if (SameText(text, "true")) {
        value = true;
        return true;
    }
    if (SameText(text, "false")) {
        value = false;
        return true;
    }
    return false;
}

// Raising form of TryStrToBool; the message quotes the rejected text.
bool StrToBool(const std::string &text) {
    bool value = false;
    if (!TryStrToBool(text, value))
        throw EConvertError(Format("'%s' is not a valid boolean value", text));
    return value;
}

// Date-time text conversion with a default on conversion errors.
template <TDateTime (*Convert)(std::string_view)> void DateTimeDef(Res r, Args a) {
    // Only conversion errors select the default. Any other exception passes through to the caller,
    // so a different failure is not hidden behind the default value.
    try {
        r.ResDateTime = Convert(a[0].ResString);
    } catch (const EConvertError &) {
        r.ResDateTime = a[1].ResDateTime;
    }
}

// The converter is a template argument, so each instantiation is a plain function with the
// callback signature that AddFunction receives. An EConvertError from the converter reaches the
// caller, unlike in DateTimeDef.
template <TDateTime (*Convert)(std::string_view)> void DateTimeStrict(Res r, Args a) {
    r.ResDateTime = Convert(a[0].ResString);
}

void BuiltinIntToStr(Res r, Args a) {
    r.ResString = IntToStr(a[0].ResInteger);
}
void BuiltinStrToInt(Res r, Args a) {
    r.ResInteger = StrToInt(a[0].ResString);
}
void BuiltinStrToIntDef(Res r, Args a) {
    int32_t value = 0;
    // The text is parsed into a 32-bit variable, while the default is passed on as the argument
    // holds it.
    r.ResInteger = TryStrToInt(a[0].ResString, value) ? value : a[1].ResInteger;
}
void BuiltinFloatToStr(Res r, Args a) {
    r.ResString = FloatToStr(ArgToFloat(a[0]));
}
void BuiltinStrToFloat(Res r, Args a) {
    r.ResFloat = StrToFloat(a[0].ResString);
}
void BuiltinStrToFloatDef(Res r, Args a) {
    double value = 0;
    // The default goes through ArgToFloat only when the text cannot be parsed.
    r.ResFloat = TryStrToFloat(a[0].ResString, value) ? value : ArgToFloat(a[1]);
}
void BuiltinBoolToStr(Res r, Args a) {
    // The texts chosen here read back through strtobool: "-1" parses as a nonzero number and gives
    // true, "0" gives false.
    r.ResString = a[0].ResBoolean ? "-1" : "0";
}
void BuiltinStrToBool(Res r, Args a) {
    r.ResBoolean = StrToBool(a[0].ResString);
}
void BuiltinStrToBoolDef(Res r, Args a) {
    bool value = false;
    // An unparsable text yields the second argument; no exception is raised for it, in contrast to
    // strtobool.
    r.ResBoolean = TryStrToBool(a[0].ResString, value) ? value : a[1].ResBoolean;
}
void BuiltinDateToStr(Res r, Args a) {
    r.ResString = DateToStr(a[0].ResDateTime);
}
void BuiltinTimeToStr(Res r, Args a) {
    r.ResString = TimeToStr(a[0].ResDateTime);
}
// The two formatters write a bounded number of bytes per pattern character, so their results
// are checked once built.
void BuiltinFormatFloat(Res r, Args a) {
    // The formatter writes straight into the result string, so the size check has to follow the
    // call and read the length from there.
    FormatFloat(a[0].ResString, ArgToFloat(a[1]), r.ResString);
    CheckStringResultSize(r.ResString.size(), "formatfloat");
}
void BuiltinFormatDateTime(Res r, Args a) {
    r.ResString = FormatDateTime(a[0].ResString, a[1].ResDateTime);
    CheckStringResultSize(r.ResString.size(), "formatdatetime");
}

} // namespace

void RegisterConversionBuiltins(TExprBuiltInManager &m) {
    using enum TBuiltInCategory;
    m.AddFunction(bcConversion, "inttostr", 'S', "I", BuiltinIntToStr);
    m.AddFunction(bcConversion, "strtoint", 'I', "S", BuiltinStrToInt);
    m.AddFunction(bcConversion, "strtointdef", 'I', "SI", BuiltinStrToIntDef);
    m.AddFunction(bcConversion, "floattostr", 'S', "F", BuiltinFloatToStr);
    m.AddFunction(bcConversion, "strtofloat", 'F', "S", BuiltinStrToFloat);
    m.AddFunction(bcConversion, "strtofloatdef", 'F', "SF", BuiltinStrToFloatDef);
    m.AddFunction(bcConversion, "booltostr", 'S', "B", BuiltinBoolToStr);
    m.AddFunction(bcConversion, "strtobool", 'B', "S", BuiltinStrToBool);
    m.AddFunction(bcConversion, "strtobooldef", 'B', "SB", BuiltinStrToBoolDef);
    m.AddFunction(bcConversion, "datetostr", 'S', "D", BuiltinDateToStr);
    m.AddFunction(bcConversion, "timetostr", 'S', "D", BuiltinTimeToStr);
    m.AddFunction(bcConversion, "strtodate", 'D', "S", DateTimeStrict<StrToDate>);
    // Strict and default forms share one converter and differ only in the wrapper. The "D" added
    // to the parameters is the fallback that DateTimeDef reads from a[1].
    m.AddFunction(bcConversion, "strtodatedef", 'D', "SD", DateTimeDef<StrToDate>);
    m.AddFunction(bcConversion, "strtotime", 'D', "S", DateTimeStrict<StrToTime>);
    m.AddFunction(bcConversion, "strtotimedef", 'D', "SD", DateTimeDef<StrToTime>);
    m.AddFunction(bcConversion, "strtodatetime", 'D', "S", DateTimeStrict<StrToDateTime>);
    m.AddFunction(bcConversion, "strtodatetimedef", 'D', "SD", DateTimeDef<StrToDateTime>);
    m.AddFunction(bcConversion, "formatfloat", 'S', "SF", BuiltinFormatFloat);
    m.AddFunction(bcConversion, "formatdatetime", 'S', "SD", BuiltinFormatDateTime);
}

} // namespace qx::exprinternal
