/*
 * Exercises the in-memory stream, the file stream and the path helpers through their public calls.
 * Each file test creates its own file in the test temp directory, lets that stream close at the
 * end of a scope, reopens the path in the mode under test, and removes the file last.
 */
#include "core/fileutils.h"
#include "core/stream.h"

#include "core/exception.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

using namespace qx;

namespace {
std::string TempPath(const char *name) {
    return ::testing::TempDir() + name;
}
} // namespace

TEST(Streams, MemoryStreamReadsWritesAndSeeks) {
    TMemoryStream s;
    s.WriteString("hello");
    EXPECT_EQ(s.Size(), 5);
    // Two bytes before the end of five is offset 3, so a four-byte read returns a short count of
    // 2. ReadBuffer accepts no short count and throws.
    s.Seek(-2, TSeekOrigin::soEnd);
    char buf[4] = {};
    EXPECT_EQ(s.Read(buf, 4), 2);
    EXPECT_EQ(std::string(buf, 2), "lo");
    EXPECT_THROW(s.ReadBuffer(buf, 1), EReadError);
    s.SetPosition(7);
    s.WriteString("!");
    EXPECT_EQ(s.Size(), 8); // writing past the end zero-fills the gap
    EXPECT_EQ(s.Bytes()[5], 0);
}

TEST(Streams, FileStreamCreateOpenAndErrors) {
    const std::string path = TempPath("qx_stream_test.bin");
    {
        TFileStream f(path, fmCreate);
        f.WriteString("abc");
    }
    TFileStream f(path, fmOpenRead | fmShareDenyNone);
    EXPECT_EQ(f.Size(), 3);
    EXPECT_EQ(f.ReadAll(), (TBytes{'a', 'b', 'c'}));
    // The parent directory does not exist, so opening and creating both fail, each with its own
    // exception type.
    EXPECT_THROW(TFileStream(TempPath("missing/none.bin"), fmOpenRead), EFOpenError);
    EXPECT_THROW(TFileStream(TempPath("missing/none.bin"), fmCreate), EFCreateError);
    std::remove(path.c_str());
}

TEST(Streams, ExclusiveShareModeRefusesAnotherProcess) {
    const std::string path = TempPath("qx_stream_lock.bin");
    { TFileStream f(path, fmCreate); }
    TFileStream holder(path, fmOpenReadWrite | fmShareExclusive);
    const pid_t child = fork();
    if (child == 0) {
        int code = 0;
        try {
            TFileStream second(path, fmOpenRead | fmShareDenyWrite);
        } catch (const EFOpenError &) {
            code = 3;
        }
        // _exit skips the exit handlers and stdio buffers copied from the parent, which could
        // otherwise print test output twice.
        _exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 3);
    std::remove(path.c_str());
}

TEST(Paths, NameParts) {
    EXPECT_EQ(ExtractFilePath("data/master.dbf"), "data/");
    EXPECT_EQ(ExtractFileName("data/master.dbf"), "master.dbf");
    EXPECT_EQ(ExtractFileExt("a.b/c.DBF"), ".DBF");
    EXPECT_EQ(ChangeFileExt("data/master.dbf", ".dbt"), "data/master.dbt");
    EXPECT_EQ(NormalizePathDelimiters("data\\master.dbf"), "data/master.dbf");
    EXPECT_EQ(IncludeTrailingPathDelimiter("fonts"), "fonts/");
    EXPECT_EQ(ApplicationTitle(), "test_core");
}
