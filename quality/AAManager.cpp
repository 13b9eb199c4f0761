#include "quality/AAManager.h"

#include "core/Assert.h"
#include "core/FileLocations.h"
#include "core/FormatString.h"
#include "gl/FullScreenQuad.h"
#include "gl/GLAssert.h"
#include "gl/Pass.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

const char* const aaModeNames[5] = { "None", "FXAA", "PXAA", "TPXAA", "SMAA" };

static const int SCRATCH_BYTES = 1048576;
static const int AREA_WIDTH = 160, AREA_HEIGHT = 560, AREA_BYTES = 179200;
static const float PREDICATE_RANGE_LIMIT = 100.0f;
static const int SEARCH_WIDTH = 66, SEARCH_HEIGHT = 33, SEARCH_BYTES = 2178;

AAManager::AAManager(int frameWidth, int frameHeight, const std::string& prelude, ShowMessage showMessage)
    : mode(NONE)
    , showMessage(std::move(showMessage))
    , frameWidth(frameWidth)
    , frameHeight(frameHeight)
    , windowWidth(frameWidth)
    , windowHeight(frameHeight)
    , fac(0.07f)
    , facN(0.15f)
    , history(0)
{
    const char* p = prelude.c_str();
    fxaaProgram.reset(new GLFragmentProgram("shaders/fxaa_pass.glsl", p));
    initPredicateProgram.reset(new GLFragmentProgram("shaders/init_aa_predicate.glsl", p));
    fillPredicateProgram.reset(new GLFragmentProgram("shaders/fill_aa_predicate_ext.glsl", p));
    fillPredicateProgram->setInt("sourceH", 0);
    fillPredicateProgram->setInt("sourceV", 1);
    applyPredicateProgram.reset(new GLFragmentProgram("shaders/apply_aa_predicate.glsl", p));
    applyPredicateProgram->setInt("predicate", 0);
    applyPredicateProgram->setInt("image", 1);
    extendPredicateProgram.reset(new GLFragmentProgram("shaders/extend_aa_predicate.glsl", p));
    extendPredicateProgram->setInt("source", 0);
    extendPredicateProgram->setInt("prev", 1);
    applyPredicateTempProgram.reset(new GLFragmentProgram("shaders/apply_aa_predicate_temp.glsl", p));
    applyPredicateTempProgram->setInt("predicate0", 0);
    applyPredicateTempProgram->setInt("image", 1);
    smaaEdgeProgram.reset(new GLFragmentProgram("shaders/smaa_edge_pass.glsl", p));
    smaaWeightProgram.reset(new GLFragmentProgram("shaders/smaa_weight_pass.glsl", p));
    smaaWeightProgram->setInt("edgesTex", 0);
    smaaWeightProgram->setInt("areaTex", 1);
    smaaWeightProgram->setInt("searchTex", 2);
    smaaBlendProgram.reset(new GLFragmentProgram("shaders/smaa_blend_pass.glsl", p));
    smaaBlendProgram->setInt("colorTex", 0);
    smaaBlendProgram->setInt("blendTex", 1);
    smaaBlendProgram->unuse();

    predicateData.reset(new GLMultiRenderTexture(frameWidth, frameHeight));
    predicate.reset(new GLRenderTexture(frameWidth, frameHeight, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE));
    history0.reset(new GLRenderTexture(frameWidth, frameHeight, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE));
    history1.reset(new GLRenderTexture(frameWidth, frameHeight, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE));
    // New texture storage is undefined; the first temporal frame averages
    // with what the history holds, so it starts with no predicate.
    for (GLRenderTexture* history : { history0.get(), history1.get() }) {
        history->bindAsTargetAndClear();
        history->unbindAsTarget();
    }
    smaaEdges.reset(new GLRenderTexture(frameWidth, frameHeight, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE));
    smaaWeights.reset(new GLRenderTexture(frameWidth, frameHeight, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE));
    smaaEdges->setFilter(GL_LINEAR);
    smaaWeights->setFilter(GL_LINEAR);

    // The search table has 66-byte rows: upload both tables tightly packed.
    GLint unpackAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    {
        std::vector<unsigned char> buffer(SCRATCH_BYTES);

        // A table of any other size is not the table: an empty or short one
        // would leave SMAA working on zeros, silently.
        FILE* f = std::fopen(dataFilePath("textures/smaa_area.raw").c_str(), "rb");
        RT_ASSERT(f != NULL, "textures/smaa_area.raw not found.");
        size_t bytesRead = std::fread(buffer.data(), 1, AREA_BYTES + 1, f);
        std::fclose(f);
        RT_ASSERT(bytesRead == (size_t)AREA_BYTES, "textures/smaa_area.raw is not the SMAA area table: "
                                                       << (bytesRead > (size_t)AREA_BYTES ? "more than " : "")
                                                       << std::min(bytesRead, (size_t)AREA_BYTES) << " bytes instead of " << AREA_BYTES << ".");
        smaaArea.reset(new GLRenderTexture(AREA_WIDTH, AREA_HEIGHT, GL_RG8, GL_RG, GL_UNSIGNED_BYTE));
        glBindTexture(GL_TEXTURE_2D, smaaArea->texture());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RG8, AREA_WIDTH, AREA_HEIGHT, 0, GL_RG, GL_UNSIGNED_BYTE, buffer.data());

        f = std::fopen(dataFilePath("textures/smaa_search.raw").c_str(), "rb");
        RT_ASSERT(f != NULL, "textures/smaa_search.raw not found.");
        bytesRead = std::fread(buffer.data(), 1, SEARCH_BYTES + 1, f);
        std::fclose(f);
        RT_ASSERT(bytesRead == (size_t)SEARCH_BYTES, "textures/smaa_search.raw is not the SMAA search table: "
                                                         << (bytesRead > (size_t)SEARCH_BYTES ? "more than " : "")
                                                         << std::min(bytesRead, (size_t)SEARCH_BYTES) << " bytes instead of " << SEARCH_BYTES << ".");
        smaaSearch.reset(new GLRenderTexture(SEARCH_WIDTH, SEARCH_HEIGHT, GL_R8, GL_RED, GL_UNSIGNED_BYTE));
        glBindTexture(GL_TEXTURE_2D, smaaSearch->texture());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, SEARCH_WIDTH, SEARCH_HEIGHT, 0, GL_RED, GL_UNSIGNED_BYTE, buffer.data());
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
    RT_GL_ASSERT("Error during AAManager initialization.");
}

