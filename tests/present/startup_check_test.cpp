#include "support/TestFiles.h"

#include <gtest/gtest.h>

// Mesa can be told to hide an extension; set-up must stop at its check with
// the report, before any shader is built.
TEST(StartupChecks, MissingShadingLanguageEndsStartUp)
{
    ScopedWorkingDirectory workingDirectory;
    std::string dist = distDirectory();
    linkProgramData();
    int status = runCommand("SDL_AUDIODRIVER=dummy MESA_EXTENSION_OVERRIDE=-GL_ARB_shading_language_100 '" + dist +
                            "/vexa' >/dev/null 2>&1");
    EXPECT_NE(0, status);
    std::string report = readWholeFile("error.log");
    EXPECT_EQ(0u, report.find("Runtime assertion failed in GLPresenter.cpp on line ")) << report;
    EXPECT_NE(std::string::npos, report.find("\n# Check: GLEW_ARB_shading_language_100!=0\n"
                                             "# Message: OpenGL shading language 1.0 not supported!\n"))
        << report;
}

// Vexa started as the program is, in a directory with what it reads; the
// report it leaves in error.log.
static std::string startUpReport(const std::string& environment)
{
    std::string dist = distDirectory();
    linkProgramData();
    int status = runCommand("env " + environment + " SDL_AUDIODRIVER=dummy '" + dist + "/vexa' >/dev/null 2>&1");
    EXPECT_NE(0, status) << environment;
    return readWholeFile("error.log");
}

// A GL below what the shaders are written for ends start-up with one report
// that says so, not with the first shader that fails to compile.
TEST(StartupChecks, LowGLVersionEndsStartUpWithOneReport)
{
    ScopedWorkingDirectory workingDirectory;
    std::string report = startUpReport("MESA_GL_VERSION_OVERRIDE=3.3COMPAT MESA_GLSL_VERSION_OVERRIDE=330");
    EXPECT_EQ(0u, report.find("Runtime assertion failed in GLPresenter.cpp on line ")) << report;
    EXPECT_NE(std::string::npos, report.find("\n# Message: Vexa needs OpenGL 4.5 (GLSL 4.50) with the compatibility "
                                             "profile, found OpenGL 3.3"))
        << report;
    EXPECT_NE(std::string::npos, report.find(", GLSL 3.30")) << report;
}

// GLFW's own reason follows the report's message.
TEST(StartupChecks, GLFWFailuresCarryTheirReason)
{
    {
        ScopedWorkingDirectory workingDirectory;
        std::string report = startUpReport("-u DISPLAY");
        EXPECT_NE(std::string::npos, report.find("\n# Message: Failed to initalize GLFW. GLFW: ")) << report;
        EXPECT_NE(std::string::npos, report.find("DISPLAY")) << report;
    }
    {
        // A driver that offers less than the context Vexa asks for.
        ScopedWorkingDirectory workingDirectory;
        std::string report = startUpReport("MESA_GL_VERSION_OVERRIDE=2.1 MESA_GLSL_VERSION_OVERRIDE=120");
        EXPECT_NE(std::string::npos, report.find("\n# Message: Failed to open GLFW window. GLFW: ")) << report;
    }
}
