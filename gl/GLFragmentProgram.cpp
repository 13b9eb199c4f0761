/*
 * Builds one fragment-shader program from a data file, with a prelude string placed in front of
 * the file's text, and sets the program's uniforms by name. The constructor finds the file through
 * the data directories, then compiles and links it, failing through RT_ASSERT with the GL's log.
 * The setters bind the program first, and they warn instead of failing when a uniform is absent.
 */
#include "gl/GLFragmentProgram.h"

#include "core/FileLocations.h"
#include "core/FormatString.h"
#include "core/stuff.h"
#include "gl/GLAssert.h"

#include <vector>

// The defines give every shader the frame size at compile time, e.g. 1920 by 1080 gives
// FRAME_WIDTH 1920 and FRAME_HEIGHT 1080.
std::string makeFramePrelude(int frameWidth, int frameHeight)
{
    // The version line has to open the first source string.
    return formatString("#version 450 compatibility\n#define FRAME_WIDTH %d\n#define FRAME_HEIGHT %d\n",
                        frameWidth, frameHeight);
}

GLFragmentProgram::GLFragmentProgram(const char* fileName, const char* prelude)
    : shader(0)
    , program(0)
    , fileName(fileName)
{
    std::string path = dataFilePath(fileName);
    program = glCreateProgram();

    // A missing file is reported as the shader file it is; its size is not
    // used, the text is read to its end whatever it is by then.
    fileSize(path.c_str());
    std::string source = readTextFile(path.c_str());

    shader = glCreateShader(GL_FRAGMENT_SHADER);
    RT_GL_ASSERT("Error creating shader object for " << fileName);
    // The prelude goes first, so its version line and defines precede the file's text; NULL
    // lengths mean both strings are nul-terminated.
    const char* sources[2] = { prelude, source.c_str() };
    glShaderSource(shader, 2, sources, NULL);
    RT_GL_ASSERT("Error setting shader source for " << fileName);
    // The GL takes the source at glShaderSource, so the text can be released before compiling.
    source.clear();
    source.shrink_to_fit();

    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        // The compile log is cut to fit 4096 bytes, terminator included.
        char log[4096] = "";
        glGetShaderInfoLog(shader, sizeof(log), NULL, log);
        RT_ASSERT(false, "Shader compilation error - shader file: " << fileName << "\n" << log);
    }

    glAttachShader(program, shader);
    RT_GL_ASSERT("Error attaching fragment shader.");

    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[4096] = "";
        glGetProgramInfoLog(program, sizeof(log), NULL, log);
        RT_ASSERT(false, "Program object linking error: - shader file: " << fileName << "\n" << log);
    }
}

GLFragmentProgram::~GLFragmentProgram()
{
    if (program)
        glDeleteProgram(program);
    if (shader)
        glDeleteShader(shader);
}

void GLFragmentProgram::use()
{
    glUseProgram(program);
}

void GLFragmentProgram::unuse()
{
    glUseProgram(0);
}

void GLFragmentProgram::setFloat(const char* name, float value)
{
    // Uniform calls act on the program in use, so each setter binds this one and leaves it bound.
    use();
    GLint location = glGetUniformLocation(program, name);
    if (location < 0) {
        writeWarning("Pixelshader " + fileName + ": Could not find float Uniform \"" + name + "\", parameter NOT set.");
        return;
    }
    glUniform1f(location, value);
}

void GLFragmentProgram::setVec2(const char* name, float x, float y)
{
    use();
    GLint location = glGetUniformLocation(program, name);
    if (location < 0) {
        writeWarning("Pixelshader " + fileName + ": Could not find vec2 Uniform \"" + name + "\", parameter NOT set.");
        return;
    }
    glUniform2f(location, x, y);
}

void GLFragmentProgram::setInt(const char* name, int value)
{
    use();
    GLint location = glGetUniformLocation(program, name);
    if (location < 0) {
        writeWarning("Pixelshader " + fileName + ": Could not find int Uniform \"" + name + "\", parameter NOT set.");
        return;
    }
    glUniform1i(location, value);
}
