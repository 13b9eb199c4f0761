// Time per frame of each anti-aliasing mode, for 720p and 1080p frames, and
// as a ratio to mode 0 (plain copy).
//
//   aa_cost [dist directory] [seconds per mode]
//
// Needs an X display. The frame is an aliased scene with many edges at many
// angles (the edge-following modes cost more where there are more edges).
// Each mode is timed over whole frames between two glFinish calls, after a
// few frames that let the driver build its code.

#include "BenchSupport.h"
#include "gl/GLFragmentProgram.h"
#include "gl/GLRenderTexture.h"
#include "quality/AAManager.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Hard-edged rings and slanted bars over the whole frame: roughly one pixel in
// eight lies on an edge.
static void fillFrame(GLRenderTexture& frame)
{
    int width = frame.width(), height = frame.height();
    std::vector<unsigned char> pixels((size_t)width * height * 4);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            float dx = x - width * 0.5f, dy = y - height * 0.5f;
            bool ring = (int)(std::sqrt(dx * dx + dy * dy) / 23.0f) % 2;
            bool bar = (int)((x * 0.31f + y) / 17.0f) % 2;
            unsigned char* p = &pixels[((size_t)y * width + x) * 4];
            p[0] = ring ? 220 : 30;
            p[1] = bar ? 200 : 60;
            p[2] = ring != bar ? 180 : 40;
            p[3] = 255;
        }
    }
    glBindTexture(GL_TEXTURE_2D, frame.texture());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

int main(int argc, char** argv)
{
    changeToDistDirectory(argc, argv);
    double secondsPerMode = argc > 2 ? std::atof(argv[2]) : 2.0;

    GLFWwindow* window = openBenchWindow("aa_cost");
    if (!window)
        return 1;
    glViewport(0, 0, 1920, 1080);
    std::printf("Window 1920 x 1080; %.1f s per mode\n\n", secondsPerMode);
    std::printf("%-6s %-6s %10s %8s %8s\n", "frame", "mode", "ms/frame", "frames", "ratio");

    const int sizes[2][2] = { { 1280, 720 }, { 1920, 1080 } };
    for (const auto& size : sizes) {
        std::string prelude = makeFramePrelude(size[0], size[1]);
        AAManager aa(size[0], size[1], prelude, [](const std::string&) {});
        GLRenderTexture source(size[0], size[1], GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
        GLRenderTexture target(size[0], size[1], GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
        fillFrame(source);

        double copyMs = 0.0;
        for (int mode = 0; mode < 5; ++mode) {
            aa.mode = mode;
            int frames = 0;
            double ms = millisecondsPerFrame([&] { aa.apply(source, target); }, secondsPerMode, 3, &frames);
            if (mode == 0)
                copyMs = ms;
            std::printf("%-6s %-6s %10.2f %8d %8.2f\n", size[0] == 1280 ? "720p" : "1080p", aaModeNames[mode], ms, frames,
                        ms / copyMs);
            std::fflush(stdout);
        }
    }

    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
