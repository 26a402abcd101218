#pragma once
// Cases of what only root can do on this machine. Run by another user, such
// a case says so and is skipped: the machine does not allow it, which is no
// failure of the program.
#include <gtest/gtest.h>

#include <unistd.h>

namespace kavotest {

// Why a case that runs a component's firmware program needs root: the
// installer leaves the component's files execute-only (0100), as on the
// host, and the tests' programs are scripts, which only root can run
// without the right to read them.
inline const char* const kRunsAnExecuteOnlyScript =
    "a component's firmware program is a script the installer leaves execute-only (0100)";

} // namespace kavotest

// Skips the running test (from its body or its set-up) unless this process
// runs as root, naming why it needs root.
#define KAVO_SKIP_UNLESS_ROOT(why)                               \
    do {                                                         \
        if (::geteuid() != 0)                                    \
            GTEST_SKIP() << "needs root: " << (why);             \
    } while (0)
