/*
 * Checks integer reads at an offset, a cursor that moves over the same bytes, stores into a raw
 * buffer and a writer that grows, in little and big endian. The reads share one nine-byte array
 * with a different value at each position, so an expected number shows which bytes were taken and
 * in what order. The cursor's results are compared with the offset reads, so those have to hold
 * first.
 */
#include "core/bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace qx {
namespace {

const std::vector<uint8_t> cBytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x89};

// With nine bytes a read of n bytes fits up to offset 9 - n: 64 bits at 1, 32 bits at 5, 16 bits
// at 7. Past that the result is 0, not a partial value.
TEST(BytesAt, ReadBothByteOrdersAndGiveZeroWhenAnyByteIsOutside) {
    const struct {
        size_t At;
        uint64_t U8, U16LE, U16BE, U32LE, U32BE, U64LE, U64BE;
    } cases[] = {
        {0, 0x01, 0x0201, 0x0102, 0x04030201, 0x01020304, 0x0807060504030201, 0x0102030405060708},
        {1, 0x02, 0x0302, 0x0203, 0x05040302, 0x02030405, 0x8908070605040302, 0x0203040506070889},
        {5, 0x06, 0x0706, 0x0607, 0x89080706, 0x06070889, 0, 0}, // the last whole 32-bit value
        {6, 0x07, 0x0807, 0x0708, 0, 0, 0, 0},
        {8, 0x89, 0, 0, 0, 0, 0, 0},
        {9, 0, 0, 0, 0, 0, 0, 0},
        {SIZE_MAX - 1, 0, 0, 0, 0, 0, 0, 0}, // no wrap-around of at + size
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.At);
        EXPECT_EQ(U8At(cBytes, c.At), c.U8);
        EXPECT_EQ(U16LEAt(cBytes, c.At), c.U16LE);
        EXPECT_EQ(U16BEAt(cBytes, c.At), c.U16BE);
        EXPECT_EQ(U32LEAt(cBytes, c.At), c.U32LE);
        EXPECT_EQ(U32BEAt(cBytes, c.At), c.U32BE);
        EXPECT_EQ(U64LEAt(cBytes, c.At), c.U64LE);
        EXPECT_EQ(U64BEAt(cBytes, c.At), c.U64BE);
    }
    EXPECT_EQ(U32LEAt({}, 0), 0u);
}

TEST(BytesAt, CursorReadsAgreeWithReadsAtAnOffset) {
    ByteCursor c(cBytes);
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    int32_t i32 = 0;
    // The calls run left to right: 2 and 4 bytes are taken, so 3 remain and the second 32-bit read
    // must fail.
    ASSERT_TRUE(c.ReadU16BE(u16) && c.ReadU32LE(u32) && c.ReadI32LE(i32) == false);
    EXPECT_EQ(u16, U16BEAt(cBytes, 0));
    EXPECT_EQ(u32, U32LEAt(cBytes, 2));
    EXPECT_EQ(c.Offset(), 6u); // a failed read leaves the cursor where it was
    ASSERT_TRUE(c.ReadU16LE(u16));
    EXPECT_EQ(u16, 0x0807);
}

TEST(BytesStore, StoresBothByteOrders) {
    uint8_t le[4] = {}, be[4] = {};
    StoreU32LE(le, 0x89ABCDEF);
    StoreU32BE(be, 0x89ABCDEF);
    EXPECT_EQ(std::vector<uint8_t>(le, le + 4), (std::vector<uint8_t>{0xEF, 0xCD, 0xAB, 0x89}));
    EXPECT_EQ(std::vector<uint8_t>(be, be + 4), (std::vector<uint8_t>{0x89, 0xAB, 0xCD, 0xEF}));
}

TEST(ByteWriter, AppendsBigEndianPadsAndPatches) {
    ByteWriter w;
    w.U8(0xAA);
    w.U16BE(0x0102);
    w.I16BE(-2);
    w.PadTo(4); // 5 bytes so far
    w.U32BE(0x03040506);
    w.I64BE(-0x0102030405060708);
    w.Bytes("ab", 2);
    w.Zeros(1);
    // The 8 padded bytes grew by 4, 8, 2 and 1 to 23, so one zero is added.
    w.PadTo(4); // 23 bytes so far
    // Offset 8 is where U32BE wrote 03 04 05 06. Patches overwrite bytes already written and leave
    // the size at 24.
    w.PatchU32BE(8, 0xDEADBEEF);
    w.PatchBytes(1, "xy", 2);
    EXPECT_EQ(w.Size(), 24u);
    const std::vector<uint8_t> expected = {0xAA, 'x',  'y',  0xFF, 0xFE, 0,    0,    0,
                                           0xDE, 0xAD, 0xBE, 0xEF, 0xFE, 0xFD, 0xFC, 0xFB,
                                           0xFA, 0xF9, 0xF8, 0xF8, 'a',  'b',  0,    0};
    EXPECT_EQ(w.Take(), expected);
}

} // namespace
} // namespace qx
