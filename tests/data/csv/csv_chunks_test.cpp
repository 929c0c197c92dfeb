// Reading CSV text in chunks of whole records on worker threads: where records end, and that
// chunks split into the same records, rows and errors as the whole text, whatever the block
// size and the number of workers.
#include "data/csv/csvchunks.h"

#include "../../../fuzz/csv/csv_reader_input.h"

#include "core/exception.h"
#include "core/strutils.h"
#include "support/expect_throw_msg.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qx {
namespace {

TEST(CSVChunks, EndOfWholeRecords) {
    const struct {
        const char *Name;
        std::string Text;
        size_t End;
    } cases[] = {
        {"nothing", "", 0},
        {"no line break yet", "a,b", 0},
        {"LF", "a,b\nc", 4},
        {"CR LF", "a\r\nb\r\nc", 6},
        {"a CR at the end may be followed by its LF", "a\nb\r", 2},
        {"lone CR", "a\rb", 2},
        {"line break inside quotes", "\"x\ny\"\nz\n\"p\nq", 8},
        {"a closing quote at the end may be doubled", "a\n\"x\"", 2},
        {"doubled quotes", "\"x\"\"\n\"\"\"\n", 9},
        {"unterminated quote", "a\n\"x\ny\n", 2},
        {"quote inside an unquoted cell is text", "5\" disk\nb", 8},
        {"text after a closing quote runs to the line break", "\"x\"y\nz", 5},
        {"quoted cell after a delimiter", "a,\"b\nc\"\nd", 8},
        {"empty lines", "\n\r\n\r", 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(EndOfWholeRecords(c.Text, ','), c.End);
    }
    EXPECT_EQ(EndOfWholeRecords("a;\"b;\nc\";d\n", ';'), 11u);
}

// The reader's states, one byte at a time: where the last record ends.
size_t LastRecordEndByteByByte(const std::string &text, char delimiter) {
    size_t last = 0;
    bool cellStart = true, quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c != '"')
                continue;
            if (i + 1 == text.size())
                return last;
            quoted = text[i + 1] == '"';
            i += quoted;
        } else if (c == '"' && cellStart) {
            quoted = true;
        } else if (c == '\r' && i + 1 == text.size()) {
            return last;
        } else if (c == '\n' || c == '\r') {
            i += c == '\r' && text[i + 1] == '\n';
            last = i + 1;
        }
        cellStart = !quoted && (c == delimiter || c == '\n' || c == '\r');
    }
    return last;
}

// Every prefix of random texts made of the bytes that matter, some with long stretches
// without quotes.
TEST(CSVChunks, EndOfWholeRecordsAsByteByByte) {
    uint32_t seed = 12345;
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    const std::string dense = "a,;\"\"\r\n", sparse = "aaaaaaaaaaaaaaaa,,,,;\n\n\r\"";
    for (int round = 0; round < 600; ++round) {
        const std::string &bytes = round % 2 ? sparse : dense;
        std::string text(next() % 120, ' ');
        for (char &c : text)
            c = bytes[next() % bytes.size()];
        for (size_t size = 0; size <= text.size(); ++size)
            for (char delimiter : {',', ';'}) {
                const std::string prefix = text.substr(0, size);
                ASSERT_EQ(EndOfWholeRecords(prefix, delimiter),
                          LastRecordEndByteByByte(prefix, delimiter))
                    << '"' << prefix << "\" with " << delimiter;
            }
    }
}

// Records and errors as the fuzz harness writes them, read whole and in chunks.
using TEvents = std::vector<std::string>;

TEvents WholeText(const std::string &text) {
    return fuzz::WholeEvents(TBytes(text.begin(), text.end()), ',');
}

TEvents InChunks(const std::string &text, size_t blockSize, int workers) {
    return fuzz::ChunkedEvents(TBytes(text.begin(), text.end()), ',', blockSize, workers).Events;
}

TEST(CSVChunks, SplitAsTheWholeText) {
    std::string many;
    for (int i = 0; i < 300; ++i)
        many += IntToStr(i) + (i % 7 ? ",plain\n" : ",\"quoted\r\n,\"\"cell\"\"\"\r\n");
    const struct {
        const char *Name;
        std::string Text;
    } cases[] = {
        {"byte order mark and CR LF", "\xEF\xBB\xBFid,n\r\n1,2\r\n3,4"},
        {"empty lines first and between", "\n\r\n\ra,b\n\n\r\n1,2\n"},
        {"lone CRs", "a\rb\rc"},
        {"quoted line breaks and doubled quotes", "h\n\"one\r\ntwo\",\"\"\"\"\nx,\"y\"\"\nz\"\n"},
        {"quotes inside unquoted cells", "5\" disk,x\n7\",\"y\"\n"},
        {"text after a closing quote", "a\n\"x\"y,1\nb\n\"q\"\"r\"s\nc\n"},
        {"unterminated quote", "a\nb\n\"open\nnever closed\n"},
        {"many records", many},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const TEvents expected = WholeText(c.Text);
        for (size_t block : {4, 5, 7, 16, 1000})
            for (int workers : {0, 3}) {
                SCOPED_TRACE("block " + IntToStr(int64_t(block)) + ", workers " +
                             IntToStr(workers));
                EXPECT_EQ(InChunks(c.Text, block, workers), expected);
            }
    }
}

// Reads its text and then fails, as a file whose disk goes away.
class TFailingStream : public TMemoryStream {
public:
    TFailingStream(const std::string &text) : TMemoryStream(TBytes(text.begin(), text.end())) {}
    int64_t Read(void *buffer, int64_t count) override {
        const int64_t read = TMemoryStream::Read(buffer, count);
        if (read == 0)
            throw EReadError("disk gone");
        return read;
    }
};

// A read error and a work's error come after the results of the text before them; the
// unfinished record before the read error is dropped.
TEST(CSVChunks, ErrorsComeInTheirPlace) {
    for (int workers : {0, 2}) {
        SCOPED_TRACE(workers);
        TFailingStream stream("aa\nbb\ncc\nunfinished");
        TCSVChunkPipeline<std::string> pipeline(stream, ',', 4, workers,
                                                [](const TCSVChunk &chunk, std::string &text) {
                                                    if (chunk.Text() == "bb\n")
                                                        throw std::runtime_error("bad bb");
                                                    text = chunk.Text();
                                                });
        std::string text;
        ASSERT_TRUE(pipeline.Next(text));
        EXPECT_EQ(text, "aa\n");
        EXPECT_THROW_MSG(pipeline.Next(text), std::runtime_error, "bad bb");
        ASSERT_TRUE(pipeline.Next(text));
        EXPECT_EQ(text, "cc\n");
        EXPECT_THROW_MSG(pipeline.Next(text), EReadError, "disk gone");
        EXPECT_FALSE(pipeline.Next(text));
    }
}

} // namespace
} // namespace qx
