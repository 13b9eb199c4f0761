#include "core/Assert.h"
#include "support/TestMessages.h"
#include "gl/FullScreenQuad.h"
#include "present/MessageOverlay.h"
#include "quality/AAManager.h"
#include "support/GLTestContext.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

// Frame and window sizes differ on purpose: the passes must follow the frame.
static const int W = 64, H = 48;

// An aliased scene: a dark background, a bright disc and a tilted bright bar,
// every pixel either inside or outside (no anti-aliasing).
static std::vector<unsigned char> aliasedScene(int w, int h, float shift = 0.0f)
{
    std::vector<unsigned char> pixels((size_t)w * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float px = x + 0.5f, py = y + 0.5f;
            float dx = px - (w * 0.35f + shift), dy = py - h * 0.5f;
            bool disc = dx * dx + dy * dy < (h * 0.3f) * (h * 0.3f);
            float along = 0.28f * px - py + h * 0.75f;
            bool bar = along > 0.0f && along < 4.0f && px > w * 0.55f;
            unsigned char* p = &pixels[4 * ((size_t)y * w + x)];
            p[0] = disc ? 230 : (bar ? 250 : 20);
            p[1] = disc ? 200 : (bar ? 240 : 30);
            p[2] = disc ? 40 : (bar ? 220 : 50);
            p[3] = 255;
        }
    }
    return pixels;
}

static void fillTexture(GLRenderTexture& texture, float value)
{
    texture.bindAsTarget();
    glClearColor(value, value, value, value);
    glClear(GL_COLOR_BUFFER_BIT);
    texture.unbindAsTarget();
}

static std::vector<unsigned char> read(GLRenderTexture& texture)
{
    return readTextureRGBA(texture.texture(), texture.width(), texture.height());
}

static GLint minFilterOf(GLRenderTexture& texture)
{
    GLint filter = 0;
    glBindTexture(GL_TEXTURE_2D, texture.texture());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    return filter;
}

// The manager's files are opened by relative paths from the program's folder.
struct AATest : testing::Test {
    GLTestContext context{ 80, 60 };
    std::string prelude = makeFramePrelude(W, H);
    void SetUp() override { ASSERT_EQ(0, chdir(distDirectory().c_str())); }
};

TEST_F(AATest, ModeNames)
{
    const char* expected[5] = { "None", "FXAA", "PXAA", "TPXAA", "SMAA" };
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(expected[i], aaModeNames[i]);
}

TEST_F(AATest, StartsInModeZeroWithTheRangeAndFirstHistoryAndNoGLError)
{
    AAManager aa(W, H, prelude, testMessages().showMessage());
    EXPECT_EQ(0, aa.mode);
    EXPECT_FLOAT_EQ(0.07f, aa.predicateFac());
    EXPECT_FLOAT_EQ(0.15f, aa.predicateFacN());
    EXPECT_EQ(0, aa.historyIndex());
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(std::vector<unsigned char>((size_t)W * H * 4, 0), read(aa.historyTexture(i))) << "history " << i;
    EXPECT_EQ(GL_NO_ERROR, glGetError());
    GLint current = -1, unit = -1, alignment = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(0, current);
    EXPECT_EQ(GL_TEXTURE0, unit);
    EXPECT_EQ(4, alignment);
}

