/*
 * Creates and destroys a hidden GLFW window whose context the tests draw in, plus helpers that
 * move RGBA8 pixels between vectors and textures. Each helper sets pixel alignment to 1 for its
 * transfer and restores the default 4 afterwards. readTextureRGBA also restores the previous
 * texture binding.
 */
#include "support/GLTestContext.h"

#include "gl/GLRenderTexture.h"
#include "support/TestFiles.h"

#include <GLFW/glfw3.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

GLTestContext::GLTestContext(int width, int height)
    : glfwWindow(nullptr)
{
    // GLFW failures are reported on stderr, since the constructor itself only aborts.
    glfwSetErrorCallback([](int code, const char* description) {
        std::fprintf(stderr, "GLFW error 0x%x: %s\n", code, description);
    });
    // A busy X server can refuse a first connection; a few tries tell that
    // apart from a missing display.
    for (int attempt = 0; attempt < 5 && !glfwWindow; ++attempt) {
        // Up to five tries, 200 ms apart. After a failed window, glfwTerminate runs so the next
        // try starts GLFW afresh.
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (!glfwInit())
            continue;
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindow = glfwCreateWindow(width, height, "test", nullptr, nullptr);
        if (!glfwWindow)
            glfwTerminate();
    }
    // No window after five tries ends the whole test run.
    if (!glfwWindow)
        std::abort();
    glfwMakeContextCurrent(glfwWindow);
    // GLEW needs the context to be current before it can load function pointers.
    glewInit();
    // Clears any error left by setup, so tests that check glGetError see only their own errors.
    glGetError();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glViewport(0, 0, width, height);
}

GLTestContext::~GLTestContext()
{
    glfwDestroyWindow(glfwWindow);
    glfwTerminate();
}

void writeTextureRGBA(GLRenderTexture& texture, const std::vector<unsigned char>& pixels)
{
    // Leaves the texture bound. pixels must hold width × height × 4 bytes.
    glBindTexture(GL_TEXTURE_2D, texture.texture());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texture.width(), texture.height(), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

std::vector<unsigned char> readTextureRGBA(GLuint texture, int width, int height)
{
    std::vector<unsigned char> pixels((size_t)width * height * 4);
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Alignment 1 with four bytes per pixel means rows lie back to back in the vector.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, previous);
    return pixels;
}

// The caller owns the returned texture, which is left bound.
GLuint makeTextureRGBA(int width, int height, const std::vector<unsigned char>& pixels)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return texture;
}

std::string distFile(const std::string& relative)
{
    return distDirectory() + "/" + relative;
}
