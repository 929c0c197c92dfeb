// The dataset adapter over read-only tables: what a report run sees of damaged tables, and
// that its walk leaves every file as it was.
#include "data/reportdb/reportdatasetdata.h"

#include "core/base64.h"
#include "data/xbase/table.h"
#include "data/xbase_test_util.h"

#include <filesystem>
#include <map>

namespace qx {
namespace {

using test::DbfBuilder;
using test::ReadFileBytes;
using test::TScratchDir;
namespace fs = std::filesystem;

DbfBuilder NotesTable() {
    DbfBuilder b;
    b.Version = 0x83;
    b.Fields = {{"NAME", 'C', 6}, {"NOTES", 'M', 10}};
    b.AddRecord("first          1");
    b.AddRecord("second         2");
    b.HeaderCount = 7; // outdated, as a writing open would correct it
    b.Trailer.clear();
    return b;
}

std::map<std::string, TBytes> Snapshot(const TScratchDir &dir) {
    std::map<std::string, TBytes> files;
    for (const auto &entry : fs::directory_iterator(dir.Path()))
        files[entry.path().filename().string()] = ReadFileBytes(entry.path().string());
    return files;
}

struct TSource {
    TXBaseTable Table;
    TQXReportDatasetData Data{nullptr};
    explicit TSource(const std::string &path) {
        Table.SetTableName(path);
        Table.SetReadOnly(true);
        Data.SetName("people");
        Data.SetDataSet(&Table);
    }
};

TEST(ReportDatasetDataReadOnly, WalkLeavesTableAndMemoFileAsTheyWere) {
    TScratchDir dir;
    dir.Write("notes.dbt", test::DbaseIIIMemoFile({"one", "two"}));
    const std::string path = dir.Write("notes.dbf", NotesTable().Build());
    const auto before = Snapshot(dir);
    TSource s(path);
    std::string seen;
    for (int pass = 0; pass < 2; ++pass) {
        s.Data.Open();
        for (; !s.Data.Eof(); s.Data.Next())
            seen += s.Data.GetFieldValue("NAME").AsString() + "=" +
                    s.Data.GetFieldValue("NOTES").AsString() + ";";
        s.Data.Close();
    }
    const std::string once = "first=" + Base64Encode(test::ToBytes("one")) +
                             ";second=" + Base64Encode(test::ToBytes("two")) + ";";
    EXPECT_EQ(seen, once + once);
    EXPECT_EQ(Snapshot(dir), before);
}

// Errors a report run meets name the table file, or the source for a table without fields.
TEST(ReportDatasetDataReadOnly, DamagedTablesFailWithTheirOwnMessage) {
    const struct {
        const char *Name;
        size_t At;
        uint8_t Byte;
        const char *Message; // after "<file>: ", or the whole text when it starts with "people"
    } cases[] = {
        {"header length 0", 8, 0, "Invalid DBF file. The header length is 0."},
        {"record length 0", 10, 0, "Invalid DBF file. The record length is 0."},
        {"unknown version", 0, 0x07, "Invalid DBF file."},
        {"no fields", 32, 0x0D, "people: The dataset has no fields."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TScratchDir dir;
        TBytes bytes = NotesTable().Build();
        bytes[c.At] = c.Byte;
        const std::string path = dir.Write("notes.dbf", bytes);
        const auto before = Snapshot(dir);
        const std::string message = c.Message;
        const std::string expected =
            message.rfind("people", 0) == 0 ? message : path + ": " + message;
        TSource s(path);
        std::string error = "no error";
        try {
            s.Data.Open();
        } catch (const Exception &e) {
            error = e.what();
        }
        EXPECT_EQ(error, expected);
        EXPECT_FALSE(s.Data.IsOpened());
        EXPECT_EQ(Snapshot(dir), before);
    }
}

} // namespace
} // namespace qx
