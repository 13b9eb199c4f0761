// Vexa as a user runs it over a live source: a FIFO fed at the real frame rate
// by ffmpeg, whose writer stops for three seconds and starts again.
#include "support/PngFiles.h"
#include "support/PrivateXServer.h"
#include "support/TestFiles.h"
#include "support/VexaProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {
void sleepMilliseconds(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool waitForLogText(const std::string& text, int seconds)
{
    for (int i = 0; i < seconds * 10; ++i) {
        if (readWholeFile("vexa.log").find(text) != std::string::npos)
            return true;
        sleepMilliseconds(100);
    }
    return false;
}

std::vector<unsigned char> screenshot(const std::string& window, int* width, int* height)
{
    runCommand("import -window " + window + " shot.png");
    return readPNG("shot.png", width, height);
}

}  // namespace

TEST(MediaProgram, ShowsAFifoSourceAndOutlivesItsWriter)
{
    PrivateXServer xServer;
    ASSERT_TRUE(xServer.started());
    ScopedWorkingDirectory workingDirectory;
    std::string dist = distDirectory();
    linkProgramData();
    runCommand("cp '" + dist + "/keys.ini' '" + dist + "/startup.ini' . && mkdir captures && "
               "mkfifo source.fifo");

    // The expected picture: the same bars as RGB, converted by ffmpeg.
    const char* bars = "smptebars=size=720x576:rate=50";
    ASSERT_EQ(0, runCommand(std::string("ffmpeg -v error -nostdin -y -f lavfi -i ") + bars +
                            " -frames:v 1 -vf scale=in_color_matrix=bt601:in_range=tv:out_range=pc -pix_fmt rgb24"
                            " -f rawvideo expected.rgb"));
    std::string expected = readWholeFile("expected.rgb");
    ASSERT_EQ((size_t)720 * 576 * 3, expected.size());

    // Bars with a tone on the left for 6 s, 3 s of nothing, then blue for 4 s.
    std::string send = "ffmpeg -v error -nostdin -re -y -f lavfi -i ";
    std::string tone = " -f lavfi -i sine=frequency=440:sample_rate=48000 -filter_complex "
                       "'[1:a]pan=stereo|c0=c0|c1=0*c0[a]' -map 0:v -map '[a]' -pix_fmt uyvy422 -c:v rawvideo "
                       "-c:a pcm_s16le -f nut source.fifo";
    runCommand("(" + send + bars + " -t 6" + tone + "; sleep 3; " + send +
               "color=c=blue:size=720x576:rate=50 -t 4" + tone + ") >feeder.log 2>&1 &");
    VexaProcess vexa("env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=sound.raw '" + dist + "/vexa' -input=source.fifo",
                     "vexa.out");
    ASSERT_TRUE(vexa.started());
    std::string window = vexa.window();
    ASSERT_FALSE(window.empty()) << readWholeFile("vexa.out") << readWholeFile("error.log");
    ASSERT_TRUE(waitForLogText("Source frame rate: ", 20)) << readWholeFile("vexa.log");

    // The bars as the source has them: the centre of each of the seven top bars
    // (the picture's middle row is the window's at any aspect). A loaded
    // machine may not have drawn the first frame yet: a few looks.
    int width = 0, height = 0;
    std::vector<unsigned char> shown;
    auto largestBarDifference = [&]() {
        int largest = 0;
        for (int bar = 0; bar < 7; ++bar) {
            size_t at = ((size_t)(height / 2) * width + (size_t)((bar * 2 + 1) * width / 14)) * 3;
            for (int c = 0; c < 3; ++c)
                largest = std::max(largest, std::abs((int)shown[at + c] - (int)(unsigned char)expected[at + c]));
        }
        return largest;
    };
    int largest = 255;
    for (int look = 0; look < 10 && largest > 6; ++look) {
        if (look > 0)
            sleepMilliseconds(500);
        shown = screenshot(window, &width, &height);
        ASSERT_EQ(720, width);
        ASSERT_EQ(576, height);
        largest = largestBarDifference();
    }
    std::printf("largest difference to ffmpeg's RGB at the bars' centres: %d\n", largest);
    EXPECT_LE(largest, 6);

    // The writer stops: one warning, a message, the last picture stays (drawn
    // again with the message, after frames that went straight into the
    // window); then it is back with the blue picture.
    // (A loaded machine may see the writer's silence before its end.)
    EXPECT_TRUE(waitForLogText("Warning: Source lost: source.fifo (", 60)) << readWholeFile("vexa.log");
    sleepMilliseconds(500);
    shown = screenshot(window, &width, &height);
    if (readWholeFile("vexa.log").find("Source back") == std::string::npos) {
        int held = largestBarDifference();
        std::printf("held picture: largest difference at the bars' centres: %d\n", held);
        EXPECT_LE(held, 6) << "the held picture keeps the bars' colours";
    } else {
        std::printf("the source was back before the held picture was looked at\n");
    }
    EXPECT_TRUE(waitForLogText("Source back: source.fifo", 60)) << readWholeFile("vexa.log");
    sleepMilliseconds(1500);
    shown = screenshot(window, &width, &height);
    ASSERT_EQ((size_t)720 * 576 * 3, shown.size());
    size_t centre = ((size_t)288 * 720 + 360) * 3;
    EXPECT_GT(shown[centre + 2], 200) << "blue";
    EXPECT_LT(shown[centre + 0], 40);

    // The writer ends again; a termination request while Vexa waits for the
    // source ends it promptly.
    for (int i = 0; i < 600 && countOccurrences(readWholeFile("vexa.log"), "Warning: Source lost") < 2; ++i)
        sleepMilliseconds(100);
    sleepMilliseconds(1500);
    vexa.signal("TERM");
    ASSERT_TRUE(vexa.waitForEnd(10)) << "Vexa did not end on SIGTERM";
    EXPECT_EQ("0", vexa.status());
    std::string log = readWholeFile("vexa.log");
    // One line each time the source went, none for the reopening meanwhile.
    EXPECT_GE(countOccurrences(log, "Warning: Source lost"), 2) << log;
    EXPECT_LE(countOccurrences(log, "Warning: "), 4) << log;

    // The tone on the left, silence on the right (SDL's disk driver: 48 kHz,
    // six float channels, front left and right first).
    std::string sound = readWholeFile("sound.raw");
    std::vector<float> samples(sound.size() / 4);
    std::memcpy(samples.data(), sound.data(), samples.size() * 4);
    double left = 0, right = 0;
    for (size_t i = 0; i + 6 <= samples.size(); i += 6) {
        left += samples[i] * samples[i];
        right += samples[i + 1] * samples[i + 1];
    }
    std::printf("sound energy left %.1f, right %.4f\n", left, right);
    EXPECT_GT(left, 100.0);
    EXPECT_LT(right, left / 1000.0);
}