TEST_F(AATest, ModeZeroIsAnExactCopy)
{
    AAManager aa(W, H, prelude, testMessages().showMessage());
    GLRenderTexture source(W, H, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE), target(W, H, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    std::vector<unsigned char> noise((size_t)W * H * 4);
    srand(7);
    for (unsigned char& byte : noise)
        byte = (unsigned char)(rand() & 255);
    writeTextureRGBA(source, noise);
    aa.apply(source, target);
    EXPECT_EQ(noise, read(target));
}

// Every mode works on its first frame and gives the same picture however it
// was reached; the anti-aliasing modes change edge pixels only and keep the
// picture's interior and background exactly. The temporal mode is left out of
// the repeatability check: it depends on its history by design.
TEST_F(AATest, EveryModeWorksAtAnyFrameWithoutWarmUp)
{
    AAManager aa(W, H, prelude, testMessages().showMessage());
    GLRenderTexture source(W, H, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE), target(W, H, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    std::vector<unsigned char> scene = aliasedScene(W, H);
    writeTextureRGBA(source, scene);

    std::vector<unsigned char> first[5];
    const int order[5] = { 4, 1, 3, 2, 0 };
    for (int mode : order) {
        SCOPED_TRACE(aaModeNames[mode]);
        aa.mode = mode;
        aa.apply(source, target);
        first[mode] = read(target);
        EXPECT_EQ(GL_NO_ERROR, glGetError());
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(80, viewport[2]);
        EXPECT_EQ(60, viewport[3]);

        int changed = 0, changedAwayFromEdges = 0;
        for (int y = 2; y < H - 2; ++y) {
            for (int x = 2; x < W - 2; ++x) {
                size_t at = 4 * ((size_t)y * W + x);
                bool differs = false;
                for (int c = 0; c < 3; ++c)
                    differs = differs || std::abs(first[mode][at + c] - scene[at + c]) > 2;
                bool nearEdge = false;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx)
                        nearEdge = nearEdge || scene[4 * ((size_t)(y + dy) * W + x + dx)] != scene[at];
                changed += differs;
                changedAwayFromEdges += differs && !nearEdge;
            }
        }
        if (mode == 0)
            EXPECT_EQ(0, changed);
        else
            EXPECT_GT(changed, 40);
        EXPECT_EQ(0, changedAwayFromEdges);
    }
    for (int mode : { 1, 2, 4 }) {
        SCOPED_TRACE(aaModeNames[mode]);
        aa.mode = mode;
        aa.apply(source, target);
        EXPECT_EQ(first[mode], read(target));
    }
}

TEST_F(AATest, SmaaClearsEdgesAndWeightsAndLeavesSourceLinearAndBlendingOff)
{
    AAManager aa(W, H, prelude, testMessages().showMessage());
    GLRenderTexture source(W, H, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE), target(W, H, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    std::vector<unsigned char> flat((size_t)W * H * 4, 90);
    writeTextureRGBA(source, flat);
    fillTexture(aa.smaaEdgeTexture(), 1.0f);
    fillTexture(aa.smaaWeightTexture(), 1.0f);
    source.setFilter(GL_NEAREST);
    glEnable(GL_BLEND);

    aa.mode = 4;
    aa.apply(source, target);
    std::vector<unsigned char> zeros((size_t)W * H * 4, 0);
    EXPECT_EQ(zeros, read(aa.smaaEdgeTexture()));
    EXPECT_EQ(zeros, read(aa.smaaWeightTexture()));
    EXPECT_EQ(flat, read(target));
    EXPECT_EQ(GL_LINEAR, minFilterOf(source));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_FRAMEBUFFER_SRGB));
}

TEST_F(AATest, PredicateModesLeaveSourceLinear)
{
    AAManager aa(W, H, prelude, testMessages().showMessage());
    GLRenderTexture source(W, H, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE), target(W, H, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    writeTextureRGBA(source, aliasedScene(W, H));
    for (int mode : { 2, 3 }) {
        source.setFilter(GL_NEAREST);
        aa.mode = mode;
        aa.apply(source, target);
        EXPECT_EQ(GL_LINEAR, minFilterOf(source)) << aaModeNames[mode];
    }
}

// Bright shapes on a dark ground, sampled once at each pixel centre
// (aliased) or 8 x 8 times and averaged (the truth).
typedef bool (*Shape)(float x, float y);

static std::vector<unsigned char> sampleShape(Shape inside, int samples)
{
    std::vector<unsigned char> pixels((size_t)W * H * 4);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            int hits = 0;
            for (int sy = 0; sy < samples; ++sy)
                for (int sx = 0; sx < samples; ++sx)
                    hits += inside(x + (sx + 0.5f) / samples, y + (sy + 0.5f) / samples);
            unsigned char value = (unsigned char)(20 + 200 * hits / (samples * samples));
            unsigned char* p = &pixels[4 * ((size_t)y * W + x)];
            p[0] = p[1] = p[2] = value;
            p[3] = 255;
        }
    }
    return pixels;
}

