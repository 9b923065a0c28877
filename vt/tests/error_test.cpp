/*
 * Builds errors from a Result and from plain integers, negative and positive, and checks that
 * code() gives the number back unchanged and that both the display and the debug text carry it.
 */
#include "vt/result.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

TEST(EngineError, HoldsTheResultCodeWithItsTexts) {
    struct Case {
        Error error;
        std::int32_t code;
        std::string display;
        std::string debug;
    } cases[] = {
        {Error(Result::INVALID_VALUE), -2, "libghostty-vt 返回 -2", "Error(-2)"},
        {Error(-7), -7, "libghostty-vt 返回 -7", "Error(-7)"},
        {Error(12), 12, "libghostty-vt 返回 12", "Error(12)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.code(), c.code);
        EXPECT_EQ(c.error.display(), c.display);
        EXPECT_EQ(c.error.debug(), c.debug);
    }
}

}  // namespace
}  // namespace vt
