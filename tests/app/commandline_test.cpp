/*
 * Checks the command-line parser and the program's entry function inside the test process, without
 * starting the executable. Arguments are passed as a vector whose first element is the program's
 * name, as in argv. ParseCommandLine either returns the filled options or throws EArgumentError;
 * RunCommandLineProgram turns such an error into a line on the error stream and exit status 2.
 */
#include "app/commandline.h"

#include "core/exception.h"
#include "support/expect_throw_msg.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace qx;

// Tables stays empty when no --table is given, so the parser itself does not fill in the default
// tables. The default font folder is replaced by the first --fonts, not kept beside it: f1 and f2
// give exactly those two.
TEST(CommandLine, DefaultsAndRepeatedOptions) {
    const TCommandLine none = ParseCommandLine({"qxreport-cli"});
    EXPECT_EQ(none.Options.DesignFile, "data/test.json");
    EXPECT_TRUE(none.Options.Tables.empty());
    EXPECT_EQ(none.Options.FontDirs, std::vector<std::string>{"fonts"});
    EXPECT_TRUE(none.Options.OutputFile.empty());

    const TCommandLine cl =
        ParseCommandLine({"qxreport-cli", "--design", "d.json", "--table", "m=a.dbf", "--table",
                          "d=b.dbf", "--fonts", "f1", "--fonts", "f2", "--output", "o.pdf",
                          "--pdf-option", "poSubsetFont", "--dump-prepared", "p.json"});
    EXPECT_EQ(cl.Options.DesignFile, "d.json");
    ASSERT_EQ(cl.Options.Tables.size(), 2u);
    EXPECT_EQ(cl.Options.Tables[1], (std::pair<std::string, std::string>{"d", "b.dbf"}));
    EXPECT_EQ(cl.Options.FontDirs, (std::vector<std::string>{"f1", "f2"}));
    EXPECT_EQ(cl.Options.OutputFile, "o.pdf");
    EXPECT_EQ(cl.Options.PdfOptions, std::vector<std::string>{"poSubsetFont"});
    EXPECT_EQ(cl.Options.DumpPreparedFile, "p.json");
    EXPECT_FALSE(cl.Trace || cl.Quiet);
    const TCommandLine flags = ParseCommandLine({"qxreport-cli", "--trace", "--quiet"});
    EXPECT_TRUE(flags.Trace && flags.Quiet);
}

// Only the first equals sign separates name from value, so A=1=2 becomes A with 1=2, and B= is a
// valid empty value. Filters and queries need this because their text may contain the sign.
TEST(CommandLine, SourceOptionsKeepTheirOrderAndSplitAtTheFirstEquals) {
    using TPairs = std::vector<std::pair<std::string, std::string>>;
    const TCommandLine cl = ParseCommandLine(
        {"qxreport-cli", "--table", "m=a.dbf", "--database", "host=db password=x=y", "--sql",
         "q1=SELECT 1 WHERE a = b", "--sql", "q2=@q2.sql", "--index", "m=NAME", "--filter",
         "m=CREDIT >= 100", "--param", "A=1=2", "--param", "B="});
    // A database string is not a pair and has to arrive whole, equals signs included.
    EXPECT_EQ(cl.Options.Database, "host=db password=x=y");
    EXPECT_EQ(cl.Options.Queries, (TPairs{{"q1", "SELECT 1 WHERE a = b"}, {"q2", "@q2.sql"}}));
    EXPECT_EQ(cl.Options.Indexes, (TPairs{{"m", "NAME"}}));
    EXPECT_EQ(cl.Options.Filters, (TPairs{{"m", "CREDIT >= 100"}}));
    EXPECT_EQ(cl.Options.Params, (TPairs{{"A", "1=2"}, {"B", ""}}));
    // Without source options the default tables are the dBase sources.
    EXPECT_NO_THROW(ParseCommandLine({"x", "--index", "detail=ITEM", "--filter", "master=X"}));
}

TEST(CommandLine, BadArgumentsAreNamed) {
    EXPECT_THROW_MSG(ParseCommandLine({"x", "--bogus"}), EArgumentError,
                     "Unknown argument \"--bogus\" (see --help)");
    EXPECT_THROW_MSG(ParseCommandLine({"x", "--design"}), EArgumentError,
                     "Option --design needs a value");
    EXPECT_THROW_MSG(ParseCommandLine({"x", "--table", "nofile"}), EArgumentError,
                     "Option --table needs NAME=FILE, got \"nofile\"");
    // One letter more than the valid poSubsetFont, which shows that option names are checked
    // during parsing and must match in full.
    EXPECT_THROW_MSG(ParseCommandLine({"x", "--pdf-option", "poSubsetFonts"}), EArgumentError,
                     "Unknown PDF option \"poSubsetFonts\" (see --help)");
}

// The words searched for include value forms such as sqlite:PATH and @FILE, so a new option or
// form should be added to both the help text and this list.
TEST(CommandLine, HelpDocumentsEveryOptionAndExitsCleanly) {
    std::ostringstream out, err;
    EXPECT_EQ(RunCommandLineProgram({"qxreport-cli", "--help"}, out, err), 0);
    for (const char *option :
         {"--design",        "--table",     "--fonts",       "--output",    "--pdf-option",
          "--dump-prepared", "--trace",     "--quiet",       "--help",      "--version",
          "poSubsetFont",    "Exit status", "--database",    "sqlite:PATH", "postgresql://",
          "--sql",           "@FILE",       ":SOURCE.FIELD", "--index",     "--filter",
          "--param",         ".csv"})
        EXPECT_NE(out.str().find(option), std::string::npos) << option;
    // Fresh streams keep the help output out of the exact comparison of the error text below.
    std::ostringstream out2, err2;
    EXPECT_EQ(RunCommandLineProgram({"qxreport-cli", "--nope"}, out2, err2), 2);
    EXPECT_EQ(err2.str(), "qxreport-cli: Unknown argument \"--nope\" (see --help)\n");
}
