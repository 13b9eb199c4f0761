// Time per frame of each scaling mode, for 720p and 1080p frames drawn into a
// 1920 x 1080 output rectangle, and as a ratio to bilinear (mode 0).
//
//   scaling_cost [dist directory] [seconds per mode]
//
// Needs an X display. Each mode is timed over whole frames between two
// glFinish calls, after a few frames that let the driver build its code.

#include "BenchSupport.h"
#include "core/Timer.h"
#include "gl/GLFragmentProgram.h"
#include "gl/GLRenderTexture.h"
#include "quality/ScalingManager.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// A frame with detail everywhere, so no mode gets an easy picture.
static void fillFrame(GLRenderTexture& frame)
{
    int width = frame.width(), height = frame.height();
    std::vector<unsigned char> pixels((size_t)width * height * 4);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            unsigned char* p = &pixels[((size_t)y * width + x) * 4];
            p[0] = (unsigned char)(x * 7 + y);
            p[1] = (unsigned char)((x / 8 + y / 8) % 2 ? 230 : 20);
            p[2] = (unsigned char)(x ^ y);
            p[3] = 255;
        }
    }
    glBindTexture(GL_TEXTURE_2D, frame.texture());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
}

int main(int argc, char** argv)
{
    changeToDistDirectory(argc, argv);
    double secondsPerMode = argc > 2 ? std::atof(argv[2]) : 2.0;

    GLFWwindow* window = openBenchWindow("scaling_cost");
    if (!window)
        return 1;
    std::printf("Output rectangle 1920 x 1080; %.1f s per mode\n\n", secondsPerMode);
    std::printf("%-6s %-18s %10s %8s %8s\n", "frame", "mode", "ms/frame", "frames", "ratio");

    const int sizes[2][2] = { { 1280, 720 }, { 1920, 1080 } };
    for (const auto& size : sizes) {
        std::string prelude = makeFramePrelude(size[0], size[1]);
        Timer buildTimer;
        ScalingManager manager(size[0], size[1], prelude);
        double buildMs = buildTimer.elapsedMicroseconds() / 1000.0;
        GLRenderTexture frame(size[0], size[1], GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
        fillFrame(frame);
        glViewport(0, 0, 1920, 1080);

        double baseline = 0;
        for (int mode = 0; mode < 4; mode++) {
            manager.mode = mode;
            int frames = 0;
            double ms = millisecondsPerFrame([&] { manager.apply(frame); }, secondsPerMode, 2, &frames);
            if (mode == 0)
                baseline = ms;
            std::printf("%-6s %-18s %10.2f %8d %8.2f\n", size[1] == 720 ? "720p" : "1080p",
                        scalingModeNames[mode], ms, frames, ms / baseline);
            std::fflush(stdout);
        }
        std::printf("%-6s construction (four programs, table) %.0f ms\n\n", size[1] == 720 ? "720p" : "1080p", buildMs);
    }

    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
