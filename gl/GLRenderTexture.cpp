/*
 * Creates one texture of the given formats with no initial pixels, then a framebuffer with that
 * texture as colour attachment 0. Binding saves the viewport and sizes it to the texture;
 * unbinding returns to framebuffer 0 and the saved viewport. The bound flag makes repeated calls
 * do nothing.
 */
#include "gl/GLRenderTexture.h"


GLRenderTexture::GLRenderTexture(int width, int height, GLenum internalFormat, GLenum pixelFormat, GLenum pixelType)
    : framebuffer(0)
    , textureHandle(0)
    , textureWidth(width)
    , textureHeight(height)
    , savedViewport{ 0, 0, 0, 0 }
    , bound(false)
    , internalFormat(internalFormat)
    , pixelFormat(pixelFormat)
    , pixelType(pixelType)
{
    glGenTextures(1, &textureHandle);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, textureHandle);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, pixelFormat, pixelType, NULL);

    glGenFramebuffers(1, &framebuffer);
    // The framebuffer must be bound for glFramebufferTexture2D; doing it through the bind pair
    // also leaves the caller's viewport as it was.
    bindAsTarget();
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textureHandle, 0);
    unbindAsTarget();
}

GLRenderTexture::~GLRenderTexture()
{
    if (framebuffer)
        glDeleteFramebuffers(1, &framebuffer);
    if (textureHandle)
        glDeleteTextures(1, &textureHandle);
}

void GLRenderTexture::bindAsTarget()
{
    if (bound)
        return;
    glGetIntegerv(GL_VIEWPORT, savedViewport);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, textureWidth, textureHeight);
    bound = true;
}

void GLRenderTexture::bindAsTargetAndClear()
{
    bindAsTarget();
    // Clears to transparent black. It clears even when the texture was already bound, because
    // bindAsTarget then returns early and the existing binding stays.
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void GLRenderTexture::unbindAsTarget()
{
    if (!bound)
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
    bound = false;
}

void GLRenderTexture::setFilter(GLint filter)
{
    // The texture has to be bound before it can be changed, so whatever was bound on unit 0 is
    // replaced.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, textureHandle);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}
