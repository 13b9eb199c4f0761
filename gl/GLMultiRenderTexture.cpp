/*
 * Builds one framebuffer with count (two) RGBA8 textures, each attached at the colour attachment
 * of its own index, so that one pass writes all of them at once. bindAsTarget and unbindAsTarget
 * work as a pair: the first remembers the viewport and binds, and the second restores framebuffer
 * 0 and that viewport. The bound flag turns repeated calls into no-ops.
 */
#include "gl/GLMultiRenderTexture.h"

#include "core/Assert.h"

// Indexed by texture number: texture i goes to attachment i, and glDrawBuffers takes the first
// count entries, so count may not exceed 8.
static const GLenum drawBuffers[8] = {
    GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT3,
    GL_COLOR_ATTACHMENT4, GL_COLOR_ATTACHMENT5, GL_COLOR_ATTACHMENT6, GL_COLOR_ATTACHMENT7,
};

GLMultiRenderTexture::GLMultiRenderTexture(int width, int height)
    : framebuffer(0)
    , textures{}
    , textureWidth(width)
    , textureHeight(height)
    , count(2)
    , savedViewport{ 0, 0, 0, 0 }
    , bound(false)
{
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    for (int i = 0; i < count; ++i) {
        glGenTextures(1, &textures[i]);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, NULL);
        glFramebufferTexture2D(GL_FRAMEBUFFER, drawBuffers[i], GL_TEXTURE_2D, textures[i], 0);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

GLMultiRenderTexture::~GLMultiRenderTexture()
{
    glDeleteTextures(count, textures);
    if (framebuffer)
        glDeleteFramebuffers(1, &framebuffer);
}

void GLMultiRenderTexture::bindAsTarget()
{
    if (bound)
        return;
    glGetIntegerv(GL_VIEWPORT, savedViewport);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // Set at each real bind, so that fragment outputs 0 to count-1 write attachments 0 to count-1.
    glDrawBuffers(count, drawBuffers);
    RT_ASSERT(glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE, "FB incomplete");
    glViewport(0, 0, textureWidth, textureHeight);
    bound = true;
}

void GLMultiRenderTexture::unbindAsTarget()
{
    if (!bound)
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
    bound = false;
}
