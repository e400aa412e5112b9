// The assertion macro in both of its forms: a Debug build (the debug preset,
// with the sanitizers) stops at a false condition and says where; a Release
// build leaves the condition unevaluated, so it costs nothing and changes
// nothing.
#include "lander_assert.h"

#include <gtest/gtest.h>

namespace {

int evaluations = 0;

bool CountedFalse() {
    ++evaluations;
    return false;
}

constexpr int FAILING_LINE = __LINE__ + 1;
void FailAnAssertion() { LANDER_ASSERT(2 + 2 == 5); }

TEST(LanderAssertDeathTest, FalseConditionAbortsNamingFileLineAndCondition) {
    if (!LANDER_ASSERTIONS) GTEST_SKIP() << "assertions are compiled out in this build type";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(FailAnAssertion(), "lander_assert_test\\.cpp:" + std::to_string(FAILING_LINE) +
                                        ": assertion failed: 2 \\+ 2 == 5");
}

TEST(LanderAssertTest, TrueConditionIsEvaluatedOnceWhenOnAndNeverWhenOff) {
    evaluations = 0;
    LANDER_ASSERT(!CountedFalse());
    EXPECT_EQ(evaluations, LANDER_ASSERTIONS ? 1 : 0);
}

TEST(LanderAssertTest, OffFormNeverEvaluatesEvenAFalseCondition) {
    if (LANDER_ASSERTIONS) GTEST_SKIP() << "assertions are on in this build type";
    evaluations = 0;
    LANDER_ASSERT(CountedFalse());
    EXPECT_EQ(evaluations, 0);
}

}  // namespace
