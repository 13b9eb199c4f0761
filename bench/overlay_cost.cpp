// What the statistics overlay and the key list add to a frame: a 720p and a
// 1080p picture drawn into the window with and without each, in alternating
// rounds (the machine's load moves; the medians are compared), and what one
// refresh of the statistics' figures costs on the CPU (twice a second).
//
//   overlay_cost [dist directory] [seconds per round]
//
// Needs an X display. Each frame is timed between two glFinish calls, so the
// figures hold the GPU's work too.

#include "BenchSupport.h"
#include "gl/FullScreenQuad.h"
#include "gl/GLRenderTexture.h"
#include "present/FrameStats.h"
#include "present/KeyListOverlay.h"
#include "present/StatisticsOverlay.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

static double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A key list as long as the shipped keys file's.
static OverlayPanel::Rows keyRows()
{
    OverlayPanel::Rows rows;
    for (int i = 0; i < 48; ++i)
        rows.push_back({ "PAGEDOWN", "adjustLocalContrast(-0.1)", "limited range" });
    return rows;
}

int main(int argc, char** argv)
{
    changeToDistDirectory(argc, argv);
    double secondsPerRound = argc > 2 ? std::atof(argv[2]) : 0.3;
    const int ROUNDS = 15;

    GLFWwindow* window = openBenchWindow("overlay_cost");
    if (!window)
        return 1;
    std::printf("%d alternating rounds of %.1f s; medians of ms/frame\n\n", ROUNDS, secondsPerRound);

    // Figures for the statistics to show: a few hundred frames through the
    // frame statistics, and their sound left out.
    std::unique_ptr<FrameStats> frameStats(new FrameStats(""));
    for (uint64_t number = 1; number <= 600; ++number) {
        frameStats->callbackEntered();
        frameStats->frameArriving(number);
        frameStats->frameCopied(number);
        frameStats->uploadStarted(number);
        frameStats->swapReturned();
    }

    StatisticsOverlay statistics(*frameStats);
    statistics.setSource("Vexa Software Capture Card, 1080p 59.94Hz");
    statistics.toggle();
    KeyListOverlay keyList;
    keyList.setDescription(keyRows);
    keyList.toggle();

    std::printf("%-6s %-12s %10s %10s %10s\n", "frame", "overlay", "ms/frame", "added ms", "frames");
    const int sizes[2][2] = { { 1280, 720 }, { 1920, 1080 } };
    for (const auto& size : sizes) {
        int width = size[0], height = size[1];
        glViewport(0, 0, width, height);
        GLRenderTexture picture(width, height, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
        auto drawPicture = [&] {
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, picture.texture());
            drawFullScreenQuad();
        };
        struct Variant {
            const char* name;
            std::function<void()> draw;
        };
        const Variant variants[] = {
            { "none", drawPicture },
            { "statistics", [&] { drawPicture(); statistics.draw(width, height); } },
            { "key list", [&] { drawPicture(); keyList.draw(width, height); } },
        };
        std::vector<double> times[3];
        int frameCounts[3] = {};
        for (int round = 0; round < ROUNDS; ++round) {
            for (int v = 0; v < 3; ++v) {
                int frames = 0;
                times[v].push_back(millisecondsPerFrame(variants[v].draw, secondsPerRound, 3, &frames));
                frameCounts[v] += frames;
            }
        }
        double base = median(times[0]);
        for (int v = 0; v < 3; ++v) {
            double ms = median(times[v]);
            std::printf("%-6s %-12s %10.3f %10.3f %10d\n", height == 720 ? "720p" : "1080p", variants[v].name, ms,
                        ms - base, frameCounts[v]);
            std::fflush(stdout);
        }
    }

    // The figures are read again twice a second; per frame at 60 frames a
    // second that is a thirtieth of one refresh.
    const int REFRESHES = 2000;
    Timer timer;
    for (int i = 0; i < REFRESHES; ++i)
        statistics.refresh();
    double refreshMs = timer.elapsedMicroseconds() / 1000.0 / REFRESHES;
    std::printf("\nstatistics refresh: %.4f ms each, %.5f ms a frame at 60 frames/s\n", refreshMs, refreshMs / 30.0);

    statistics.release();
    keyList.release();
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
