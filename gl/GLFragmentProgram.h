#pragma once

#include <GL/glew.h>
#include <string>

// The text put in front of every shader: the GLSL version and the frame size.
std::string makeFramePrelude(int frameWidth, int frameHeight);

// One fragment shader read from a file, prefixed with the frame-size prelude,
// linked into its own program. Building fails a runtime assertion; there is no
// half-built program.
class GLFragmentProgram {
public:
    GLFragmentProgram(const char* fileName, const char* prelude);
    ~GLFragmentProgram();

    void use();
    void unuse();
    // All leave this program current. A uniform the program lacks gives a
    // warning line and changes nothing.
    void setFloat(const char* name, float value);
    void setVec2(const char* name, float x, float y);
    void setInt(const char* name, int value);
    GLuint handle() const { return program; }

private:
    GLFragmentProgram(const GLFragmentProgram&) = delete;
    GLFragmentProgram& operator=(const GLFragmentProgram&) = delete;

    GLuint shader;
    GLuint program;
    std::string fileName;
};