void AAManager::apply(GLRenderTexture& source, GLRenderTexture& target)
{
    switch (mode) {
    case FXAA:
        applyFXAA(source, target);
        break;
    case PXAA:
        fillPredicate(source);
        applyPXAA(source, target);
        break;
    case TPXAA:
        fillPredicate(source);
        applyTPXAA(source, target);
        break;
    case SMAA:
        applySMAA(source, target);
        break;
    default:
        // Plain copy: fixed-function texturing of unit 0, same size, pixel for pixel.
        runPass(nullptr, { source.texture() }, target);
        break;
    }
}

void AAManager::applyFXAA(GLRenderTexture& source, GLRenderTexture& target)
{
    runPass(fxaaProgram.get(), { source.texture() }, target);
}

void AAManager::applySMAA(GLRenderTexture& source, GLRenderTexture& target)
{
    source.setFilter(GL_LINEAR);
    glDisable(GL_BLEND);

    // Edge flags, left in red and top in green.
    runPass(smaaEdgeProgram.get(), { source.texture() }, *smaaEdges, TargetContents::Clear);

    // Blending weights from the edge shapes and the two tables.
    runPass(smaaWeightProgram.get(), { smaaEdges->texture(), smaaArea->texture(), smaaSearch->texture() }, *smaaWeights,
            TargetContents::Clear);

    // Neighbourhood blending into the target, written as sRGB.
    glEnable(GL_FRAMEBUFFER_SRGB);
    runPass(smaaBlendProgram.get(), { source.texture(), smaaWeights->texture() }, target);
    glDisable(GL_FRAMEBUFFER_SRGB);
}

// Init and fill, common to both predicate modes: edge data into M0 and M1,
// then the per-pixel predicate into P through image stores.
void AAManager::fillPredicate(GLRenderTexture& source)
{
    predicateData->bindAsTarget();
    glBindTexture(GL_TEXTURE_2D, source.texture());
    source.setFilter(GL_NEAREST);
    initPredicateProgram->use();
    drawFullScreenQuad();
    initPredicateProgram->unuse();
    predicateData->unbindAsTarget();
    source.setFilter(GL_LINEAR);

    fillPredicateProgram->use();
    glBindTexture(GL_TEXTURE_2D, predicateData->texture(0));
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, predicateData->texture(1));
    glActiveTexture(GL_TEXTURE0);
    glBindImageTexture(0, predicate->texture(), 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_RGBA8);
    RT_GL_ASSERT("BindImageTexture bugged out.");

    // No render target: the draw goes to the window, whose output rectangle
    // may be smaller than the frame or reach beyond the window (1:N scaling),
    // and fragments outside the window are never shaded. So the quad covers
    // the window's lower left corner, at most frame-sized, and each fragment
    // stores the block of frame pixels that falls on it. Colour writes are
    // masked: only P is wanted. A minimised window has no pixels, and P keeps
    // the last predicate.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glViewport(0, 0, std::min(windowWidth, frameWidth), std::min(windowHeight, frameHeight));
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    drawFullScreenQuad();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    fillPredicateProgram->unuse();
    // The next pass fetches P as a texture.
    glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
}

void AAManager::setWindowSize(int width, int height)
{
    windowWidth = width;
    windowHeight = height;
}

void AAManager::applyPXAA(GLRenderTexture& source, GLRenderTexture& target)
{
    runPass(applyPredicateProgram.get(), { predicate->texture(), source.texture() }, target);
}

void AAManager::applyTPXAA(GLRenderTexture& source, GLRenderTexture& target)
{
    GLRenderTexture& current = history == 0 ? *history0 : *history1;
    GLRenderTexture& previous = history == 0 ? *history1 : *history0;

    runPass(extendPredicateProgram.get(), { predicate->texture(), previous.texture() }, current);
    runPass(applyPredicateTempProgram.get(), { current.texture(), source.texture() }, target);

    history = 1 - history;
}

// At inf or NaN the range would be stuck for good: sums stay within
// +-PREDICATE_RANGE_LIMIT, and a NaN step changes nothing.
static float clampedSum(float value, float delta)
{
    float sum = value + delta;
    if (std::isnan(sum))
        return value;
    return std::max(-PREDICATE_RANGE_LIMIT, std::min(PREDICATE_RANGE_LIMIT, sum));
}

void AAManager::adjustPredicateRange(float deltaFacN, float deltaFac)
{
    fac = clampedSum(fac, deltaFac);
    facN = clampedSum(facN, deltaFacN);
    initPredicateProgram->setFloat("fac", fac);
    initPredicateProgram->setFloat("facN", facN);
    initPredicateProgram->unuse();
    showMessage(formatString("Adjusted predicate range to: %3.2f - %3.2f", (double)fac, (double)facN));
}
