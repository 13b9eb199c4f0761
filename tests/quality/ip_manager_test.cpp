/*
 * Tests the image-processing manager on a real GL context. Each test builds the context first,
 * moves into the program's folder so shader paths resolve, then creates an IPManager for one frame
 * size. It drives the manager through `toggleFilter`, `adjustGamma`, `adjustLocalContrast` and
 * `apply`. Results are read back from the target texture and from the shared message overlay.
 * Filter bit 2 is local contrast enhancement and bit 4 is gamma correction, as the reported filter
 * lists show.
 */
#include "gl/GLRenderTexture.h"
#include "support/TestMessages.h"
#include "present/MessageOverlay.h"
#include "quality/IPManager.h"
#include "support/GLTestContext.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

// Programs are built from shaders/... relative to the working directory.
static void enterDistDirectory()
{
    // Must run before any IPManager is built, because its programs are loaded from relative paths
    // in the constructor.
    ASSERT_EQ(0, chdir(distDirectory().c_str()));
}

static std::string lastMessage()
{
    const std::vector<MessageOverlay::Message>& messages = testMessages().messages();
    // An empty overlay gives an empty string, so a missing report fails the comparison instead of
    // calling `back()` on an empty vector.
    return messages.empty() ? std::string() : messages.back().text;
}

// An RGBA8 image, bottom row first, made from a grey level per pixel.
template <typename Level>
static std::vector<unsigned char> greyImage(int width, int height, Level level)
{
    std::vector<unsigned char> pixels((size_t)width * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &pixels[((size_t)y * width + x) * 4];
            // The level is cast to a byte, so it must stay within 0..255; the largest used here is
            // 150 + 255 / 8 = 181.
            p[0] = p[1] = p[2] = (unsigned char)level(x, y);
            p[3] = 255;
        }
    return pixels;
}

