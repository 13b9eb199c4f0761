#pragma once

#include "core/Assert.h"

#include <GL/glew.h>
#include <GL/glu.h>

// Fails when the GL has an error pending, whichever call left it.
#define RT_GL_ASSERT(message)                                                     \
    do {                                                                          \
        GLenum rtGLError_ = glGetError();                                         \
        if (rtGLError_ != GL_NO_ERROR) {                                          \
            std::ostringstream rtAssertMessage_;                                  \
            rtAssertMessage_ << message;                                          \
            rtGLAssertFailed(__FILE__, __LINE__, (const char*)gluErrorString(rtGLError_), \
                             rtAssertMessage_.str());                             \
        }                                                                         \
    } while (0)
