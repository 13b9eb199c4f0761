// Every way to end Vexa goes the one way out: the loop returns and main tears
// down in order, with a screenshot still being written finished on the way.
#include "support/PngFiles.h"
#include "support/PrivateXServer.h"
#include "support/TestFiles.h"
#include "support/VexaProcess.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <gtest/gtest.h>

namespace {

void sleepMilliseconds(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::vector<std::string> capturedFiles()
{
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("captures", error))
        files.push_back(entry.path().string());
    return files;
}

enum class Ending { WINDOW_CLOSED, EXIT_KEY, TERMINATION_SIGNAL, SIGNAL_TO_PROGRAM_AND_GROUP };

struct EndingCase {
    const char* name;
    Ending ending;
};

void PrintTo(const EndingCase& endingCase, std::ostream* out)
{
    *out << endingCase.name;
}

class OrderlyEnd : public testing::TestWithParam<EndingCase> {};

TEST_P(OrderlyEnd, TearsDownInOrderFinishesTheScreenshotAndExitsWithZero)
{
    PrivateXServer xServer;
    ASSERT_TRUE(xServer.started());
    ScopedWorkingDirectory workingDirectory;
    std::string dist = distDirectory();
    linkProgramData();
    writeWholeFile("keys.ini", "captureScreenshot=S\nexit=GLFW_KEY_ESC\n");
    writeWholeFile("startup.ini", "");
    // No sound device on a test machine: SDL's silent driver stands in.
    VexaProcess vexa("SDL_AUDIODRIVER=dummy '" + dist + "/vexa'");
    ASSERT_TRUE(vexa.started());
    std::string window = vexa.window();
    ASSERT_FALSE(window.empty()) << "the window did not open";
    // Frames shown (a screenshot before the first frame is refused); a
    // loaded machine may take a while for it.
    sleepMilliseconds(2500);

    // The screenshot is asked for right before the end, so its file is
    // still being written when the end comes. The key and the end reach
    // Vexa by different roads, so the end waits until the key was taken
    // (captures/ is made then), except for the exit key, which follows the
    // screenshot key on the same road.
    if (GetParam().ending == Ending::EXIT_KEY) {
        runCommand("xdotool windowfocus --sync " + window + " key s Escape");
    } else {
        runCommand("xdotool windowfocus --sync " + window + " key s");
        for (int i = 0; i < 300 && !fileExists("captures"); ++i)
            sleepMilliseconds(10);
        if (GetParam().ending == Ending::WINDOW_CLOSED)
            sendDeleteWindow(window);
        else if (GetParam().ending == Ending::TERMINATION_SIGNAL)
            vexa.signal("TERM");
        else  // as `timeout` ends a program: one request, two signals at once
            runCommand("kill -TERM " + vexa.pid() + "; kill -TERM " + vexa.pid());
    }

    ASSERT_TRUE(vexa.waitForEnd(15)) << "Vexa did not end; its log:\n" << readWholeFile("vexa.log");
    EXPECT_EQ("0", vexa.status());

    std::vector<std::string> files = capturedFiles();
    ASSERT_EQ(1u, files.size()) << "the screenshot was not written";
    int width = 0, height = 0;
    EXPECT_FALSE(readPNG(files[0], &width, &height).empty()) << files[0];
    EXPECT_EQ(1280, width);
    EXPECT_EQ(720, height);

    // Card stopped, then sound closed, then main's last line.
    std::string log = readWholeFile("vexa.log");
    size_t cardStopped = log.find("Capture shutdown finished, OpenGL shutdown...\n");
    size_t audioClosed = log.find("Audio output closed.\n");
    size_t last = log.find("Final Shutdown.\n");
    ASSERT_NE(std::string::npos, cardStopped) << log;
    ASSERT_NE(std::string::npos, audioClosed) << log;
    ASSERT_NE(std::string::npos, last) << log;
    EXPECT_LT(cardStopped, audioClosed);
    EXPECT_LT(audioClosed, last);
    EXPECT_FALSE(fileExists("error.log")) << readWholeFile("error.log");
}

INSTANTIATE_TEST_SUITE_P(EveryWayToEnd, OrderlyEnd,
                         testing::Values(EndingCase{ "WindowClosed", Ending::WINDOW_CLOSED },
                                         EndingCase{ "ExitKey", Ending::EXIT_KEY },
                                         EndingCase{ "TerminationSignal", Ending::TERMINATION_SIGNAL },
                                         EndingCase{ "SignalToProgramAndGroup", Ending::SIGNAL_TO_PROGRAM_AND_GROUP }),
                         [](const testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

}  // namespace
