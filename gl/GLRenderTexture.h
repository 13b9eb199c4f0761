#pragma once

#include <GL/glew.h>

// A 2D texture with its own framebuffer object, so a pass can render into it.
// One level, clamped at the edges, linear filtering unless the owner changes it.
class GLRenderTexture {
public:
    GLRenderTexture(int width, int height, GLenum internalFormat, GLenum pixelFormat, GLenum pixelType);
    ~GLRenderTexture();

    // Binds the framebuffer and sets the viewport to the texture; remembers the
    // viewport it replaced. Does nothing when already bound.
    void bindAsTarget();
    void bindAsTargetAndClear();
    // Back to the window's framebuffer and the remembered viewport.
    void unbindAsTarget();
    // GL_LINEAR or GL_NEAREST for both filters; leaves the texture bound on unit 0.
    void setFilter(GLint filter);

    // Reads the pixels back and writes them to a PNG file in the background;
    // false (nothing read) when too many files are still being written.
    bool saveToFile(const char* fileName);

    GLuint texture() const { return textureHandle; }
    int width() const { return textureWidth; }
    int height() const { return textureHeight; }
    bool isBound() const { return bound; }

private:
    GLRenderTexture(const GLRenderTexture&) = delete;
    GLRenderTexture& operator=(const GLRenderTexture&) = delete;

    GLuint framebuffer;
    GLuint textureHandle;
    int textureWidth, textureHeight;
    GLint savedViewport[4];
    bool bound;
    GLenum internalFormat, pixelFormat, pixelType;
};
