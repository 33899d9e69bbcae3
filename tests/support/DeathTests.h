#pragma once
#include <gtest/gtest.h>

namespace QuillTest {

// Death tests run their case in a fresh start of the test program ("threadsafe"), so that
// the threads and libraries of earlier cases are not inherited. Under an emulator the
// machine cannot start the program by itself, so there the case runs in a fork ("fast").
inline void UseFreshProcessDeathTests() {
#ifdef QB_UNDER_EMULATOR
    GTEST_FLAG_SET(death_test_style, "fast");
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
#endif
}

}  // namespace QuillTest
