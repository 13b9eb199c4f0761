/*
 * Copies the dist keys.ini and startup.ini from the source tree into a scratch working directory
 * and builds KeyBindings on a RecordingHandlers. Loading both files must print nothing and call no
 * handler. Performing every bound action text must then make exactly one handler call each, with
 * no output. The distinct action names among those calls must number 27.
 */
#include "input/KeyBindings.h"
#include "input/RecordingHandlers.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <set>

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// The keys.ini users get binds every action, each binding a valid action text,
// and the startup.ini users get changes nothing.
TEST(ShippedFiles, KeysBindEveryActionAndStartupRunsNothing)
{
    std::string keysFile = readWholeFile(std::string(VEXA_SOURCE_DIR) + "/dist/keys.ini");
    std::string startupFile = readWholeFile(std::string(VEXA_SOURCE_DIR) + "/dist/startup.ini");
    ASSERT_FALSE(keysFile.empty());
    ASSERT_FALSE(startupFile.empty());

    // KeyBindings is constructed only after both copies are written, because the test expects it
    // to load them from the working directory.
    ScopedWorkingDirectory workingDirectory;
    writeWholeFile("keys.ini", keysFile);
    writeWholeFile("startup.ini", startupFile);
    RecordingHandlers handlers;
    CaptureStdout();
    KeyBindings keyBindings(handlers);
    EXPECT_EQ("", GetCapturedStdout());
    EXPECT_TRUE(handlers.calls.empty());

    CaptureStdout();
    CaptureStderr();
    for (const auto& binding : keyBindings.allBindings())
        keyBindings.performAction(binding.second);
    EXPECT_EQ("", GetCapturedStdout());
    EXPECT_EQ("", GetCapturedStderr());
    EXPECT_EQ(keyBindings.allBindings().size(), handlers.calls.size());

    std::set<std::string> actions;
    for (const std::string& call : handlers.calls)
        actions.insert(call.substr(0, call.find('(')));
    EXPECT_EQ(27u, actions.size());
}
