// LANDER_ASSERT(condition): a precondition or invariant of our own code,
// stated where it holds. With LANDER_ASSERTIONS set to 1 (every Debug build,
// which the tests also run under the sanitizers) a false condition prints
// the file, the line and the condition, and aborts. Otherwise (Release) the
// macro compiles to nothing and never evaluates the condition, so the
// optimised build's code and results are exactly those without it.
//
// Only for what our own code guarantees: whatever comes from outside (the
// host's floats and call order, a scenario, a record) is handled, never
// asserted.
#pragma once

#if defined(LANDER_ASSERTIONS) && LANDER_ASSERTIONS

#include <cstdio>
#include <cstdlib>

namespace lander_assert {

[[noreturn]] inline void Fail(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: assertion failed: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}

}  // namespace lander_assert

#define LANDER_ASSERT(condition) \
    ((condition) ? static_cast<void>(0) : ::lander_assert::Fail(#condition, __FILE__, __LINE__))

#else

// Unevaluated: no code, yet the names in the condition count as used.
#define LANDER_ASSERT(condition) static_cast<void>(sizeof(!(condition)))

#endif
