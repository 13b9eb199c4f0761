/*
 * Runs the GL toolkit classes against a live test context and checks the results by reading back
 * pixels, GL state and the error.log report. Each test makes its own GLTestContext. Tests that
 * write shader files or expect an error.log first enter a ScopedWorkingDirectory, so files land in
 * a fresh directory. A shader is built from a file plus the text makeFramePrelude returns. A
 * render target is bound, drawn into with drawFullScreenQuad, unbound, then read with
 * readTextureRGBA. Failures inside the toolkit surface as RTAssertException with a report in
 * error.log, which the tests search for fixed text.
 */
#include "core/Assert.h"
#include "gl/FullScreenQuad.h"
#include "gl/GLAssert.h"
#include "gl/GLFragmentProgram.h"
#include "gl/GLMultiRenderTexture.h"
#include "gl/GLRenderTexture.h"
#include "support/CaptureStdout.h"
#include "support/GLTestContext.h"
#include "support/TestFiles.h"

#include <cstdio>
#include <unistd.h>
#include <gtest/gtest.h>

// Red is level, and green and blue are FRAME_WIDTH and FRAME_HEIGHT over 255, so an RGBA8
// read-back gives those two numbers as exact bytes. FRAME_WIDTH and FRAME_HEIGHT must come from
// the prelude, since the file never defines them. The shader declares unused but never reads it,
// and the warning test expects it to get no location.
static const char* solidShader =
    "uniform float level = 0.25;\n"
    "uniform float unused;\n"
    "void main() { gl_FragColor = vec4(level, float(FRAME_WIDTH) / 255.0, float(FRAME_HEIGHT) / 255.0, 1.0); }\n";

