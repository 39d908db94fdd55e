// Tests that need something outside the process (a display, a built tool) skip without it on a
// developer's machine, but fail under CI=true: CI must never pass by skipping.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

inline bool RunningInCi() {
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

#define QZ_SKIP_UNLESS(condition, why)                  \
    do {                                                \
        if (!(condition)) {                             \
            if (RunningInCi()) FAIL() << why;           \
            GTEST_SKIP() << why << " (fails under CI)"; \
        }                                               \
    } while (0)
