/*
 * Starts the built program on a private X server, closes its window with a delete-window message,
 * and checks that the program exits with status 0. Its log must then show capture shutdown, OpenGL
 * shutdown and main's final shutdown, in that order.
 */
#include "support/PrivateXServer.h"
#include "support/TestFiles.h"
#include "support/VexaProcess.h"

#include <chrono>
#include <thread>
#include <gtest/gtest.h>

TEST(WindowClose, ShutsDownInOrderAndExitsWithStatusZero)
{
    PrivateXServer xServer;
    ASSERT_TRUE(xServer.started());
    ScopedWorkingDirectory workingDirectory;
    std::string dist = distDirectory();
    linkProgramData();
    // Copies the program's key and start-up settings into the working directory.
    runCommand("cp '" + dist + "/keys.ini' '" + dist + "/startup.ini' .");
    // No sound device on a test machine: SDL's silent driver stands in.
    VexaProcess vexa("SDL_AUDIODRIVER=dummy '" + dist + "/vexa'");
    ASSERT_TRUE(vexa.started());
    std::string window = vexa.window();
    ASSERT_FALSE(window.empty()) << "the window did not open";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // some frames shown
    sendDeleteWindow(window);

    ASSERT_TRUE(vexa.waitForEnd(10)) << "Vexa did not end; its log:\n" << readWholeFile("vexa.log");
    EXPECT_EQ("0", vexa.status());

    std::string log = readWholeFile("vexa.log");
    size_t first = log.find("Starting capture threads shutdown...\n");
    size_t second = log.find("Capture shutdown finished, OpenGL shutdown...\n");
    size_t third = log.find("OpenGL shutdown finished...\n");
    // find returns npos, the largest size_t, for a message that is absent. EXPECT_LT therefore
    // passes when a later message is missing, which is why the last message of each chain is also
    // checked against npos.
    ASSERT_NE(std::string::npos, first) << log;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_NE(std::string::npos, third);
    // Then main's own teardown, as on every end.
    size_t last = log.find("Final Shutdown.\n");
    EXPECT_NE(std::string::npos, last) << log;
    EXPECT_LT(third, last);
}
