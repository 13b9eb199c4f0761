#pragma once

#include "core/Assert.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <cstdio>
#include <string>

// GLU's description of a GL error code; gluErrorString gives NULL for codes
// its version does not know.
inline std::string glErrorDescription(GLenum error)
{
    if (const GLubyte* text = gluErrorString(error))
        return (const char*)text;
    char unknown[40];
    std::snprintf(unknown, sizeof unknown, "unknown GL error 0x%04X", (unsigned)error);
    return unknown;
}

// Fails when the GL has an error pending, whichever call left it.
#define RT_GL_ASSERT(message)                                                     \
    do {                                                                          \
        GLenum rtGLError_ = glGetError();                                         \
        if (rtGLError_ != GL_NO_ERROR) {                                          \
            std::ostringstream rtAssertMessage_;                                  \
            rtAssertMessage_ << message;                                          \
            rtGLAssertFailed(__FILE__, __LINE__, glErrorDescription(rtGLError_).c_str(), \
                             rtAssertMessage_.str());                             \
        }                                                                         \
    } while (0)
