#include "gl/GLAssert.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

// gluErrorString gives NULL for a code it does not know; the report must
// still be written.
TEST(GLAssert, ErrorCodesGLUDoesNotKnowAreNamedByNumber)
{
    EXPECT_EQ("invalid enumerant", glErrorDescription(GL_INVALID_ENUM));
    ASSERT_EQ(nullptr, gluErrorString(0x1234));
    EXPECT_EQ("unknown GL error 0x1234", glErrorDescription(0x1234));

    ScopedWorkingDirectory workingDirectory;
    testing::internal::CaptureStderr();
    EXPECT_THROW(rtGLAssertFailed("GLAssert.cpp", 7, nullptr, "message"), RTAssertException);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ("Runtime GL assertion failed in GLAssert.cpp on line 7\n# OpenGL error string: (no description)\n"
              "# Message: message\n",
              readWholeFile("error.log"));
}
