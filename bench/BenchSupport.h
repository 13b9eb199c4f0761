#pragma once

// What the GPU cost benches share: finding the program's files, and timing a
// frame. Header only: every .cpp in this folder is a program of its own.

#include "core/Timer.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>

// Into the dist directory given as the first argument, or the build's own
// dist beside the bench folder.
inline void changeToDistDirectory(int argc, char** argv)
{
    std::string directory;
    if (argc > 1) {
        directory = argv[1];
    } else {
        std::string self = argv[0];
        size_t slash = self.rfind('/');
        directory = (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/../dist";
    }
    if (chdir(directory.c_str()) != 0) {
        std::fprintf(stderr, "Cannot enter %s\n", directory.c_str());
        std::exit(1);
    }
}

// A hidden 1920 x 1080 window whose context is current, set up as the
// program sets up its own (compatibility profile, no vertical sync, the
// fixed-function state the passes expect); the renderer's name printed.
// Null when GLFW or the window fails.
inline GLFWwindow* openBenchWindow(const char* title)
{
    if (!glfwInit())
        return nullptr;
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_COMPAT_PROFILE);
    GLFWwindow* window = glfwCreateWindow(1920, 1080, title, nullptr, nullptr);
    if (!window)
        return nullptr;
    glfwMakeContextCurrent(window);
    glewInit();
    glfwSwapInterval(0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    const char* renderer = (const char*)glGetString(GL_RENDERER);
    std::printf("Renderer: %s\n", renderer ? renderer : "?");
    return window;
}

// Milliseconds per frame of drawFrame, timed over whole frames between two
// glFinish calls for at least `seconds` and three frames, after `warmUp`
// frames that let the driver build its code.
inline double millisecondsPerFrame(const std::function<void()>& drawFrame, double seconds, int warmUp,
                                   int* framesTimed)
{
    for (int i = 0; i < warmUp; ++i)
        drawFrame();
    glFinish();
    Timer timer;
    int frames = 0;
    while (frames < 3 || timer.elapsedMicroseconds() < seconds * 1e6) {
        drawFrame();
        glFinish();
        ++frames;
    }
    *framesTimed = frames;
    return timer.elapsedMicroseconds() / 1000.0 / frames;
}