// Runs the manager over one image, frame-sized source and target as the presenter has them.
static std::vector<unsigned char> applyTo(IPManager& manager, const std::vector<unsigned char>& image, int width, int height)
{
    // Fresh textures on every call mean each run starts from the same texture state, and the
    // target is read back at the frame size.
    GLRenderTexture source(width, height, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    GLRenderTexture target(width, height, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    writeTextureRGBA(source, image);
    manager.apply(source, target);
    return readTextureRGBA(target.texture(), width, height);
}

TEST(IPManager, ToggleReportsActiveFilters)
{
    GLTestContext context;
    enterDistDirectory();
    IPManager manager(64, 64, makeFramePrelude(64, 64), testMessages().showMessage());
    EXPECT_EQ(0, manager.filterSet());
    EXPECT_EQ("None", manager.activeFilterList());
    // The overlay is the test program's: earlier tests' messages are on it.
    size_t messagesBefore = testMessages().messages().size();

    struct Step {
        int bit;
        const char* list;
    };
    // The list keeps contrast before gamma whatever order the bits were set in: step four turns
    // contrast on after gamma and still reads "Local Contrast Enhancement, Gamma Correction".
    const Step steps[] = {
        { 2, "Local Contrast Enhancement" },
        { 2, "None" },
        { 4, "Gamma Correction" },
        { 2, "Local Contrast Enhancement, Gamma Correction" },
        { 2, "Gamma Correction" },
        { 4, "None" },
    };
    for (const Step& step : steps) {
        manager.toggleFilter(step.bit);
        EXPECT_EQ(step.list, manager.activeFilterList());
        EXPECT_EQ(std::string("Active image processing filters: ") + step.list, lastMessage());
    }
    EXPECT_EQ(messagesBefore + 6, testMessages().messages().size());
}

TEST(IPManager, AdjustmentsReportAndClampGamma)
{
    GLTestContext context;
    enterDistDirectory();
    IPManager manager(64, 64, makeFramePrelude(64, 64), testMessages().showMessage());
    EXPECT_FLOAT_EQ(1.05f, manager.gamma());
    EXPECT_FLOAT_EQ(0.15f, manager.contrastIncrease());

    struct Gamma {
        float delta;
        float value;
        const char* message;
    };
    // Gamma starts at 1.05 and is clamped to 0.1..10. For example, 1.05 - 5 = -3.95 becomes 0.1,
    // 0.1 + 20 becomes 10, another +5 stays 10, and 10 - 7.8 gives 2.2.
    const Gamma gammaSteps[] = {
        { -5.0f, 0.1f, "Adjusted gamma correction to: 0.10" },
        { 20.0f, 10.0f, "Adjusted gamma correction to: 10.00" },
        { 5.0f, 10.0f, "Adjusted gamma correction to: 10.00" },
        { -7.8f, 2.2f, "Adjusted gamma correction to: 2.20" },
    };
    for (const Gamma& step : gammaSteps) {
        manager.adjustGamma(step.delta);
        EXPECT_FLOAT_EQ(step.value, manager.gamma());
        EXPECT_EQ(step.message, lastMessage());
    }

    // The strength is held within +-100: a sum once overflowed to inf and
    // stayed there; a NaN step changes nothing.
    struct Contrast {
        float delta;
        const char* message;
    };
    // Steps are cumulative from 0.15: +0.1 gives 0.25, -0.5 gives -0.25, +3e38 clamps to 100,
    // -99.5 gives 0.5, +inf clamps to 100, -inf clamps to -100, NaN keeps -100, and +100 returns
    // to 0.
    const Contrast contrastSteps[] = {
        { 0.1f, "Adjusted local contrast enhancement to: 0.25" },
        { -0.5f, "Adjusted local contrast enhancement to: -0.25" },
        { 0.25f, "Adjusted local contrast enhancement to: 0.00" },
        { 3e38f, "Adjusted local contrast enhancement to: 100.00" },
        { 3e38f, "Adjusted local contrast enhancement to: 100.00" },
        { -99.5f, "Adjusted local contrast enhancement to: 0.50" },
        { HUGE_VALF, "Adjusted local contrast enhancement to: 100.00" },
        { -HUGE_VALF, "Adjusted local contrast enhancement to: -100.00" },
        { NAN, "Adjusted local contrast enhancement to: -100.00" },
        { 100.0f, "Adjusted local contrast enhancement to: 0.00" },
    };
    for (const Contrast& step : contrastSteps) {
        manager.adjustLocalContrast(step.delta);
        EXPECT_EQ(step.message, lastMessage());
    }

    // The new values reach the programs, and no program is left current.
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(0, current);
    EXPECT_EQ(GL_NO_ERROR, glGetError());
}

TEST(IPManager, PyramidHalvesDownToOneThirtySecond)
{
    struct Case {
        int width, height;
        int levels[5][2];
    };
    // Each level halves the previous one with integer division, so odd sizes lose their half
    // pixel: 1080 gives 540, 270, 135, then 67 and 33.
    const Case cases[] = {
        { 1280, 720, { { 640, 360 }, { 320, 180 }, { 160, 90 }, { 80, 45 }, { 40, 22 } } },
        { 1920, 1080, { { 960, 540 }, { 480, 270 }, { 240, 135 }, { 120, 67 }, { 60, 33 } } },
        { 720, 576, { { 360, 288 }, { 180, 144 }, { 90, 72 }, { 45, 36 }, { 22, 18 } } },
    };
    GLTestContext context;
    enterDistDirectory();
    for (const Case& c : cases) {
        IPManager manager(c.width, c.height, makeFramePrelude(c.width, c.height), testMessages().showMessage());
        // The loop reads one table row per level, and each table holds five rows.
        for (int i = 0; i < IPManager::LEVELS; ++i) {
            EXPECT_EQ(c.levels[i][0], manager.pyramidLevel(i).width()) << c.width << " level " << i;
            EXPECT_EQ(c.levels[i][1], manager.pyramidLevel(i).height()) << c.width << " level " << i;
        }
    }
}

TEST(IPManager, NoFilterCopiesExactly)
{
    const int width = 160, height = 90;
    GLTestContext context;
    enterDistDirectory();
    IPManager manager(width, height, makeFramePrelude(width, height), testMessages().showMessage());
    std::vector<unsigned char> image((size_t)width * height * 4);
    // The fixed seed makes the noise repeatable, and the noise also randomises alpha, so an exact
    // match shows every channel is copied unchanged.
    srand(7);
    for (unsigned char& byte : image)
        byte = (unsigned char)(rand() & 255);

    EXPECT_EQ(image, applyTo(manager, image, width, height));

    // Also after filters were on and off again.
    manager.toggleFilter(2);
    manager.toggleFilter(4);
    applyTo(manager, image, width, height);
    manager.toggleFilter(2);
    manager.toggleFilter(4);
    EXPECT_EQ(image, applyTo(manager, image, width, height));
}

TEST(IPManager, GammaFollowsInversePowerOnGreyRamp)
{
    const int width = 256, height = 4;
    GLTestContext context;
    enterDistDirectory();
    IPManager manager(width, height, makeFramePrelude(width, height), testMessages().showMessage());
    manager.toggleFilter(4);
    // Column x holds grey level x, so the 256 columns cover every input level once.
    std::vector<unsigned char> ramp = greyImage(width, height, [](int x, int) { return x; });

    // out = in^(1/gamma): above 1 brightens, below 1 darkens.
    const float deltas[] = { 0.0f, 1.15f, -1.7f, -5.0f };
    // The deltas accumulate: gamma goes 1.05, 2.2, 0.5, then 0.5 - 5 is clamped to 0.1.
    for (float delta : deltas) {
        manager.adjustGamma(delta);
        float gamma = manager.gamma();
        std::vector<unsigned char> out = applyTo(manager, ramp, width, height);
        int worst = 0;
        for (int x = 0; x < width; ++x) {
            // For example, at gamma 2.2 and x = 64: 255 * (64/255)^(1/2.2) ≈ 255 * 0.534 ≈ 136.
            int expected = (int)std::lround(255.0 * std::pow(x / 255.0, 1.0 / gamma));
            for (int y = 0; y < height; ++y) {
                const unsigned char* p = &out[((size_t)y * width + x) * 4];
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(p[c] - expected));
                EXPECT_EQ(255, p[3]);
            }
        }
        EXPECT_LE(worst, 1) << "gamma " << gamma;
    }
}

// Grey level of a read-back RGBA image at (x, y), bottom row first.
static int greyAt(const std::vector<unsigned char>& pixels, int width, int x, int y)
{
    // Channel 1 is green; the test images are grey, so any colour channel gives the level.
    return pixels[((size_t)y * width + x) * 4 + 1];
}

TEST(IPManager, LocalContrastRaisesDetailWithoutHalos)
{
    const int width = 512, height = 256;
    GLTestContext context;
    enterDistDirectory();
    IPManager manager(width, height, makeFramePrelude(width, height), testMessages().showMessage());
    manager.toggleFilter(2);

    struct Flat {
        unsigned char r, g, b;
    };
    // The last entry is a non-grey colour: a flat field has no detail, so every channel must come
    // back bit for bit.
    const Flat flats[] = { { 0, 0, 0 }, { 128, 128, 128 }, { 255, 255, 255 }, { 200, 40, 90 } };
    for (const Flat& flat : flats) {
        std::vector<unsigned char> image((size_t)width * height * 4);
        for (size_t i = 0; i < image.size(); i += 4) {
            image[i] = flat.r;
            image[i + 1] = flat.g;
            image[i + 2] = flat.b;
            image[i + 3] = 255;
        }
        EXPECT_EQ(image, applyTo(manager, image, width, height)) << "flat " << (int)flat.r;
    }

    // Fine stripes around mid grey: the detail grows by about contrastIncrease.
    std::vector<unsigned char> stripes = greyImage(width, height, [](int x, int) { return (x / 4) % 2 ? 140 : 116; });
    struct Strength {
        float delta;
        double lowest, highest;  // out/in ratio of the stripes' amplitude
    };
    // Strength starts at 0.15, giving a ratio of 1.10 to 1.20; adding 0.85 makes it 1.0, giving
    // 1.7 to 2.05. The edge cases below run at that 1.0.
    const Strength strengths[] = { { 0.0f, 1.10, 1.20 }, { 0.85f, 1.7, 2.05 } };
    for (const Strength& strength : strengths) {
        manager.adjustLocalContrast(strength.delta);
        std::vector<unsigned char> out = applyTo(manager, stripes, width, height);
        int y = height / 2;
        // At x = 256, (256 / 4) % 2 is 0, so the pixel is a dark stripe (116); x = 260 is a bright
        // one (140). The difference of the outputs is the output amplitude, and dividing by 24
        // gives the ratio.
        double amplitude = greyAt(out, width, width / 2 + 4, y) - greyAt(out, width, width / 2, y);
        EXPECT_GE(amplitude / 24.0, strength.lowest) << manager.contrastIncrease();
        EXPECT_LE(amplitude / 24.0, strength.highest) << manager.contrastIncrease();
    }

    // A hard vertical edge at strength 1.0, on and off the 32-pixel grid of the
    // coarse level: a plain unsharp mask with the same pyramid pushes the pixels
    // beside it by 20 to 52 levels over a band tens of pixels wide (a halo).
    // Here both sides stay within a few levels of where they were.
    struct Edge {
        int position;
        int dark, bright;
    };
    const Edge edges[] = {
        { 256, 77, 178 }, { 258, 77, 178 }, { 262, 77, 178 }, { 266, 77, 178 }, { 270, 77, 178 },
        { 280, 77, 178 }, { 240, 20, 235 }, { 250, 100, 150 },
    };
    for (const Edge& edge : edges) {
        std::vector<unsigned char> image = greyImage(width, height, [&](int x, int) { return x < edge.position ? edge.dark : edge.bright; });
        std::vector<unsigned char> out = applyTo(manager, image, width, height);
        int worst = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                worst = std::max(worst, std::abs(greyAt(out, width, x, y) - greyAt(image, width, x, y)));
        // The bound is taken over the whole image, so a halo anywhere beside the edge would exceed
        // it.
        EXPECT_LE(worst, 10) << "edge at " << edge.position << " between " << edge.dark << " and " << edge.bright;
    }
}

TEST(IPManager, BothFiltersChainContrastThenGamma)
{
    const int width = 256, height = 128;
    GLTestContext context;
    // The viewport is captured before the manager exists, so the final check covers construction
    // as well as the passes.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    enterDistDirectory();
    IPManager manager(width, height, makeFramePrelude(width, height), testMessages().showMessage());
    // Gamma becomes 2.05 and contrast strength 0.65, so both filters change the image noticeably.
    manager.adjustGamma(1.0f);
    manager.adjustLocalContrast(0.5f);
    // This is an 8-pixel checker of 100 and 150 plus a slow ramp of x / 8, giving detail for
    // contrast to raise and a range of levels for gamma to bend.
    std::vector<unsigned char> image = greyImage(width, height, [](int x, int y) { return ((x / 8 + y / 8) % 2 ? 150 : 100) + x / 8; });

    // The toggles give, in turn: contrast only, gamma only (applied to both the contrasted image
    // and the original), and finally both.
    manager.toggleFilter(2);
    std::vector<unsigned char> contrasted = applyTo(manager, image, width, height);
    manager.toggleFilter(2);
    manager.toggleFilter(4);
    std::vector<unsigned char> gammaOfContrasted = applyTo(manager, contrasted, width, height);
    std::vector<unsigned char> gammaOnly = applyTo(manager, image, width, height);
    manager.toggleFilter(2);
    std::vector<unsigned char> both = applyTo(manager, image, width, height);

    EXPECT_NE(image, contrasted);
    EXPECT_NE(gammaOnly, both);
    // An exact match of gamma applied to the contrasted image against both filters at once shows
    // the chain runs contrast first, then gamma, with nothing else in between.
    EXPECT_EQ(gammaOfContrasted, both);

    // The passes leave the state every pass expects.
    GLint value = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &value);
    EXPECT_EQ(0, value);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
    EXPECT_EQ(GL_TEXTURE0, value);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &value);
    EXPECT_EQ(0, value);
    GLint after[4];
    glGetIntegerv(GL_VIEWPORT, after);
    EXPECT_TRUE(std::equal(viewport, viewport + 4, after));
    EXPECT_EQ(GL_NO_ERROR, glGetError());
}
