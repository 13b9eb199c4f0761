/*
 * Draws the frame into whatever framebuffer is bound, choosing among four methods by mode. The
 * constructor builds the Lanczos programs, the smoothness program with its frame-sized texture,
 * and the Lanczos table, which it fills once by running the table program into it. The two Lanczos
 * modes then only read that table. The programs and textures are owned through raw pointers that
 * the destructor deletes.
 */
#include "quality/ScalingManager.h"

#include "gl/FullScreenQuad.h"
#include "gl/GLAssert.h"
#include "gl/GLFragmentProgram.h"
#include "gl/GLRenderTexture.h"
#include "gl/Pass.h"

const char* const scalingModeNames[4] = {
    "Bilinear",
    "Nearest Neighbour",
    "Fixed Lanczos",
    "Adaptive Lanczos",
};

ScalingManager::ScalingManager(int frameWidth, int frameHeight, const std::string& prelude)
    : mode(BILINEAR)
    , lanczosStaticProgram(nullptr)
    , lanczosAdaptiveProgram(nullptr)
    , smoothnessProgram(nullptr)
    , lutProgram(nullptr)
    , smoothness(nullptr)
    , lanczosLut(nullptr)
{
    lanczosStaticProgram = new GLFragmentProgram("shaders/scale_lanczos_static.glsl", prelude.c_str());
    lanczosStaticProgram->setInt("source", 0);
    lanczosStaticProgram->setInt("lanczosLut", 1);

    lanczosAdaptiveProgram = new GLFragmentProgram("shaders/scale_lanczos_adaptive.glsl", prelude.c_str());
    lanczosAdaptiveProgram->setInt("source", 0);
    lanczosAdaptiveProgram->setInt("lanczosLut", 1);
    lanczosAdaptiveProgram->unuse();

    smoothnessProgram = new GLFragmentProgram("shaders/calc_smoothness.glsl", prelude.c_str());
    smoothness = new GLRenderTexture(frameWidth, frameHeight, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);

    lutProgram = new GLFragmentProgram("shaders/generate_lanczos_lut.glsl", prelude.c_str());
    lanczosLut = new GLRenderTexture(64, 8, GL_LUMINANCE16F_ARB, GL_LUMINANCE, GL_FLOAT);
    RT_GL_ASSERT("Error during ScalingManager initialization.");

    // The table never changes: compute it once here.
    runPass(lutProgram, {}, *lanczosLut);
    RT_GL_ASSERT("Error during ScalingManager initialization.");
}

ScalingManager::~ScalingManager()
{
    // Deletes in the reverse of the constructor's creation order.
    delete lanczosLut;
    delete lutProgram;
    delete smoothness;
    delete smoothnessProgram;
    delete lanczosAdaptiveProgram;
    delete lanczosStaticProgram;
}

// Each case draws without a target, so the output goes to the caller's bound framebuffer and
// viewport; a mode outside 0 to 3 matches no case and draws nothing.
void ScalingManager::apply(GLRenderTexture& source)
{
    switch (mode) {
    case BILINEAR:
        // The source's linear filter does the interpolation.
        runPass(nullptr, { source.texture() });
        break;

    case NEAREST_NEIGHBOUR:
        // Nearest filtering is set only for this draw and linear is restored after it, since the
        // bilinear and Lanczos paths sample the source with linear filtering.
        source.setFilter(GL_NEAREST);
        drawFullScreenQuad();
        source.setFilter(GL_LINEAR);
        break;

    case FIXED_LANCZOS:
        runPass(lanczosStaticProgram, { source.texture(), lanczosLut->texture() });
        break;

    case ADAPTIVE_LANCZOS:
        // Colour and smoothness per frame pixel; the adaptive pass reads only this.
        runPass(smoothnessProgram, { source.texture() }, *smoothness);
        // The adaptive pass samples the smoothness texture, not the source, so the smoothness pass
        // must run first in every frame.
        runPass(lanczosAdaptiveProgram, { smoothness->texture(), lanczosLut->texture() });
        break;
    }
}
