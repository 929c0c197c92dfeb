/*
 * Compares FastCast with dynamic_cast on objects of three types in mixed order. Two rounds bring
 * the same casts back after others have come between.
 */
#include "core/fastcast.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

// The virtual destructor makes the type polymorphic, which dynamic_cast needs to look up the real
// type.
struct TBase {
    virtual ~TBase() = default;
};
struct TOther {
    virtual ~TOther() = default;
    int Tag = 7;
};
struct TLeft : TBase {};
// The TOther part sits after the TBase part, so casting to it moves the pointer.
struct TBoth : TBase, TOther {};

TEST(FastCast, AgreesWithDynamicCastOnRepeatedMixedTypes) {
    TLeft left;
    TBoth both;
    TBase plain;
    TBase *objects[] = {&left, &both, &plain, &both, &left, &plain, &both};
    for (int round = 0; round < 2; ++round)
        for (TBase *p : objects) {
            EXPECT_EQ(FastCast<TOther>(p), dynamic_cast<TOther *>(p));
            EXPECT_EQ(FastCast<TLeft>(p), dynamic_cast<TLeft *>(p));
            const TBase *cp = p;
            EXPECT_EQ(FastCast<const TOther>(cp), dynamic_cast<const TOther *>(cp));
        }
    ASSERT_NE(FastCast<TOther>(static_cast<TBase *>(&both)), nullptr);
    // Compared as void pointers, because comparing typed pointers would convert one to the other's
    // type and hide the shift.
    EXPECT_NE(static_cast<void *>(FastCast<TOther>(static_cast<TBase *>(&both))),
              static_cast<void *>(&both));
    EXPECT_EQ(FastCast<TOther>(static_cast<TBase *>(&both))->Tag, 7);
    EXPECT_EQ(FastCast<TOther>(static_cast<TBase *>(nullptr)), nullptr);
}

} // namespace
} // namespace qx
