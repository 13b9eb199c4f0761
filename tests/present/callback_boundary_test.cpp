// GLFW calls back through C frames: nothing may be thrown across them.
#include "core/Assert.h"
#include "core/EndRequest.h"
#include "present/WindowCallbacks.h"
#include "support/CaptureStdout.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <stdexcept>

TEST(CallbackBoundary, AnOrdinaryExceptionIsReportedAndTheProgramGoesOn)
{
    bool ranAfter = false;
    std::string output = captureStdout([&] {
        runAtCallbackBoundary("key action", [] { throw std::runtime_error("disk on fire"); });
        runAtCallbackBoundary("key action", [] { throw 42; });
        runAtCallbackBoundary("key action", [&] { ranAfter = true; });
    });
    EXPECT_EQ("Warning: The key action failed: disk on fire\n"
              "Warning: The key action failed.\n",
              output);
    EXPECT_TRUE(ranAfter);
    EXPECT_FALSE(endRequested());
}

// A failed check stays fatal, but by the one way out: the loop returns and
// main tears down with status 1. In a child, so this process's request stays clear.
TEST(CallbackBoundaryDeathTest, AFailedCheckAsksToEndWithStatusOne)
{
    EXPECT_EXIT(
        {
            runAtCallbackBoundary("key action", [] { throw RTAssertException(); });
            std::exit(endRequested() ? 10 + endStatus() : 0);
        },
        testing::ExitedWithCode(11), "");
}
