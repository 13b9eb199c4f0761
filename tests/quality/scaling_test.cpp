/*
 * Checks ScalingManager's four modes on a hidden GL window. Each test first makes a
 * ScalingFixture, because the manager needs a current context and loads its shaders by paths
 * relative to the dist directory. It then builds the manager for a frame size, uploads pixels into
 * a GLRenderTexture source, sets manager.mode and calls drawScaled. That helper clears the window,
 * sets the output viewport, applies the manager and reads the window back. Lanczos output is
 * compared with referenceLanczos, a CPU evaluation of lanczos3. GL state, texture contents and the
 * number of live GL objects are checked directly.
 */
#include "gl/GLFragmentProgram.h"
#include "gl/GLRenderTexture.h"
#include "quality/ScalingManager.h"
#include "support/GLTestContext.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <GL/glew.h>

// Every test builds the programs from relative shader paths, so it works in dist/.
struct ScalingFixture {
    // Declared first, so it is built first, moving into a fresh temporary directory. It is also
    // destroyed last, after the context, returning to the starting directory and removing the
    // temporary one.
    ScopedWorkingDirectory scratch;
    GLTestContext context;
    // Every readback below fits the default 128 by 128 window: the widest target is 120 pixels and
    // the tallest 60.
    ScalingFixture(int windowWidth = 128, int windowHeight = 128)
        : context(windowWidth, windowHeight)
    {
        // The move into dist comes after the context exists, so shaders and textures named by
        // relative paths resolve from there.
        chdir(distDirectory().c_str());
    }
    // Going back into the scratch directory leaves the working directory as scratch set it, before
    // scratch's own destructor returns to the original one.
    ~ScalingFixture() { chdir(scratch.path().c_str()); }
};

// Deterministic noise: the same seed always gives the same image, so a failure repeats on the next
// run.
static std::vector<unsigned char> randomPixels(int width, int height, uint32_t seed)
{
    std::vector<unsigned char> pixels((size_t)width * height * 4);
    for (size_t i = 0; i < pixels.size(); i++) {
        // A linear congruential step. Each colour byte takes the top eight bits of the state, and
        // every fourth byte is alpha, kept at 255.
        seed = seed * 1664525u + 1013904223u;
        pixels[i] = (i % 4 == 3) ? 255 : (unsigned char)(seed >> 24);
    }
    return pixels;
}