static double squaredError(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); i += 4)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    return sum;
}

// A line one pixel thick steps over its own edge lines at every stair; a
// shallow edge has stairs longer than a short search reaches. The predicate
// must rebuild both (a fraction of the aliased picture's error), and leave
// pixel-sized detail, whose corners tell no direction, exactly as it is.
TEST_F(AATest, PredicateRebuildsThinLinesAndShallowEdgesAndKeepsPixelDetail)
{
    struct Case {
        const char* name;
        Shape inside;
        double largestErrorRatio;  // to the aliased picture's
    };
    const Case cases[] = {
        { "thin line", [](float x, float y) { return std::fabs(y - (0.3f * x + 9.2f)) < 0.5f; }, 0.2 },
        { "shallow edge", [](float x, float y) { return y < 0.02f * x + 20.4f; }, 0.3 },
        { "pixel checker", [](float x, float y) { return ((int)x + (int)y) % 2 == 0; }, 0.0 },
    };
    AAManager aa(W, H, prelude, testMessages().showMessage());
    aa.mode = 2;
    GLRenderTexture source(W, H, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE), target(W, H, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> aliased = sampleShape(c.inside, 1), truth = sampleShape(c.inside, 8);
        writeTextureRGBA(source, aliased);
        aa.apply(source, target);
        std::vector<unsigned char> output = read(target);
        double aliasedError = squaredError(aliased, truth);
        EXPECT_LE(squaredError(output, truth), c.largestErrorRatio * aliasedError)
            << "aliased error " << aliasedError;
        if (c.largestErrorRatio == 0.0) {
            EXPECT_EQ(aliased, output);
        }
    }
}

