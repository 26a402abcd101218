#pragma once
// What a piece of code prints on the console, for tests of user messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace kavotest {

// Standard output while `action` runs. An exception ends the capture first,
// so that the test's own report is not swallowed with it.
inline std::string printed(const std::function<void()>& action)
{
    testing::internal::CaptureStdout();
    try {
        action();
    } catch (...) {
        std::fflush(stdout);
        testing::internal::GetCapturedStdout();
        throw;
    }
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

} // namespace kavotest
