#pragma once

#include <GL/glew.h>

// A framebuffer with several colour textures written by one pass (two here).
class GLMultiRenderTexture {
public:
    GLMultiRenderTexture(int width, int height);
    ~GLMultiRenderTexture();

    // Binds with all draw buffers and checks completeness at every real bind.
    void bindAsTarget();
    void unbindAsTarget();
    GLuint texture(int i) const { return textures[i]; }
    int width() const { return textureWidth; }
    int height() const { return textureHeight; }

private:
    GLMultiRenderTexture(const GLMultiRenderTexture&) = delete;
    GLMultiRenderTexture& operator=(const GLMultiRenderTexture&) = delete;

    GLuint framebuffer;
    GLuint textures[8];
    int textureWidth, textureHeight;
    int count;
    GLint savedViewport[4];
    bool bound;
};