// Draws the source with the manager into the window, the output rectangle at
// (x, y, width, height), and reads back the window's lower left corner. The
// window, not a render texture: the adaptive mode's own pass ends by going
// back to the window's framebuffer, as the presenter expects.
static std::vector<unsigned char> drawScaled(ScalingManager& manager, GLRenderTexture& source,
                                             int targetWidth, int targetHeight,
                                             int x, int y, int width, int height)
{
    // Clearing first makes everything the manager does not draw read back as zero. The viewport
    // then becomes the output rectangle, which may reach outside the window, as with the negative
    // origin in the larger-rectangle case.
    glViewport(0, 0, targetWidth, targetHeight);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glViewport(x, y, width, height);
    manager.apply(source);
    std::vector<unsigned char> pixels((size_t)targetWidth * targetHeight * 4);
    // Alignment 1 keeps rows tightly packed in the vector; the default 4 is put back afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Rows come back bottom first, the same order as the uploaded frame, so indices compare
    // directly.
    glReadPixels(0, 0, targetWidth, targetHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return pixels;
}

// Lanczos kernel with a = 3, sinc(x)·sinc(x/3) written out as 3·sin(πx)·sin(πx/3)/(πx)².
static double lanczos3(double x)
{
    x = std::fabs(x);
    if (x >= 3.0)
        return 0.0;
    // At x = 0 the quotient would be 0/0, so its limit 1 is returned instead.
    if (x < 1e-12)
        return 1.0;
    double px = M_PI * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// Lanczos a = 3 straight from the formula: pixel centres aligned, edges
// repeated, the kernel widened by the shrink factor (at most 4).
static std::vector<double> referenceLanczos(const std::vector<unsigned char>& frame, int frameWidth, int frameHeight,
                                            int width, int height)
{
    std::vector<double> out((size_t)width * height * 3);
    // Only shrinking widens the kernel. 32 to 20 gives 1.6, and enlarging gives 1. 60 to 12 would
    // give 5 but is capped at 4.
    double stretchX = std::min(4.0, std::max(1.0, (double)frameWidth / width));
    double stretchY = std::min(4.0, std::max(1.0, (double)frameHeight / height));
    for (int y = 0; y < height; y++) {
        // Output pixel centres are mapped onto source pixel centres. With 16 source pixels over
        // 40, x = 0 lands at u = 0.5 · 0.4 − 0.5 = −0.3.
        double v = (y + 0.5) * frameHeight / height - 0.5;
        for (int x = 0; x < width; x++) {
            double u = (x + 0.5) * frameWidth / width - 0.5;
            double sum[3] = { 0, 0, 0 };
            double weightSum = 0;
            // Every tap strictly inside the reach of 3·stretch is used. For v = −0.3 and stretch 1
            // that is rows −3 to 2, six taps; rows beyond the frame reuse the edge row.
            for (int ty = (int)std::floor(v - 3 * stretchY) + 1; ty <= (int)std::floor(v + 3 * stretchY); ty++) {
                double wy = lanczos3((ty - v) / stretchY);
                int cy = std::min(std::max(ty, 0), frameHeight - 1);
                for (int tx = (int)std::floor(u - 3 * stretchX) + 1; tx <= (int)std::floor(u + 3 * stretchX); tx++) {
                    double w = wy * lanczos3((tx - u) / stretchX);
                    int cx = std::min(std::max(tx, 0), frameWidth - 1);
                    for (int c = 0; c < 3; c++)
                        sum[c] += w * frame[((size_t)cy * frameWidth + cx) * 4 + c];
                    weightSum += w;
                }
            }
            // Dividing by the weight total keeps flat areas flat, because a truncated or widened
            // kernel's weights do not sum to exactly one. The clamp matches what an 8-bit target
            // can store.
            for (int c = 0; c < 3; c++)
                out[((size_t)y * width + x) * 3 + c] = std::min(255.0, std::max(0.0, sum[c] / weightSum));
        }
    }
    // RGB only, three doubles per pixel, with rows bottom first like the frame.
    return out;
}

TEST(ScalingManager, ModeNames)
{
    // The index is the value manager.mode takes in the tests below: 0 bilinear, 1 nearest, 2 fixed
    // Lanczos, 3 adaptive.
    EXPECT_STREQ("Bilinear", scalingModeNames[0]);
    EXPECT_STREQ("Nearest Neighbour", scalingModeNames[1]);
    EXPECT_STREQ("Fixed Lanczos", scalingModeNames[2]);
    EXPECT_STREQ("Adaptive Lanczos", scalingModeNames[3]);
}

TEST(ScalingManager, TableHoldsTheLanczosWeights)
{
    ScalingFixture fixture;
    ScalingManager manager(32, 18, makeFramePrelude(32, 18));
    // A new manager starts in mode 0.
    EXPECT_EQ(0, manager.mode);
    const GLRenderTexture& table = manager.lanczosTable();
    // 64 phases across, 8 taps up.
    ASSERT_EQ(64, table.width());
    ASSERT_EQ(8, table.height());

    GLint internalFormat = 0, minFilter = 0, magFilter = 0, wrapS = 0, wrapT = 0;
    glBindTexture(GL_TEXTURE_2D, table.texture());
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internalFormat);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
    // A single-channel 16-bit float texture, filtered linearly between phases and clamped at its
    // ends.
    EXPECT_EQ(GL_LUMINANCE16F_ARB, internalFormat);
    EXPECT_EQ(GL_LINEAR, minFilter);
    EXPECT_EQ(GL_LINEAR, magFilter);
    EXPECT_EQ(GL_CLAMP_TO_EDGE, wrapS);
    EXPECT_EQ(GL_CLAMP_TO_EDGE, wrapT);

    std::vector<float> weights(64 * 8);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE, GL_FLOAT, weights.data());
    for (int tap = 0; tap < 8; tap++) {
        for (int i = 0; i < 64; i++) {
            // Row tap at phase i holds the weight at distance tap − 3 − i/63, so phases 0 and 63
            // span one whole pixel of offset. Taps 0 and 7 always sit at |x| ≥ 3 and must read
            // zero. The 1e-3 tolerance allows for 16-bit float rounding.
            double x = tap - 3 - i / 63.0;
            EXPECT_NEAR(lanczos3(x), weights[tap * 64 + i], 1e-3) << "tap " << tap << " phase " << i;
        }
    }
    // The weights of one phase over the six taps sum to about one.
    for (int i = 0; i < 64; i++) {
        double sum = 0;
        for (int tap = 0; tap < 8; tap++)
            sum += weights[tap * 64 + i];
        EXPECT_NEAR(1.0, sum, 0.02) << "phase " << i;
    }
    EXPECT_EQ(GL_NO_ERROR, glGetError());
}