TEST_F(AATest, HistoryFlipsOnlyInTemporalModeAndFramesWriteH0ThenH1)
{
    AAManager aa(W, H, prelude, testMessages().showMessage());
    GLRenderTexture source(W, H, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE), target(W, H, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    writeTextureRGBA(source, aliasedScene(W, H));
    for (int mode : { 0, 1, 2, 4 }) {
        aa.mode = mode;
        aa.apply(source, target);
        EXPECT_EQ(0, aa.historyIndex()) << aaModeNames[mode];
    }

    // Each temporal frame writes one history texture from this frame's
    // predicate P and the other history texture: where P is zero, the written
    // texture is zero; where a weight of P is non-zero and so is the history's,
    // it is P with a share of the history. Marks tell which texture was read
    // and which written.
    auto expectWrittenFrom = [&](GLRenderTexture& written, int mark) {
        std::vector<unsigned char> p = read(aa.predicateTexture()), h = read(written);
        int weights = 0;
        for (size_t i = 0; i < p.size(); ++i) {
            if (p[i] == 0) {
                ASSERT_EQ(0, h[i]) << "byte " << i;
            } else {
                ASSERT_NEAR(p[i] + 0.35 * (mark - p[i]), h[i], 2.0) << "byte " << i;
                ++weights;
            }
        }
        EXPECT_GT(weights, 20);
    };
    fillTexture(aa.historyTexture(0), 0.5f);
    fillTexture(aa.historyTexture(1), 1.0f);
    aa.mode = 3;
    aa.apply(source, target);
    EXPECT_EQ(1, aa.historyIndex());
    expectWrittenFrom(aa.historyTexture(0), 255);
    EXPECT_EQ(std::vector<unsigned char>((size_t)W * H * 4, 255), read(aa.historyTexture(1)));

    fillTexture(aa.historyTexture(0), 0.5f);
    aa.apply(source, target);
    EXPECT_EQ(0, aa.historyIndex());
    expectWrittenFrom(aa.historyTexture(1), 128);
    EXPECT_EQ(std::vector<unsigned char>((size_t)W * H * 4, 128), read(aa.historyTexture(0)));

    aa.mode = 2;
    aa.apply(source, target);
    EXPECT_EQ(0, aa.historyIndex());
}

TEST_F(AATest, AdjustPredicateRangeReportsTheRange)
{
    AAManager aa(W, H, prelude, testMessages().showMessage());
    struct Step {
        float deltaFacN, deltaFac;
        const char* message;
    };
    const Step steps[] = {
        { 0.0f, 0.0f, "Adjusted predicate range to: 0.07 - 0.15" },
        { 0.01f, 0.0f, "Adjusted predicate range to: 0.07 - 0.16" },
        { 0.0f, 0.01f, "Adjusted predicate range to: 0.08 - 0.16" },
        { -0.1f, -0.1f, "Adjusted predicate range to: -0.02 - 0.06" },
        { -0.1f, -0.1f, "Adjusted predicate range to: -0.12 - -0.04" },
        { 0.0f, 1.5f, "Adjusted predicate range to: 1.38 - -0.04" },
        // Held within +-100 (sums once overflowed to inf and stayed there);
        // a NaN step changes nothing.
        { 3e38f, 3e38f, "Adjusted predicate range to: 100.00 - 100.00" },
        { 3e38f, -HUGE_VALF, "Adjusted predicate range to: -100.00 - 100.00" },
        { NAN, NAN, "Adjusted predicate range to: -100.00 - 100.00" },
        { -99.85f, 100.07f, "Adjusted predicate range to: 0.07 - 0.15" },
    };
    for (const Step& step : steps) {
        size_t before = testMessages().messages().size();
        aa.adjustPredicateRange(step.deltaFacN, step.deltaFac);
        ASSERT_EQ(before + 1, testMessages().messages().size());
        EXPECT_EQ(step.message, testMessages().messages().back().text);
    }
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(0, current);
}

// The range reaches the init shader: a step of 0.12 on a dark ground is an
// edge at the start values and no longer one once the range is raised.
TEST_F(AATest, PredicateRangeReachesTheInitStage)
{
    AAManager aa(W, H, prelude, testMessages().showMessage());
    GLRenderTexture source(W, H, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE), target(W, H, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    std::vector<unsigned char> pixels((size_t)W * H * 4, 255);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c)
                pixels[4 * ((size_t)y * W + x) + c] = x * 3 + y < 90 ? 10 : 41;
    writeTextureRGBA(source, pixels);
    auto edgeCount = [&] {
        std::vector<unsigned char> m0 = readTextureRGBA(aa.predicateDataTexture().texture(0), W, H);
        std::vector<unsigned char> m1 = readTextureRGBA(aa.predicateDataTexture().texture(1), W, H);
        int count = 0;
        for (size_t i = 0; i < m0.size(); i += 4)
            count += (m0[i] > 127) + (m1[i] > 127);
        return count;
    };
    aa.mode = 2;
    aa.apply(source, target);
    EXPECT_GT(edgeCount(), 40);
    aa.adjustPredicateRange(0.1f, 0.1f);
    aa.apply(source, target);
    EXPECT_EQ(0, edgeCount());
    aa.adjustPredicateRange(-0.1f, -0.1f);
    aa.apply(source, target);
    EXPECT_GT(edgeCount(), 40);
}

// The fill stage draws onto the window, whatever the window's viewport: it
// must still store the predicate of every frame pixel.
TEST_F(AATest, PredicateCoversTheFrameWhateverTheViewport)
{
    AAManager aa(W, H, prelude, testMessages().showMessage());
    GLRenderTexture source(W, H, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE), target(W, H, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    writeTextureRGBA(source, aliasedScene(W, H));
    aa.mode = 2;
    aa.apply(source, target);
    std::vector<unsigned char> reference = read(aa.predicateTexture());
    std::vector<unsigned char> referenceOutput = read(target);
    ASSERT_NE(std::vector<unsigned char>(reference.size(), 0), reference);

    struct Viewport {
        int x, y, w, h;
    };
    const Viewport viewports[] = {
        { 0, 0, 80, 60 },      // the whole window
        { 10, 7, 13, 9 },      // far smaller than the frame
        { -40, -30, 160, 120 },// 1:N scaling, cropped by the window
        { 79, 59, 1, 1 },      // a single pixel
    };
    for (const Viewport& v : viewports) {
        SCOPED_TRACE(testing::Message() << "viewport " << v.x << "," << v.y << " " << v.w << "x" << v.h);
        fillTexture(aa.predicateTexture(), 0.5f);
        glViewport(v.x, v.y, v.w, v.h);
        aa.apply(source, target);
        GLint after[4];
        glGetIntegerv(GL_VIEWPORT, after);
        EXPECT_EQ(v.x, after[0]);
        EXPECT_EQ(v.w, after[2]);
        EXPECT_EQ(reference, read(aa.predicateTexture()));
        EXPECT_EQ(referenceOutput, read(target));
    }
}

// The predicate of the aliased scene, filled from a window of the given size.
static std::vector<unsigned char> predicateFromWindow(int windowWidth, int windowHeight)
{
    GLTestContext context(windowWidth, windowHeight);
    AAManager aa(W, H, makeFramePrelude(W, H), testMessages().showMessage());
    aa.setWindowSize(windowWidth, windowHeight);
    GLRenderTexture source(W, H, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE), target(W, H, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    writeTextureRGBA(source, aliasedScene(W, H));
    aa.mode = 2;
    fillTexture(aa.predicateTexture(), 0.5f);
    aa.apply(source, target);
    EXPECT_EQ(GL_NO_ERROR, glGetError());
    return read(aa.predicateTexture());
}

// A window smaller than the frame has fewer fragments than the frame has
// pixels: each fragment then stores a block of them, and every pixel still
// gets its predicate.
TEST(AAManagerSmallWindow, PredicateCoversTheFrameFromAWindowSmallerThanIt)
{
    ASSERT_EQ(0, chdir(distDirectory().c_str()));
    const std::vector<unsigned char> reference = predicateFromWindow(80, 60);
    ASSERT_NE(std::vector<unsigned char>(reference.size(), 0), reference);
    const int windows[][2] = { { 63, 47 }, { 20, 15 }, { 7, 48 }, { 1, 1 } };
    for (const auto& window : windows) {
        SCOPED_TRACE(testing::Message() << "window " << window[0] << "x" << window[1]);
        std::vector<unsigned char> predicate = predicateFromWindow(window[0], window[1]);
        ASSERT_EQ(reference.size(), predicate.size());
        int differing = 0;
        for (size_t i = 0; i < reference.size(); i += 4)
            differing += !std::equal(&reference[i], &reference[i] + 4, &predicate[i]);
        EXPECT_EQ(0, differing) << "pixels whose predicate differs";
    }
}

// The tables are looked for in textures/ of the working directory.
TEST(AAManagerTables, MissingAreaTableStopsStartUp)
{
    ScopedWorkingDirectory directory;
    GLTestContext context;
    ASSERT_EQ(0, runCommand("cp -r '" + distDirectory() + "/shaders' ."));
    std::string prelude = makeFramePrelude(W, H);
    EXPECT_THROW(AAManager(W, H, prelude, testMessages().showMessage()), RTAssertException);
    EXPECT_NE(std::string::npos, readWholeFile("error.log").find("# Check: f != NULL\n# Message: textures/smaa_area.raw not found.\n"));
}

TEST(AAManagerTables, MissingSearchTableStopsStartUpAfterTheAreaTable)
{
    ScopedWorkingDirectory directory;
    GLTestContext context;
    ASSERT_EQ(0, runCommand("cp -r '" + distDirectory() + "/shaders' . && mkdir textures && cp '" +
                            distDirectory() + "/textures/smaa_area.raw' textures/"));
    std::string prelude = makeFramePrelude(W, H);
    EXPECT_THROW(AAManager(W, H, prelude, testMessages().showMessage()), RTAssertException);
    std::string report = readWholeFile("error.log");
    EXPECT_NE(std::string::npos, report.find("Runtime assertion failed in AAManager.cpp on line ")) << report;
    EXPECT_NE(std::string::npos, report.find("# Check: f != NULL\n# Message: textures/smaa_search.raw not found.\n")) << report;
}

// A table of another size is no table: empty, cut or longer, start-up stops
// with a report naming the file (an empty area table once made SMAA no AA).
TEST(AAManagerTables, TablesOfTheWrongSizeStopStartUp)
{
    struct Case {
        const char* command;
        const char* message;
    };
    const Case cases[] = {
        { ": > textures/smaa_area.raw", "textures/smaa_area.raw is not the SMAA area table: 0 bytes instead of 179200." },
        { "truncate -s 179199 textures/smaa_area.raw",
          "textures/smaa_area.raw is not the SMAA area table: 179199 bytes instead of 179200." },
        { "echo >> textures/smaa_area.raw",
          "textures/smaa_area.raw is not the SMAA area table: more than 179200 bytes instead of 179200." },
        { "truncate -s 2000 textures/smaa_search.raw",
          "textures/smaa_search.raw is not the SMAA search table: 2000 bytes instead of 2178." },
    };
    for (const Case& c : cases) {
        ScopedWorkingDirectory directory;
        GLTestContext context;
        ASSERT_EQ(0, runCommand("cp -r '" + distDirectory() + "/shaders' '" + distDirectory() + "/textures' . && " +
                                c.command));
        std::string prelude = makeFramePrelude(W, H);
        EXPECT_THROW(AAManager(W, H, prelude, testMessages().showMessage()), RTAssertException) << c.command;
        std::string report = readWholeFile("error.log");
        EXPECT_NE(std::string::npos, report.find(std::string("\n# Message: ") + c.message + "\n")) << report;
    }
}

// Tables are read as they lie in the file: the search table's 66-byte rows
// with no padding, the first file row at t = 0.
TEST_F(AATest, TablesAreUploadedTightlyPacked)
{
    AAManager aa(W, H, prelude, testMessages().showMessage());
    std::string search = readWholeFile("textures/smaa_search.raw");
    // The search table texture is bound on unit 2 by an SMAA frame.
    GLRenderTexture source(W, H, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE), target(W, H, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    aa.mode = 4;
    aa.apply(source, target);
    GLint searchTexture = 0;
    glActiveTexture(GL_TEXTURE2);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &searchTexture);
    std::vector<unsigned char> texels(66 * 33);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, texels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(std::string(texels.begin(), texels.end()), search);
}

// A GL error pending when the predicate is filled (left by any earlier call)
// stops the frame at the image unit binding.
TEST_F(AATest, PendingGLErrorStopsThePredicateFill)
{
    AAManager aa(W, H, prelude, testMessages().showMessage());
    GLRenderTexture source(W, H, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE), target(W, H, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    ScopedWorkingDirectory directory;
    aa.mode = 2;
    glEnable(0x7fff);  // not a capability: leaves GL_INVALID_ENUM pending
    EXPECT_THROW(aa.apply(source, target), RTAssertException);
    std::string report = readWholeFile("error.log");
    EXPECT_NE(std::string::npos, report.find("Runtime GL assertion failed in AAManager.cpp on line ")) << report;
    EXPECT_NE(std::string::npos, report.find("# Message: BindImageTexture bugged out.\n")) << report;
}
