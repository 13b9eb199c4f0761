/*
 * Runs the filters whose bits are set in filters over a frame, after which the adjust and toggle
 * methods change that state, push the new value into its program and report it through
 * showMessage. With local contrast on, apply first builds a pyramid of five successively halved
 * textures with the gather program, then the contrast program combines the original frame with the
 * smallest level. Gamma then runs on whichever image came last. The output goes straight to
 * target, or through contrastFrame when gamma follows contrast. With no bits set the frame is
 * copied unchanged.
 */
#include "quality/IPManager.h"

#include "core/FormatString.h"
#include "gl/GLAssert.h"
#include "gl/Pass.h"

#include <algorithm>
#include <cmath>

IPManager::IPManager(int frameWidth, int frameHeight, const std::string& prelude, ShowMessage showMessage)
    : showMessage(std::move(showMessage))
    , filters(0)
    , contrastStrength(0.15f)
    , gammaValue(1.05f)
    , gatherProgram("shaders/local_contrast_gather.glsl", prelude.c_str())
    , contrastProgram("shaders/local_contrast_apply.glsl", prelude.c_str())
    , gammaProgram("shaders/gamma.glsl", prelude.c_str())
    , contrastFrame(frameWidth, frameHeight, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE)
{
    contrastProgram.setInt("original", 0);
    contrastProgram.setInt("gathered", 1);
    contrastProgram.setFloat("contrastIncrease", contrastStrength);
    contrastProgram.unuse();
    gammaProgram.setFloat("gamma", gammaValue);
    gammaProgram.unuse();

    // Unsigned division drops the remainder: 1280x720 ends at 40x22.
    for (int i = 0; i < LEVELS; ++i) {
        // The divisor doubles per level, 2, 4, 8, 16 and 32 for i = 0 to 4, so each level is sized
        // from the frame directly rather than from the level above.
        unsigned divisor = 2u << i;
        pyramid[i].reset(new GLRenderTexture((int)((unsigned)frameWidth / divisor),
                                             (int)((unsigned)frameHeight / divisor),
                                             GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE));
    }
    RT_GL_ASSERT("Error during IPManager initialization.");
}

void IPManager::apply(GLRenderTexture& source, GLRenderTexture& target)
{
    if (filters == 0) {
        // Plain copy: fixed-function texturing of unit 0, no program.
        runPass(nullptr, { source.texture() }, target);
        return;
    }

    GLRenderTexture* input = &source;

    // Each level takes the previous level as its input, so the five gather passes must run in this
    // order before the contrast pass reads the last one.
    if (filters & LOCAL_CONTRAST) {
        // Each level is gathered from the one above it, the first from the frame.
        for (int i = 0; i < LEVELS; ++i)
            runPass(&gatherProgram, { i == 0 ? source.texture() : pyramid[i - 1]->texture() }, *pyramid[i]);

        // Without gamma the contrast result is the final image and is written into target
        // directly, which saves a pass.
        GLRenderTexture* output = (filters & GAMMA_CORRECTION) ? &contrastFrame : &target;
        runPass(&contrastProgram, { source.texture(), pyramid[LEVELS - 1]->texture() }, *output);
        input = output;
    }

    if (filters & GAMMA_CORRECTION) {
        runPass(&gammaProgram, { input->texture() }, target);
    }
}

void IPManager::toggleFilter(int bit)
{
    // XOR flips just that bit, so toggling the same bit twice restores the set; for example, 0
    // goes to 2 and back to 0 for LOCAL_CONTRAST.
    filters ^= bit;
    showMessage(formatString("Active image processing filters: %s", activeFilterList().c_str()));
}

std::string IPManager::activeFilterList() const
{
    std::string list;
    // Every entry, "None" included, ends in ", " so the trim below always removes exactly two
    // characters; with both bits set the result is "Local Contrast Enhancement, Gamma Correction".
    if (filters == 0)
        list = "None, ";
    if (filters & LOCAL_CONTRAST)
        list += "Local Contrast Enhancement, ";
    if (filters & GAMMA_CORRECTION)
        list += "Gamma Correction, ";
    // A bit the manager does not know leaves the list empty.
    if (list.size() >= 2)
        list.resize(list.size() - 2);
    return list;
}

static const float CONTRAST_LIMIT = 100.0f;

void IPManager::adjustLocalContrast(float delta)
{
    // At inf or NaN the strength would be stuck for good.
    float sum = contrastStrength + delta;
    // A NaN sum keeps the old strength; otherwise it is clamped to ±100, so 0.15 + 0.05 becomes
    // 0.20, and an infinite delta lands on the limit.
    if (!std::isnan(sum))
        contrastStrength = std::max(-CONTRAST_LIMIT, std::min(CONTRAST_LIMIT, sum));
    contrastProgram.setFloat("contrastIncrease", contrastStrength);
    contrastProgram.unuse();
    showMessage(formatString("Adjusted local contrast enhancement to: %3.2f", (double)contrastStrength));
}

void IPManager::adjustGamma(float delta)
{
    gammaValue += delta;
    // Gamma stays within 0.1 to 10, so 0.12 - 0.05 = 0.07 is raised to 0.1.
    if (gammaValue < 0.1f)
        gammaValue = 0.1f;
    if (gammaValue > 10.0f)
        gammaValue = 10.0f;
    gammaProgram.setFloat("gamma", gammaValue);
    gammaProgram.unuse();
    showMessage(formatString("Adjusted gamma correction to: %4.2f", (double)gammaValue));
}