// Construction and every mode leave the state a pass must leave behind.
TEST(ScalingManager, LeavesThePassConventionsInPlace)
{
    ScalingFixture fixture;
    // The viewport is set to odd values before construction, so a pass that resets it to anything
    // else fails the checks below.
    glViewport(4, 3, 40, 30);
    ScalingManager manager(16, 12, makeFramePrelude(16, 12));
    GLRenderTexture source(16, 12, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    writeTextureRGBA(source, randomPixels(16, 12, 7));
    // Mode −1 checks the state left by construction alone; 0 to 3 then check each mode's apply in
    // turn, on the same manager.
    for (int mode = -1; mode < 4; mode++) {
        if (mode >= 0) {
            manager.mode = mode;
            manager.apply(source);
        }
        GLint program = -1, unit = 0, framebuffer = -1, viewport[4] = { 0, 0, 0, 0 };
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        glGetIntegerv(GL_VIEWPORT, viewport);
        // After any pass: no program in use, unit 0 active, the window's framebuffer bound and the
        // caller's viewport untouched.
        EXPECT_EQ(0, program) << "mode " << mode;
        EXPECT_EQ(GL_TEXTURE0, unit) << "mode " << mode;
        EXPECT_EQ(0, framebuffer) << "mode " << mode;
        EXPECT_EQ(4, viewport[0]);
        EXPECT_EQ(3, viewport[1]);
        EXPECT_EQ(40, viewport[2]);
        EXPECT_EQ(30, viewport[3]);
        EXPECT_EQ(GL_NO_ERROR, glGetError()) << "mode " << mode;
    }
}

TEST(ScalingManager, NearestNeighbourLeavesTheSourceLinear)
{
    ScalingFixture fixture;
    ScalingManager manager(16, 12, makeFramePrelude(16, 12));
    GLRenderTexture source(16, 12, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    writeTextureRGBA(source, randomPixels(16, 12, 3));
    manager.mode = 1;
    drawScaled(manager, source, 40, 30, 0, 0, 40, 30);
    GLint minFilter = 0, magFilter = 0;
    // After a nearest draw, the source's own filters must still read GL_LINEAR, so a bilinear draw
    // of the same texture still filters.
    glBindTexture(GL_TEXTURE_2D, source.texture());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    EXPECT_EQ(GL_LINEAR, minFilter);
    EXPECT_EQ(GL_LINEAR, magFilter);
}

TEST(ScalingManager, NearestNeighbourAtWholeFactorsMakesBlocks)
{
    ScalingFixture fixture;
    const int frameWidth = 12, frameHeight = 8;
    ScalingManager manager(frameWidth, frameHeight, makeFramePrelude(frameWidth, frameHeight));
    GLRenderTexture source(frameWidth, frameHeight, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    std::vector<unsigned char> frame = randomPixels(frameWidth, frameHeight, 11);
    writeTextureRGBA(source, frame);
    manager.mode = 1;
    // Whole factors 1 to 5, the largest output being 60 by 40.
    for (int n = 1; n <= 5; n++) {
        int width = frameWidth * n, height = frameHeight * n;
        std::vector<unsigned char> out = drawScaled(manager, source, width, height, 0, 0, width, height);
        int wrong = 0;
        // Output pixel (x, y) must equal frame pixel (x / n, y / n) in all four bytes. For
        // example, at n = 3 output (7, 4) is frame (2, 1).
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                for (int c = 0; c < 4; c++)
                    wrong += out[((size_t)y * width + x) * 4 + c] != frame[((size_t)(y / n) * frameWidth + x / n) * 4 + c];
        EXPECT_EQ(0, wrong) << "1:" << n;
    }
}

TEST(ScalingManager, BilinearAndNearestAgreeAtFrameSize)
{
    ScalingFixture fixture;
    ScalingManager manager(20, 14, makeFramePrelude(20, 14));
    GLRenderTexture source(20, 14, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    std::vector<unsigned char> frame = randomPixels(20, 14, 5);
    writeTextureRGBA(source, frame);
    manager.mode = 0;
    // At 1:1 every output centre is a texel centre, so the bilinear weights fall wholly on one
    // texel. Both modes must return the frame bytes exactly, alpha included.
    std::vector<unsigned char> bilinear = drawScaled(manager, source, 20, 14, 0, 0, 20, 14);
    manager.mode = 1;
    std::vector<unsigned char> nearest = drawScaled(manager, source, 20, 14, 0, 0, 20, 14);
    EXPECT_EQ(frame, bilinear);
    EXPECT_EQ(frame, nearest);
}

// Both Lanczos modes against the formula. Random pixels are the hardest case;
// the adaptive mode is the plain filter there only where the picture is smooth,
// so it is checked on a smooth frame.
TEST(ScalingManager, LanczosMatchesTheFormula)
{
    struct Case {
        const char* name;
        int frameWidth, frameHeight;
        int targetWidth, targetHeight;     // what is read back
        int x, y, width, height;           // the output rectangle in the target
    };
    // In the larger-rectangle case, 16 pixels are enlarged 4 times to 64 at (−16, −16), and the 32
    // by 32 readback holds its middle. In the letterboxed case, rows 0 to 7 and 31 to 39 lie
    // outside the rectangle.
    const Case cases[] = {
        { "same size", 20, 14, 20, 14, 0, 0, 20, 14 },
        { "up 2.5", 16, 12, 40, 30, 0, 0, 40, 30 },
        { "up 1.5 (720p to 1080p)", 16, 10, 24, 15, 0, 0, 24, 15 },
        { "down 0.625 and 0.8", 32, 20, 20, 16, 0, 0, 20, 16 },
        { "down 0.2 (stretch capped at 4)", 60, 40, 12, 8, 0, 0, 12, 8 },
        { "narrower, taller", 16, 9, 12, 27, 0, 0, 12, 27 },
        { "1:4 rectangle larger than the target", 16, 16, 32, 32, -16, -16, 64, 64 },
        { "letterboxed", 16, 9, 40, 40, 0, 8, 40, 23 },
    };
    for (int smooth = 0; smooth < 2; smooth++) {
        for (const Case& c : cases) {
            // A new fixture for each case, so every case gets a fresh window and manager.
            ScalingFixture fixture;
            ScalingManager manager(c.frameWidth, c.frameHeight, makeFramePrelude(c.frameWidth, c.frameHeight));
            GLRenderTexture source(c.frameWidth, c.frameHeight, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
            std::vector<unsigned char> frame = randomPixels(c.frameWidth, c.frameHeight, 17);
            // Each channel of the smooth frame runs from 60 to 140 and changes by only a few
            // levels per pixel.
            if (smooth) {
                for (int y = 0; y < c.frameHeight; y++)
                    for (int x = 0; x < c.frameWidth; x++)
                        for (int k = 0; k < 3; k++)
                            frame[((size_t)y * c.frameWidth + x) * 4 + k] =
                                (unsigned char)(100 + 40 * std::sin(0.15 * x + 0.1 * y + k));
            }
            writeTextureRGBA(source, frame);
            // The reference is computed at the rectangle's size, not the target's.
            std::vector<double> reference = referenceLanczos(frame, c.frameWidth, c.frameHeight, c.width, c.height);
            // Mode 3 runs only on the smooth frame.
            for (int mode = 2; mode <= (smooth ? 3 : 2); mode++) {
                manager.mode = mode;
                std::vector<unsigned char> out = drawScaled(manager, source, c.targetWidth, c.targetHeight,
                                                            c.x, c.y, c.width, c.height);
                double worst = 0;
                for (int ty = 0; ty < c.targetHeight; ty++) {
                    for (int tx = 0; tx < c.targetWidth; tx++) {
                        // Target pixel in rectangle coordinates. Pixels outside the rectangle have
                        // no reference and are skipped.
                        int rx = tx - c.x, ry = ty - c.y;
                        if (rx < 0 || ry < 0 || rx >= c.width || ry >= c.height)
                            continue;
                        for (int k = 0; k < 3; k++) {
                            double expected = reference[((size_t)ry * c.width + rx) * 3 + k];
                            double got = out[((size_t)ty * c.targetWidth + tx) * 4 + k];
                            worst = std::max(worst, std::fabs(expected - got));
                        }
                    }
                }
                // At most 1.5 levels off in any channel, which leaves room for 8-bit rounding and
                // GPU precision.
                EXPECT_LE(worst, 1.5) << c.name << ", mode " << mode << (smooth ? ", smooth frame" : "");
            }
        }
    }
}

// A step between two greys, enlarged 2.5 times: the fixed filter over- and
// undershoots next to it (14 levels by the formula), the adaptive one stays
// within the two levels. (Shrunk, the widened kernel hardly overshoots at all.)
TEST(ScalingManager, AdaptiveLanczosRingsLessAtHardEdges)
{
    ScalingFixture fixture;
    const int frameWidth = 48, frameHeight = 8;
    ScalingManager manager(frameWidth, frameHeight, makeFramePrelude(frameWidth, frameHeight));
    GLRenderTexture source(frameWidth, frameHeight, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    // Filled with 255 first so alpha stays opaque. The colour bytes then take 64 left of x = 24
    // and 192 from there on.
    std::vector<unsigned char> frame((size_t)frameWidth * frameHeight * 4, 255);
    for (int y = 0; y < frameHeight; y++)
        for (int x = 0; x < frameWidth; x++)
            for (int k = 0; k < 3; k++)
                frame[((size_t)y * frameWidth + x) * 4 + k] = x < 24 ? 64 : 192;
    writeTextureRGBA(source, frame);

    // Indexed by mode, so slots 0 and 1 stay unused. Each slot holds the largest distance by which
    // a red byte (every fourth byte from 0) falls below 64 or rises above 192.
    int overshoot[4] = { 0, 0, 0, 0 };
    for (int mode = 2; mode <= 3; mode++) {
        manager.mode = mode;
        // 48 pixels drawn over 120 is the 2.5-times enlargement.
        std::vector<unsigned char> out = drawScaled(manager, source, 120, 8, 0, 0, 120, 8);
        for (size_t i = 0; i < out.size(); i += 4)
            overshoot[mode] = std::max({ overshoot[mode], 64 - (int)out[i], (int)out[i] - 192 });
    }
    // Asks for at least 12 of the 14 levels the formula gives.
    EXPECT_GE(overshoot[2], 12);
    EXPECT_LE(overshoot[3], 1);
}

TEST(ScalingManager, AdaptiveModeWritesTheSmoothnessImageAtFrameSize)
{
    ScalingFixture fixture;
    const int frameWidth = 32, frameHeight = 16;
    ScalingManager manager(frameWidth, frameHeight, makeFramePrelude(frameWidth, frameHeight));
    // The image exists from construction and is sized like the frame, whatever the output
    // rectangle.
    const GLRenderTexture& smoothness = manager.smoothnessImage();
    EXPECT_EQ(frameWidth, smoothness.width());
    EXPECT_EQ(frameHeight, smoothness.height());

    GLRenderTexture source(frameWidth, frameHeight, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    // A flat colour up to a hard edge at x = 16, white after it.
    std::vector<unsigned char> frame((size_t)frameWidth * frameHeight * 4, 255);
    // Left half coloured (40, 70, 100); the right half keeps the 255 fill.
    for (int y = 0; y < frameHeight; y++)
        for (int x = 0; x < 16; x++)
            for (int k = 0; k < 3; k++)
                frame[((size_t)y * frameWidth + x) * 4 + k] = (unsigned char)(40 + 30 * k);
    writeTextureRGBA(source, frame);

    // Output rectangles smaller and larger than the frame.
    const int sizes[][2] = { { 20, 10 }, { 80, 60 } };
    // 20 by 10 shrinks the 32 by 16 frame and 80 by 60 enlarges it; the image must come out the
    // same for both.
    for (const auto& size : sizes) {
        manager.mode = 3;
        drawScaled(manager, source, size[0], size[1], 0, 0, size[0], size[1]);
        // RGB must be the frame unchanged. Alpha is the smoothness: 0 on columns 14 to 17, the two
        // on each side of the edge, and 255 everywhere else, both on the flat colour and on the
        // white.
        std::vector<unsigned char> image = readTextureRGBA(smoothness.texture(), frameWidth, frameHeight);
        for (int y = 0; y < frameHeight; y++) {
            for (int x = 0; x < frameWidth; x++) {
                size_t i = ((size_t)y * frameWidth + x) * 4;
                for (int k = 0; k < 3; k++)
                    ASSERT_EQ(frame[i + k], image[i + k]) << x << "," << y;
                bool nearEdge = x >= 14 && x <= 17;
                EXPECT_EQ(nearEdge ? 0 : 255, image[i + 3]) << x << "," << y;
            }
        }
    }
}

static int countLiveObjects()
{
    int count = 0;
    // Probes names 1 to 255 for four object kinds. Each glIs call adds 1 for a live object, so
    // only names below 256 are counted.
    for (GLuint name = 1; name < 256; name++)
        count += glIsProgram(name) + glIsShader(name) + glIsTexture(name) + glIsFramebuffer(name);
    return count;
}

TEST(ScalingManager, DestroyingReleasesProgramsAndTextures)
{
    ScalingFixture fixture;
    int before = countLiveObjects();
    // Created on the heap so it can be destroyed mid-test while the context still exists.
    ScalingManager* manager = new ScalingManager(16, 12, makeFramePrelude(16, 12));
    // Four programs with their shaders, two textures with their framebuffers.
    EXPECT_EQ(before + 12, countLiveObjects());
    delete manager;
    // A return to the starting count means every object the constructor made was deleted.
    EXPECT_EQ(before, countLiveObjects());
}