// Ending Vexa makes its input give up the read under way before the teardown
// stops the card; that read's failure is the end, not a lost source. Raw
// frames from a file make every read go to the file, so most ends fall in a
// read; three ends make one all but certain.
TEST(MediaProgram, EndingDuringAFileReadIsNotALostSource)
{
    PrivateXServer xServer;
    ASSERT_TRUE(xServer.started());
    ScopedWorkingDirectory workingDirectory;
    std::string dist = distDirectory();
    linkProgramData();
    runCommand("cp '" + dist + "/keys.ini' '" + dist + "/startup.ini' . && mkdir captures");
    ASSERT_EQ(0, runCommand("ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=1280x720:rate=60 -t 1 "
                            "-pix_fmt uyvy422 -c:v rawvideo raw.nut"));
    for (int end = 0; end < 3; ++end) {
        std::remove("vexa.log");
        VexaProcess vexa("env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null '" + dist + "/vexa' -input=raw.nut");
        ASSERT_TRUE(vexa.started());
        ASSERT_TRUE(waitForLogText("Source frame rate: ", 30)) << readWholeFile("vexa.log");
        vexa.signal("TERM");
        ASSERT_TRUE(vexa.waitForEnd(10)) << "Vexa did not end on SIGTERM";
        EXPECT_EQ("0", vexa.status());
        std::string log = readWholeFile("vexa.log");
        EXPECT_EQ(0, countOccurrences(log, "lost")) << log;
        EXPECT_NE(std::string::npos, log.find("Final Shutdown.")) << log;
    }
}
