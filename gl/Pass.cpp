/*
 * Runs full-screen passes; the target overload wraps the plain one in the target's bind and
 * unbind.
 */
#include "gl/Pass.h"

#include "gl/FullScreenQuad.h"
#include "gl/GLFragmentProgram.h"
#include "gl/GLRenderTexture.h"

void runPass(GLFragmentProgram* program, PassInputs inputs, GLRenderTexture& target, TargetContents contents)
{
    if (contents == TargetContents::Clear)
        target.bindAsTargetAndClear();
    else
        target.bindAsTarget();
    runPass(program, inputs);
    target.unbindAsTarget();
}

void runPass(GLFragmentProgram* program, PassInputs inputs)
{
    GLenum unit = GL_TEXTURE0;
    for (GLuint texture : inputs) {
        glActiveTexture(unit++);
        glBindTexture(GL_TEXTURE_2D, texture);
    }
    // With one input the active unit is already unit 0; with more, the last input's unit is
    // active, so unit 0 is made active again.
    if (inputs.size() > 1)
        glActiveTexture(GL_TEXTURE0);
    if (program)
        program->use();
    drawFullScreenQuad();
    if (program)
        program->unuse();
}
