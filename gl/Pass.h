#pragma once

#include <GL/glew.h>
#include <initializer_list>

class GLFragmentProgram;
class GLRenderTexture;

// The textures a pass reads, bound in this order on units 0, 1, 2, ...
using PassInputs = std::initializer_list<GLuint>;

// What a pass does with its target's old contents.
enum class TargetContents { Keep, Clear };

// One full-screen pass: the inputs on their units (unit 0 active after), the
// program (null: the fixed-function copy of unit 0), the quad; then no
// program. Into the target's framebuffer and viewport, the window's bound
// again after; without a target into whatever is bound (the window's output
// rectangle). A pass that needs more state (blending, sRGB writes, uniforms
// of its own) sets it itself, at the pass.
void runPass(GLFragmentProgram* program, PassInputs inputs, GLRenderTexture& target,
             TargetContents contents = TargetContents::Keep);
void runPass(GLFragmentProgram* program, PassInputs inputs);
