// Identifier definitions, their text values, and the parser's lookup over own identifiers and
// built-in categories.
#include "expr_test_util.h"

#include "core/exception.h"

namespace qx::exprtest {
namespace {

using enum TResultType;

// A name from a category that is not enabled behaves as if it did not exist: the lookup returns
// null and parsing reports an unknown identifier.
TEST(IdentifierLookupTest, CategoriesDecideWhichBuiltInsAreSeen) {
    TQXExpressionParser parser;
    EXPECT_EQ(parser.IdentifierByName("pi"), nullptr); // default: no categories
    EXPECT_THROW_MSG(parser.SetExpression("pi"), EExprParser, "Unknown identifier: pi");

    parser.SetBuiltIns({TBuiltInCategory::bcStrings});
    // The function is registered as "length", so this also shows that lookup ignores case. sqrt
    // stays hidden below because the strings category alone is enabled.
    EXPECT_NE(parser.IdentifierByName("LENGTH"), nullptr);
    EXPECT_EQ(parser.IdentifierByName("sqrt"), nullptr);
    parser.SetExpression("Length('abc')");
    EXPECT_EQ(Show(parser.Evaluate()), "I:3");

    parser.SetBuiltIns(AllBuiltInCategories);
    // 511 is nine low bits set, one per category. A change in the number of categories has to be
    // reflected here.
    EXPECT_EQ(parser.BuiltIns().Bits(), 511u);
    EXPECT_NE(parser.IdentifierByName("sqrt"), nullptr);
    EXPECT_NE(parser.IdentifierByName("ifs"), nullptr);
}

TEST(IdentifierLookupTest, OwnIdentifiersHideBuiltInsAndFollowChanges) {
    TQXExpressionParser parser;
    parser.SetBuiltIns(AllBuiltInCategories);
    parser.SetExpression("pi");
    EXPECT_EQ(Show(parser.Evaluate()), "F:3.141592653589793");

    // An own identifier may take the name of a built-in without a duplicate error, and it wins
    // over it even though the spelling differs in case.
    auto &mine = parser.Identifiers().AddIntegerVariable("PI", 3);
    // The text set next is again "pi". Without clearing, it would not be parsed again and the tree
    // would stay bound to the built-in constant.
    parser.Clear();
    parser.SetExpression("pi");
    EXPECT_EQ(Show(parser.Evaluate()), "I:3");

    mine.SetName("three"); // a rename is seen by the next lookup
    EXPECT_EQ(parser.IdentifierByName("Three"), &mine);
    // Once the own variable is called something else, "pi" reaches the built-in again; the float
    // type tells it apart from the integer variable that hid it.
    EXPECT_EQ(parser.IdentifierByName("pi")->ResultType(), rtFloat);

    parser.Identifiers().Delete(0);
    EXPECT_EQ(parser.IdentifierByName("three"), nullptr);
}

// Names are compared without regard to case, both when adding and when renaming, and a refused
// operation leaves the collection as it was.
TEST(IdentifierDefsTest, DuplicateNamesAreRefused) {
    TQXExprIdentifierDefs defs;
    auto &x = defs.AddIntegerVariable("x", 1);
    EXPECT_THROW_MSG(defs.AddFloatVariable("X", 2), EExprParser,
                     "An identifier with name \"X\" already exists.");
    // The refused variable must not linger as an entry; y therefore gets index 1 further down.
    EXPECT_EQ(defs.Count(), 1);
    auto &y = defs.AddIntegerVariable("y", 2);
    EXPECT_THROW_MSG(y.SetName("x"), EExprParser, "An identifier with name \"x\" already exists.");
    // The duplicate check has to leave out the definition being renamed, or a change of case would
    // collide with itself.
    x.SetName("X"); // a new spelling of its own name is fine
    EXPECT_EQ(x.Name(), "X");
    EXPECT_EQ(defs.IndexOfIdentifier("Y"), 1);
    EXPECT_EQ(defs.FindIdentifier("x"), &x);
    // An unknown name is an ordinary outcome and yields -1, whereas an index past the end, as in
    // the next line, is an error and throws.
    EXPECT_EQ(defs.IndexOfIdentifier("none"), -1);
    EXPECT_THROW(defs.Identifiers(5), EListError);
}

TEST(IdentifierDefsTest, TypeLettersAreChecked) {
    TQXExprIdentifierDefs defs;
    // The callback does nothing, since it is never called here; the test is about the type letters
    // given at registration.
    auto cb = [](TQXExpressionResult &, const TExprParameterArray &) {};
    EXPECT_THROW_MSG(defs.AddFunction("f", 'X', "", +cb), EExprParser,
                     "\"X\" is not a valid return type indicator");
    // The return letter S is valid, so the error comes from Z, the second parameter letter. Every
    // letter of the string has to be checked, not just the first.
    EXPECT_THROW_MSG(defs.AddFunction("g", 'S', "IZ", +cb), EExprParser,
                     "\"Z\" is not a valid return type indicator");
    // Both registrations failed before anything was added.
    EXPECT_EQ(defs.Count(), 0);
    // Lower-case letters are accepted too. The six letters become six parameters counted from 0,
    // so index 4 is the "s".
    auto &h = defs.AddFunction("h", 'c', "bifdsc", +cb);
    EXPECT_EQ(h.ResultType(), rtCurrency);
    EXPECT_EQ(h.ArgumentCount(), 6);
    EXPECT_EQ(h.ParameterType(4), rtString);
    EXPECT_EQ(h.IdentifierType(), TIdentifierType::itFunctionCallBack);
}

// One variable goes through the types in turn, storing each text and reading it back. The text
// returned is a normalized form: an empty integer reads back as "0", and "true" as "False". For
// the date row, 2024-01-02 is day 45293 and 03:04:05 is 11045 of 86400 seconds, about 0.127836.
// Day 0 is 1899-12-30, and a value with no time part reads back as a bare date.
TEST(IdentifierDefsTest, ValueTextForm) {
    TQXExprIdentifierDefs defs;
    auto &v = defs.AddVariable("v", rtInteger);
    struct Case {
        TResultType Type;
        const char *Text;
        const char *Shown;    // Show() of the stored value
        const char *ReadBack; // Value()
    } cases[] = {
        {rtInteger, "42", "I:42", "42"},
        {rtInteger, "", "I:0", "0"},
        {rtBoolean, "True", "B:True", "True"},
        {rtBoolean, "true", "B:False", "False"}, // only the exact word is true
        {rtFloat, "1.5", "F:1.5", "1.5"},
        {rtString, "text", "S:text", "text"},
        {rtCurrency, "1.25", "C:1.2500", "1.25"},
        {rtDateTime, "2024-01-02 03:04:05", "D:45293.12783564815", "2024-01-02 03:04:05"},
        {rtDateTime, "", "D:0", "1899-12-30"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        v.SetValue(""); // so that the type change below has nothing to convert
        // A type change converts the stored text. If "text" were left over from the string row,
        // switching to currency would throw here before the new value was set.
        v.SetResultType(c.Type);
        v.SetValue(c.Text);
        EXPECT_EQ(Show(v.Result()), c.Shown);
        EXPECT_EQ(v.Value(), c.ReadBack);
    }
    // The last row left the variable as a date and time, so this text goes through the date
    // conversion and fails there.
    EXPECT_THROW(v.SetValue("not a date"), EConvertError);
}

// Changing the type reinterprets the current value in the new type, and either succeeds completely
// or changes nothing.
TEST(IdentifierDefsTest, ChangingTheTypeConvertsTheTextAgain) {
    TQXExprIdentifierDefs defs;
    auto &v = defs.AddVariable("v", rtString);
    v.SetValue("12");
    v.SetResultType(rtInteger);
    EXPECT_EQ(Show(v.Result()), "I:12");
    v.SetResultType(rtFloat);
    EXPECT_EQ(Show(v.Result()), "F:12");
    // The type has to go back to string first, because "abc" could not be stored in a float
    // variable.
    v.SetResultType(rtString);
    v.SetValue("abc");
    EXPECT_THROW(v.SetResultType(rtInteger), EConvertError);
    // The S prefix matters as much as the text: after the failed conversion the old type has to be
    // kept together with the old value.
    EXPECT_EQ(Show(v.Result()), "S:abc"); // unchanged after the failed conversion
}

TEST(BuiltInManagerTest, RegistrationOrderAndCategories) {
    const TExprBuiltInManager &m = BuiltinIdentifiers();
    std::string names;
    // Each entry joins the name, the result letter and the parameter letters, so "copySSII" is
    // copy returning a string and taking a string and two integers. Adding, moving or retyping a
    // built-in changes this text, and the expected list has to follow.
    for (int k = 0; k < m.IdentifierCount(); ++k)
        names += m.Identifiers(k)->Name() + ResultTypeToChar(m.Identifiers(k)->ResultType()) +
                 m.Identifiers(k)->ParameterTypes() + " ";
    EXPECT_EQ(names,
              "piF cosFF sinFF arctanFF absFF sqrFF sqrtFF expFF lnFF logFF fracFF intFF roundIF "
              "truncIF lengthIS copySSII deleteSSII posISS lowercaseSS uppercaseSS "
              "stringreplaceSSSSBB comparetextISS dateD timeD nowD dayofweekID extractyearID "
              "extractmonthID extractdayID extracthourID extractminID extractsecID extractmsecID "
              "encodedateDIII encodetimeDIIII encodedatetimeDIIIIIII shortdaynameSI "
              "shortmonthnameSI longdaynameSI longmonthnameSI shlIII shrIII IFSSBSS IFFFBFF "
              "IFDDBDD IFIIBII inttostrSI strtointIS strtointdefISI floattostrSF strtofloatFS "
              "strtofloatdefFSF booltostrSB strtoboolBS strtobooldefBSB datetostrSD timetostrSD "
              "strtodateDS strtodatedefDSD strtotimeDS strtotimedefDSD strtodatetimeDS "
              "strtodatetimedefDSD formatfloatSSF formatdatetimeSSD countI sumFF avgFF minFF "
              "maxFF ");
    using enum TBuiltInCategory;
    // The samples cover the three kinds of definition: a variable (pi), functions called through a
    // callback, and max, which is built as a node of its own because an aggregate keeps state
    // between rows.
    const struct {
        const char *Name;
        TBuiltInCategory Category;
        TIdentifierType Kind;
    } samples[] = {
        {"pi", bcMath, TIdentifierType::itVariable},
        {"trunc", bcMath, TIdentifierType::itFunctionCallBack},
        {"comparetext", bcStrings, TIdentifierType::itFunctionCallBack},
        {"longmonthname", bcDateTime, TIdentifierType::itFunctionCallBack},
        {"shr", bcBoolean, TIdentifierType::itFunctionCallBack},
        {"IFD", bcBoolean, TIdentifierType::itFunctionCallBack},
        {"formatdatetime", bcConversion, TIdentifierType::itFunctionCallBack},
        {"max", bcAggregate, TIdentifierType::itFunctionNode},
    };
    for (const auto &s : samples) {
        SCOPED_TRACE(s.Name);
        const TQXBuiltInExprIdentifierDef *def = m.FindIdentifier(s.Name);
        // The pointer is used right below, so a missing name must stop the test here.
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->Category(), s.Category);
        EXPECT_EQ(def->IdentifierType(), s.Kind);
    }
}

} // namespace
} // namespace qx::exprtest