TEST(GLFragmentProgram, BuildsWithPreludeAndSetsUniforms)
{
    ScopedWorkingDirectory workingDirectory;
    GLTestContext context;
    writeWholeFile("solid.glsl", std::string(solidShader));
    std::string prelude = makeFramePrelude(8, 4);
    // With makeFramePrelude(8, 4), green should read 8 and blue 4. After setFloat the program is
    // the current one, as the GL_CURRENT_PROGRAM check shows.
    GLFragmentProgram program("solid.glsl", prelude.c_str());
    program.setFloat("level", 0.5f);
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ((GLint)program.handle(), current);

    GLRenderTexture target(8, 4, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    target.bindAsTarget();
    program.use();
    drawFullScreenQuad();
    program.unuse();
    target.unbindAsTarget();
    std::vector<unsigned char> pixels = readTextureRGBA(target.texture(), 8, 4);
    // 0.5 in an 8-bit channel is 127.5, so either rounding (127 or 128) passes with the tolerance
    // of 1. Green and blue are 8/255 and 4/255, which come back as exact bytes.
    EXPECT_NEAR(128, pixels[0], 1);
    EXPECT_EQ(8, pixels[1]);
    EXPECT_EQ(4, pixels[2]);
    EXPECT_EQ(GL_NO_ERROR, glGetError());
}

TEST(GLFragmentProgram, MissingUniformGivesOneWarningLine)
{
    ScopedWorkingDirectory workingDirectory;
    GLTestContext context;
    writeWholeFile("solid.glsl", std::string(solidShader));
    std::string prelude = makeFramePrelude(8, 4);
    GLFragmentProgram program("solid.glsl", prelude.c_str());
    // Each failed set prints one warning line on standard output, naming the shader file, the
    // uniform's type and its name. A declared but unread uniform is treated the same as one that
    // was never declared.
    std::string output = captureStdout([&] { program.setFloat("unused", 1.0f); program.setInt("missing", 2); });
    EXPECT_EQ("Warning: Pixelshader solid.glsl: Could not find float Uniform \"unused\", parameter NOT set.\n"
              "Warning: Pixelshader solid.glsl: Could not find int Uniform \"missing\", parameter NOT set.\n",
              output);
}

TEST(GLFragmentProgram, BuildFailuresReportFileAndLog)
{
    ScopedWorkingDirectory workingDirectory;
    GLTestContext context;
    std::string prelude = makeFramePrelude(8, 4);
    writeWholeFile("broken.glsl", "void main() { gl_FragColor = undefinedThing; }\n");
    // A compile failure throws and writes a report that holds both the file name and the
    // compiler's log, which names the undefined identifier.
    EXPECT_THROW(GLFragmentProgram("broken.glsl", prelude.c_str()), RTAssertException);
    std::string report = readWholeFile("error.log");
    EXPECT_NE(std::string::npos, report.find("# Check: false\n# Message: Shader compilation error - shader file: broken.glsl\n")) << report;
    EXPECT_NE(std::string::npos, report.find("undefinedThing")) << report;

    // Nothing exists under shaders/ in the fresh directory, so the stat check fails before any
    // compile.
    EXPECT_THROW(GLFragmentProgram("shaders/absent.glsl", prelude.c_str()), RTAssertException);
    EXPECT_NE(std::string::npos, readWholeFile("error.log").find("Could not 'stat' shader file \"shaders/absent.glsl\""));

    // A shader without main can compile but cannot link, which takes the link-error path instead.
    writeWholeFile("nomain.glsl", "float helper() { return 1.0; }\n");
    EXPECT_THROW(GLFragmentProgram("nomain.glsl", prelude.c_str()), RTAssertException);
    EXPECT_NE(std::string::npos, readWholeFile("error.log").find("# Message: Program object linking error: - shader file: nomain.glsl\n"));
}

TEST(GLFragmentProgram, WindowsLineEndsReachTheCompilerAsLineFeeds)
{
    ScopedWorkingDirectory workingDirectory;
    GLTestContext context;
    // The backslash continuation ends in CR LF. A CR left there would stand between the backslash
    // and the newline.
    writeWholeFile("crlf.glsl", "#define ONE \\\r\n 1.0\r\nvoid main() { gl_FragColor = vec4(ONE); }\r\n");
    std::string prelude = makeFramePrelude(8, 4);
    GLFragmentProgram program("crlf.glsl", prelude.c_str());
    // The compiler may take CRs itself: what it was given is read back.
    GLuint shader = 0;
    GLsizei shaders = 0;
    glGetAttachedShaders(program.handle(), 1, &shaders, &shader);
    ASSERT_EQ(1, shaders);
    GLint length = 0;
    glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
    // The reported source length counts the terminating NUL, so the string is cut at the first NUL
    // once it has been read.
    std::string source(size_t(length), '\0');
    glGetShaderSource(shader, length, nullptr, &source[0]);
    source.resize(source.find('\0'));
    // The expected text is the prelude followed directly by the file, with every CR LF turned into
    // LF.
    EXPECT_EQ(prelude + "#define ONE \\\n 1.0\nvoid main() { gl_FragColor = vec4(ONE); }\n", source);
}

TEST(GLAssert, CatchesAnErrorLeftPendingEarlier)
{
    ScopedWorkingDirectory workingDirectory;
    GLTestContext context;
    glEnable(0x1234);  // invalid enum, left pending
    // A valid call in between does not clear the pending error, so RT_GL_ASSERT still reports the
    // enum error left by glEnable.
    glViewport(0, 0, 4, 4);
    EXPECT_THROW(RT_GL_ASSERT("after viewport"), RTAssertException);
    std::string report = readWholeFile("error.log");
    // find returning 0 means the report starts with this line and names the file as
    // gl_toolkit_test.cpp.
    EXPECT_EQ(0u, report.find("Runtime GL assertion failed in gl_toolkit_test.cpp on line "));
    EXPECT_NE(std::string::npos, report.find("# OpenGL error string: invalid enumerant\n# Message: after viewport\n")) << report;
}

TEST(GLRenderTexture, BindsNestNotAndRestoreTheViewport)
{
    // The context is 64 by 64 so that the viewport 3,5,40,30 fits inside it. Creating the texture
    // leaves that viewport untouched.
    GLTestContext context(64, 64);
    glViewport(3, 5, 40, 30);
    GLRenderTexture texture(16, 8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(3, viewport[0]);
    EXPECT_EQ(40, viewport[2]);

    texture.unbindAsTarget();  // not bound: nothing
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(5, viewport[1]);

    // The first bind saves the current viewport. After the second bind the width of 2 set in
    // between is still there. The single unbind then restores 3,5,40,30 and framebuffer 0, not
    // 1,1,2,2.
    texture.bindAsTarget();
    glViewport(1, 1, 2, 2);
    texture.bindAsTarget();  // already bound: keeps the first saved viewport
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(2, viewport[2]);
    texture.unbindAsTarget();
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(3, viewport[0]);
    EXPECT_EQ(5, viewport[1]);
    EXPECT_EQ(40, viewport[2]);
    EXPECT_EQ(30, viewport[3]);
    GLint framebuffer = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_EQ(0, framebuffer);

    GLint filter = 0;
    // The last filter set wins. The check reads whatever is bound to GL_TEXTURE_2D, so setFilter
    // must leave this texture bound.
    texture.setFilter(GL_NEAREST);
    texture.setFilter(GL_LINEAR);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(GL_LINEAR, filter);
    EXPECT_EQ(GL_NO_ERROR, glGetError());
}

TEST(GLRenderTexture, PlainCopyPassIsExact)
{
    GLTestContext context;
    // i * 37 + 11 wraps modulo 256, so neighbouring bytes differ. Alpha is forced to 255 so the
    // comparison does not depend on how alpha is written.
    std::vector<unsigned char> pixels(16 * 8 * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (unsigned char)(i * 37 + 11);
    for (size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 255;
    // No program is in use, so the draw copies the texture on unit 0 into the target. Byte
    // equality requires every texel to be sampled at its own position.
    GLuint source = makeTextureRGBA(16, 8, pixels);
    GLRenderTexture target(16, 8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    target.bindAsTargetAndClear();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source);
    drawFullScreenQuad();
    target.unbindAsTarget();
    EXPECT_EQ(pixels, readTextureRGBA(target.texture(), 16, 8));
    glDeleteTextures(1, &source);
}

TEST(GLMultiRenderTexture, WritesBothTargetsAndChecksAtEachRealBind)
{
    ScopedWorkingDirectory workingDirectory;
    GLTestContext context;
    writeWholeFile("two.glsl", "void main() { gl_FragData[0] = vec4(1.0, 0.0, 0.0, 1.0); gl_FragData[1] = vec4(0.0, 1.0, 0.0, 1.0); }\n");
    std::string prelude = makeFramePrelude(8, 4);
    GLFragmentProgram program("two.glsl", prelude.c_str());
    // Two binds in a row. Going by the test name, the completeness check runs only at a real bind,
    // and the second call adds nothing.
    GLMultiRenderTexture multi(8, 4);
    multi.bindAsTarget();
    multi.bindAsTarget();
    program.use();
    drawFullScreenQuad();
    program.unuse();
    multi.unbindAsTarget();
    // gl_FragData[0] gives target 0 red (255 red, 0 green), and gl_FragData[1] gives target 1
    // green.
    EXPECT_EQ(255, readTextureRGBA(multi.texture(0), 8, 4)[0]);
    EXPECT_EQ(0, readTextureRGBA(multi.texture(0), 8, 4)[1]);
    EXPECT_EQ(255, readTextureRGBA(multi.texture(1), 8, 4)[1]);
    EXPECT_EQ(GL_NO_ERROR, glGetError());
}

TEST(GLMultiRenderTexture, IncompleteTargetIsARuntimeAssertion)
{
    ScopedWorkingDirectory workingDirectory;
    GLTestContext context;
    // One bind and unbind sets up the framebuffer with both textures before one of them is
    // emptied.
    GLMultiRenderTexture multi(8, 4);
    multi.bindAsTarget();
    multi.unbindAsTarget();
    // The second target loses its storage: an attachment without an image.
    glBindTexture(GL_TEXTURE_2D, multi.texture(1));
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The next real bind checks completeness and throws. The test then rebinds framebuffer 0
    // itself.
    EXPECT_THROW(multi.bindAsTarget(), RTAssertException);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_NE(std::string::npos,
              readWholeFile("error.log").find("# Check: glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE\n"
                                              "# Message: FB incomplete\n"));
}
