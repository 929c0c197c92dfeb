// The mapped read path can be switched off per process (QX_NO_MMAP=1) or per build (QX_MMAP);
// either way reads give the same bytes, and only the mapped path touches the SIGBUS handler.
#include "data/xbase/internal/mappedwindow.h"
#include "data/xbase/pagedfile.h"

#include "core/strutils.h"
#include "xbase_test_util.h"

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <string>

namespace qx {
namespace {

using test::TScratchDir;

constexpr int cRecordSize = 61;

// Sets (or, given nullptr, clears) QX_NO_MMAP for the scope.
class NoMmapSetting {
public:
    explicit NoMmapSetting(const char *value) {
        if (value)
            ::setenv("QX_NO_MMAP", value, 1);
        else
            ::unsetenv("QX_NO_MMAP");
    }
    ~NoMmapSetting() { ::unsetenv("QX_NO_MMAP"); }
};

TBytes Content() {
    TBytes bytes(100 + 3000 * cRecordSize + 17);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7 + i / 251);
    return bytes;
}

struct TReadBack {
    TBytes Bytes; // a forward walk of every record, then a few records read out of order
    int64_t MappedReads = 0;
};

TReadBack ReadBack(const std::string &path, TPagedFileMode mode) {
    TPagedFile file;
    file.SetFileName(path);
    file.SetMode(mode);
    file.SetHeaderSize(100);
    file.SetRecordSize(cRecordSize);
    file.Open();
    TReadBack result;
    TBytes record(cRecordSize);
    auto read = [&](int64_t index) {
        const int64_t got = file.ReadRecord(index, record.data());
        result.Bytes.insert(result.Bytes.end(), record.begin(), record.begin() + got);
    };
    file.ReadHeader();
    result.Bytes = file.Header();
    for (int64_t i = 0; i <= file.PageCount(); ++i)
        read(i);
    for (int64_t i : {2000, 5, 2999, 0, 1500, 1501})
        read(i);
    result.MappedReads = file.MappedReads();
    return result;
}

TEST(XBaseMmapSwitch, NoMmapReadsTheFileAndGivesTheSameBytes) {
    TScratchDir dir;
    const TBytes content = Content();
    const std::string path = dir.Write("t.dbf", content);
    const struct {
        const char *Setting;
        bool Mapped;
    } cases[] = {
        {nullptr, TMappedWindow::Available()},
        {"0", TMappedWindow::Available()},
        {"", TMappedWindow::Available()},
        {"1", false},
    };
    for (TPagedFileMode mode : {TPagedFileMode::pfReadOnly, TPagedFileMode::pfReadWriteOpen}) {
        const TReadBack plain = [&] {
            NoMmapSetting off("1");
            return ReadBack(path, mode);
        }();
        ASSERT_EQ(plain.Bytes.size(), content.size() + 6 * cRecordSize);
        EXPECT_TRUE(std::equal(content.begin(), content.end(), plain.Bytes.begin()));
        for (const auto &c : cases) {
            SCOPED_TRACE(c.Setting ? Format("QX_NO_MMAP=\"%s\"", c.Setting) : "unset");
            NoMmapSetting setting(c.Setting);
            const TReadBack got = ReadBack(path, mode);
            EXPECT_EQ(got.MappedReads > 0, c.Mapped);
            EXPECT_TRUE(got.Bytes == plain.Bytes);
        }
    }
}

// A fresh process (threadsafe style re-runs the binary): the handler is put in place by the
// first mapped read, not before, and never with the mapped path switched off.
TEST(XBaseMmapSwitchDeathTest, BusErrorHandlerIsInstalledOnlyByTheMappedPath) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto busHandler = [] {
        struct sigaction current {};
        ::sigaction(SIGBUS, nullptr, &current);
        return reinterpret_cast<void *>(current.sa_sigaction);
    };
    // The child exits without unwinding: its scratch folder goes before it exits.
    EXPECT_EXIT(
        {
            bool passed = false;
            {
                TScratchDir dir;
                const std::string path = dir.Write("t.dbf", Content());
                void *const before = busHandler();
                {
                    NoMmapSetting off("1");
                    ReadBack(path, TPagedFileMode::pfReadOnly);
                }
                const bool keptWithoutMapping = busHandler() == before;
                const bool mapped = ReadBack(path, TPagedFileMode::pfReadOnly).MappedReads > 0;
                const bool installedByMapping = busHandler() != before;
                passed = keptWithoutMapping && mapped == installedByMapping;
            }
            std::exit(passed ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace qx
