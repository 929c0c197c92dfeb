// Deflate on worker threads gives, buffer for buffer and in order, the bytes of one thread.
#include "pdf/internal/compress.h"
#include "pdf/internal/deflatepool.h"

#include "support/expect_throw_msg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace qx {
namespace {

// Checks that a pool of deflate threads gives the same bytes as compressing each buffer alone. The
// expected bytes come from one direct DeflateBytes call. Buffers handed in with Submit come back
// through TakeOldest in the order of submission, while work handed in with SubmitWork is fetched
// by its ticket and stays out of that order. The last test checks how the QX_THREADS variable
// limits the thread count and puts the variable back afterwards.
std::string OneThread(const std::string &data) {
    TBytes out;
    DeflateBytes(data.data(), data.size(), out, -1, false);
    return std::string(out.begin(), out.end());
}

std::vector<std::string> Buffers() {
    // The list ends up with 62 buffers, two of them empty: the literal one and the one for i = 0.
    // Sizes grow to 50 * 59 = 2950 rows, so jobs take unequal time.
    std::vector<std::string> buffers{"", "x"};
    for (int i = 0; i < 60; ++i) {
        std::string text;
        for (int j = 0; j < 50 * i; ++j)
            text += "BT /F0 10 Tf " + std::to_string(i * j % 977) + " Td (row) Tj ET\r\n";
        buffers.push_back(text);
    }
    return buffers;
}

TEST(DeflatePoolTest, ResultsComeInOrderWithTheBytesOfOneThread) {
    const std::vector<std::string> buffers = Buffers();
    for (unsigned threads : {1u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        TDeflatePool pool(threads);
        size_t next = 0;
        // Taken while later buffers are still being handed in.
        for (size_t i = 0; i < buffers.size(); ++i) {
            pool.Submit(buffers[i]);
            // One take per three submissions: 62 buffers give 20 takes here and leave 42 for the
            // loop below.
            if (i % 3 == 2) {
                EXPECT_EQ(pool.TakeOldest(), OneThread(buffers[next++]));
            }
        }
        while (pool.Pending() > 0)
            EXPECT_EQ(pool.TakeOldest(), OneThread(buffers[next++]));
        EXPECT_EQ(next, buffers.size());
    }
}

TEST(DeflatePoolTest, OtherWorkIsTakenByItsTicketBesideTheBuffers) {
    TDeflatePool pool(3);
    pool.Submit("first");
    const TDeflateTicket failing = pool.SubmitWork(
        [](TLazyDeflater &) -> std::string { throw std::runtime_error("no program"); });
    const TDeflateTicket deflating = pool.SubmitWork(
        [](TLazyDeflater &deflater) { return std::string(deflater.Get().Deflate("second")); });
    pool.Submit("third");
    EXPECT_EQ(pool.Take(deflating), OneThread("second"));
    EXPECT_EQ(pool.TakeOldest(), OneThread("first"));
    // The exception thrown in the work is raised again by Take, and the buffers around it are
    // unaffected.
    EXPECT_THROW_MSG(pool.Take(failing), std::runtime_error, "no program");
    EXPECT_EQ(pool.TakeOldest(), OneThread("third"));
    EXPECT_EQ(pool.Pending(), 0u);
}

TEST(DeflatePoolTest, AnUnfinishedPoolStopsCleanly) {
    TDeflatePool pool(4);
    for (const std::string &buffer : Buffers())
        pool.Submit(buffer);
    EXPECT_EQ(pool.TakeOldest(), OneThread(""));
}

TEST(DeflatePoolTest, ThreadCountFollowsTheMachineAndTheCap) {
    const char *saved = std::getenv("QX_THREADS");
    // Copied, because setenv and unsetenv may invalidate the pointer from getenv.
    const std::string keep = saved ? saved : "";
    unsetenv("QX_THREADS");
    const unsigned machine = DeflateThreadCount();
    EXPECT_GE(machine, 1u);
    setenv("QX_THREADS", "1", 1);
    EXPECT_EQ(DeflateThreadCount(), 1u);
    setenv("QX_THREADS", "100000", 1);
    EXPECT_EQ(DeflateThreadCount(), machine);
    setenv("QX_THREADS", "none", 1);
    EXPECT_EQ(DeflateThreadCount(), machine);
    if (saved)
        setenv("QX_THREADS", keep.c_str(), 1);
    else
        unsetenv("QX_THREADS");
}

} // namespace
} // namespace qx
