#pragma once

#include <GL/glew.h>
#include <string>
#include <vector>

struct GLFWwindow;
class GLRenderTexture;

// A hidden window with a current GL context and the presenter's fixed state
// (2D texturing on unit 0, no lighting, no depth test), for tests of GPU passes.
// Needs an X display (the test script starts Xvfb).
class GLTestContext {
public:
    GLTestContext(int width = 64, int height = 64);
    ~GLTestContext();
    GLFWwindow* window() const { return glfwWindow; }

private:
    GLFWwindow* glfwWindow;
};

// Reads a texture's level 0 as RGBA8, bottom row first.
std::vector<unsigned char> readTextureRGBA(GLuint texture, int width, int height);

// Replaces the whole of a render texture with RGBA8 bytes, bottom row first.
void writeTextureRGBA(GLRenderTexture& texture, const std::vector<unsigned char>& pixels);

// Creates a texture of the given size from RGBA8 bytes (bottom row first), linear filtering.
GLuint makeTextureRGBA(int width, int height, const std::vector<unsigned char>& pixels);

// Path of a file in the program's dist folder (shaders/, textures/, ...).
std::string distFile(const std::string& relative);
