#include "support/TestFiles.h"

#include <gtest/gtest.h>

// Mesa can be told to hide an extension; set-up must stop at its check with
// the report, before any shader is built.
TEST(StartupChecks, MissingShadingLanguageEndsStartUp)
{
    ScopedWorkingDirectory workingDirectory;
    std::string dist = distDirectory();
    runCommand("ln -s '" + dist + "/shaders' shaders && ln -s '" + dist + "/textures' textures && ln -s '" + dist +
               "/font.ttf' font.ttf");
    int status = runCommand("SDL_AUDIODRIVER=dummy MESA_EXTENSION_OVERRIDE=-GL_ARB_shading_language_100 '" + dist +
                            "/vexa' >/dev/null 2>&1");
    EXPECT_NE(0, status);
    std::string report = readWholeFile("error.log");
    EXPECT_EQ(0u, report.find("Runtime assertion failed in GLPresenter.cpp on line ")) << report;
    EXPECT_NE(std::string::npos, report.find("\n# Check: GLEW_ARB_shading_language_100!=0\n"
                                             "# Message: OpenGL shading language 1.0 not supported!\n"))
        << report;
}
