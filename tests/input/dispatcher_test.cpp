/*
 * Drives KeyBindings with RecordingHandlers. For each action text it checks which handler call, if
 * any, was recorded and what went to standard output. It also checks whether error.log and the
 * invalid-call message on standard error appeared. The other tests supply startup.ini or keys.ini
 * in a fresh working directory. startup.ini runs while KeyBindings is constructed, and key actions
 * run from onKey.
 */
#include "input/KeyBindings.h"
#include "input/RecordingHandlers.h"
#include "support/TestFiles.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

TEST(Dispatcher, ActionTextsRunTheirHandlerOrWarn)
{
    struct Case {
        const char* action;
        const char* call;    // "" when no handler may run
        const char* output;  // standard output
    };
    // setAA(x) records setAA(0) and setAA(1,2) records setAA(1). A non-numeric argument becomes 0
    // and extra arguments are dropped, as these cases expect.
    const Case cases[] = {
        {"exit", "exit", ""},
        {"toggleFullscreen", "toggleFullscreen", ""},
        {"toggleVSync", "toggleVSync", ""},
        {"toggleRGBRange", "toggleRGBRange", ""},
        {"captureScreenshot", "captureScreenshot", ""},
        {"setDisplayHz", "setDisplayHz", ""},
        {"resizeTo(720)", "resizeTo(720)", ""},
        {"switchAspect", "switchAspect", ""},
        {"toggleLocalContrast", "toggleLocalContrast", ""},
        {"adjustLocalContrast(0.1)", "adjustLocalContrast(0.1)", ""},
        {"toggleGammaCorrection", "toggleGammaCorrection", ""},
        {"adjustGamma(-0.05)", "adjustGamma(-0.05)", ""},
        {"changeScaling", "changeScaling", ""},
        {"setScaling(3)", "setScaling(3)", ""},
        {"changeAA", "changeAA", ""},
        {"setAA(4)", "setAA(4)", ""},
        {"adjustPredicate(0.05,-0.05)", "adjustPredicate(0.05,-0.05)", ""},
        {"toggleOneToNScaling(2)", "toggleOneToNScaling(2)", ""},
        {"toggleSound", "toggleSound", ""},
        {"toggleExpandStereo", "toggleExpandStereo", ""},
        {"toggleDTSDecoding", "toggleDTSDecoding", ""},
        {"toggleDDDecoding", "toggleDDDecoding", ""},
        {"adjustVolume(0.1)", "adjustVolume(0.1)", ""},
        {"adjustVolume(-0.1)", "adjustVolume(-0.1)", ""},
        {"boostAudioLevels(2)", "boostAudioLevels(2)", ""},
        {"testAA", "testAA", ""},
        {"toggleStatistics", "toggleStatistics", ""},
        {"toggleKeyList", "toggleKeyList", ""},
        {"showKeyListBriefly", "", "Warning: Unknown action: showKeyListBriefly\n"},
        // Range checks belong to the handlers; the dispatcher hands values on.
        {"setAA(5)", "setAA(5)", ""},
        {"setAA(-1)", "setAA(-1)", ""},
        {"setAA(x)", "setAA(0)", ""},
        {"setAA(1,2)", "setAA(1)", ""},
        {"resizeTo(0)", "resizeTo(0)", ""},
        // Bare actions match only the whole text, exactly.
        {"toggleVSync()", "", "Warning: Unknown action: toggleVSync()\n"},
        {"toggleSound(1)", "", "Warning: Unknown action: toggleSound(1)\n"},
        {"togglevsync", "", "Warning: Unknown action: togglevsync\n"},
        {"exit2", "", "Warning: Unknown action: exit2\n"},
        {"setAAx(1)", "", "Warning: Unknown action: setAAx(1)\n"},
        {"", "", "Warning: Unknown action: \n"},
        // Invalid calls: reported on standard error, not run, no warning.
        {"resizeTo", "", ""},
        {"setAA()", "", ""},
        {"adjustPredicate(0.1)", "", ""},
    };
    for (const Case& c : cases) {
        // A fresh directory per case, so an error.log from one invalid case cannot make a later
        // case look invalid.
        ScopedWorkingDirectory workingDirectory;
        RecordingHandlers handlers;
        KeyBindings keyBindings(handlers);
        CaptureStdout();
        CaptureStderr();
        keyBindings.performAction(c.action);
        std::string output = GetCapturedStdout();
        std::string errorOutput = GetCapturedStderr();
        std::vector<std::string> expectedCalls;
        // An empty call string means no handler may run, so the expected list stays empty.
        if (*c.call)
            expectedCalls.push_back(c.call);
        EXPECT_EQ(expectedCalls, handlers.calls) << c.action;
        EXPECT_EQ(c.output, output) << c.action;
        // A case counts as invalid when it has neither a call nor a warning. Only then must
        // error.log exist and standard error carry the message.
        bool invalidCall = !*c.call && !*c.output;
        EXPECT_EQ(invalidCall, fileExists("error.log")) << c.action;
        EXPECT_EQ(invalidCall, errorOutput.find("Invalid keybinding/autostart function call: ") != std::string::npos)
            << c.action;
    }
}

TEST(Dispatcher, InvalidCallIsNotRunAndLaterActionsStillRun)
{
    ScopedWorkingDirectory workingDirectory;
    // setAA() on the first line is invalid, yet changeAA after it still runs, both during
    // construction. Standard error is captured only to keep the message quiet.
    writeWholeFile("startup.ini", "setAA()\nchangeAA\n");
    RecordingHandlers handlers;
    CaptureStderr();
    KeyBindings keyBindings(handlers);
    GetCapturedStderr();
    EXPECT_EQ(std::vector<std::string>{"changeAA"}, handlers.calls);
    // The report ends with the empty argument text, its position and the whole call.
    EXPECT_NE(std::string::npos, readWholeFile("error.log").find("function call: ) (argument 1 of setAA())\n"));
}

TEST(Dispatcher, HeldKeyRunsItsActionOnceOnRelease)
{
    ScopedWorkingDirectory workingDirectory;
    // One key is bound by its letter, the other by a GLFW key name.
    writeWholeFile("keys.ini", "toggleVSync=V\ncaptureScreenshot=GLFW_KEY_SPACE\n");
    RecordingHandlers handlers;
    KeyBindings keyBindings(handlers);

    // Press and repeats run nothing; only the release runs the action.
    keyBindings.onKey(GLFW_KEY_V, GLFW_PRESS);
    for (int i = 0; i < 3; ++i)
        keyBindings.onKey(GLFW_KEY_V, GLFW_REPEAT);
    EXPECT_TRUE(handlers.calls.empty());
    keyBindings.onKey(GLFW_KEY_V, GLFW_RELEASE);
    EXPECT_EQ(std::vector<std::string>{"toggleVSync"}, handlers.calls);

    keyBindings.onKey(GLFW_KEY_SPACE, GLFW_PRESS);
    keyBindings.onKey(GLFW_KEY_SPACE, GLFW_RELEASE);
    EXPECT_EQ((std::vector<std::string>{"toggleVSync", "captureScreenshot"}), handlers.calls);

    // Unbound keys do nothing and say nothing.
    CaptureStdout();
    // Releases without a press. X has no binding, and GLFW_KEY_UNKNOWN must also be ignored
    // quietly.
    keyBindings.onKey(GLFW_KEY_X, GLFW_RELEASE);
    keyBindings.onKey(GLFW_KEY_UNKNOWN, GLFW_RELEASE);
    EXPECT_EQ("", GetCapturedStdout());
    // Still only the two earlier calls.
    EXPECT_EQ(2u, handlers.calls.size());
}
