#include "PresenterFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>

// The exact ITU conversion of one 8-bit YCbCr code, rounded to 8 bits.
struct Rgb {
    int r, g, b;
};

static Rgb referenceRgb(int y, int cb, int cr, bool hd, bool fullRange)
{
    double kr = hd ? 0.2126 : 0.299, kb = hd ? 0.0722 : 0.114, kg = 1.0 - kr - kb;
    double luma = fullRange ? y / 255.0 : (y - 16) / 219.0;
    double u = fullRange ? (cb - 128) / 255.0 : (cb - 128) / 224.0;
    double v = fullRange ? (cr - 128) / 255.0 : (cr - 128) / 224.0;
    double rgb[3] = { luma + 2.0 * (1.0 - kr) * v,
                      luma - 2.0 * kb * (1.0 - kb) / kg * u - 2.0 * kr * (1.0 - kr) / kg * v,
                      luma + 2.0 * (1.0 - kb) * u };
    int out[3];
    for (int i = 0; i < 3; ++i)
        out[i] = (int)std::lround(std::min(1.0, std::max(0.0, rgb[i])) * 255.0);
    return { out[0], out[1], out[2] };
}

struct Ycc {
    int y, cb, cr;
};

// The code of an RGB colour (0..1) in the given matrix and range.
static Ycc yccOf(double r, double g, double b, bool hd, bool fullRange)
{
    double kr = hd ? 0.2126 : 0.299, kb = hd ? 0.0722 : 0.114, kg = 1.0 - kr - kb;
    double luma = kr * r + kg * g + kb * b;
    double u = (b - luma) / (2.0 * (1.0 - kb)), v = (r - luma) / (2.0 * (1.0 - kr));
    auto code = [](double value) { return (int)std::min(255L, std::max(0L, std::lround(value))); };
    if (fullRange)
        return { code(luma * 255.0), code(128.0 + u * 255.0), code(128.0 + v * 255.0) };
    return { code(16.0 + luma * 219.0), code(128.0 + u * 224.0), code(128.0 + v * 224.0) };
}

// A frame of flat fields, each FIELD_PAIRS pixel pairs wide and one row high,
// taking the codes in turn.
static const int FIELD_PAIRS = 4;

static std::vector<unsigned char> fieldFrame(int width, int height, const std::vector<Ycc>& codes)
{
    std::vector<unsigned char> frame((size_t)width * height * 2);
    int pairsPerRow = width / 2;
    for (int row = 0; row < height; ++row) {
        for (int pair = 0; pair < pairsPerRow; ++pair) {
            size_t field = ((size_t)row * pairsPerRow + pair) / FIELD_PAIRS;
            const Ycc& code = codes[field % codes.size()];
            unsigned char* group = &frame[((size_t)row * pairsPerRow + pair) * 4];
            group[0] = (unsigned char)code.cb;
            group[1] = (unsigned char)code.y;
            group[2] = (unsigned char)code.cr;
            group[3] = (unsigned char)code.y;
        }
    }
    return frame;
}

// Largest channel difference over the pixels whose chroma neighbourhood is
// flat (all but the right pixel of each field's last pair). pixels: A read
// back, bottom row first, so the frame's row r is A's row height - 1 - r.
static int largestFieldError(const std::vector<unsigned char>& pixels, int width, int height,
                             const std::vector<Ycc>& codes, bool hd, bool fullRange)
{
    int largest = 0;
    int pairsPerRow = width / 2;
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; ++x) {
            int pair = x / 2;
            bool lastOfField = (pair % FIELD_PAIRS) == FIELD_PAIRS - 1 && pair != pairsPerRow - 1;
            if ((x & 1) && lastOfField)
                continue;
            size_t field = ((size_t)row * pairsPerRow + pair) / FIELD_PAIRS;
            const Ycc& code = codes[field % codes.size()];
            Rgb expected = referenceRgb(code.y, code.cb, code.cr, hd, fullRange);
            const unsigned char* p = &pixels[(((size_t)(height - 1 - row)) * width + x) * 4];
            largest = std::max({ largest, std::abs(p[0] - expected.r), std::abs(p[1] - expected.g),
                                 std::abs(p[2] - expected.b) });
        }
    }
    return largest;
}

static std::vector<Ycc> colourBars(bool hd, bool fullRange)
{
    // White, yellow, cyan, green, magenta, red, blue, black at 100 % and 75 %,
    // and the codes just outside the nominal range.
    std::vector<Ycc> codes;
    const double levels[] = { 1.0, 0.75 };
    for (double level : levels) {
        const double bars[8][3] = { { 1, 1, 1 }, { 1, 1, 0 }, { 0, 1, 1 }, { 0, 1, 0 },
                                    { 1, 0, 1 }, { 1, 0, 0 }, { 0, 0, 1 }, { 0, 0, 0 } };
        for (const double* bar : bars)
            codes.push_back(yccOf(bar[0] * level, bar[1] * level, bar[2] * level, hd, fullRange));
    }
    codes.push_back({ 0, 0, 0 });
    codes.push_back({ 255, 255, 255 });
    codes.push_back({ 1, 128, 128 });
    codes.push_back({ 254, 128, 128 });
    return codes;
}

static std::vector<Ycc> greyRamp()
{
    std::vector<Ycc> codes;
    for (int y = 0; y < 256; ++y)
        codes.push_back({ y, 128, 128 });
    return codes;
}

// Every code of a coarse YCbCr lattice, clipping included.
static std::vector<Ycc> chromaLattice()
{
    std::vector<Ycc> codes;
    for (int y = 0; y < 256; y += 17)
        for (int cb = 0; cb < 256; cb += 15)
            for (int cr = 0; cr < 256; cr += 15)
                codes.push_back({ y, cb, cr });
    return codes;
}

struct AccuracyCase {
    const char* name;
    int width, height;
    bool hd, fullRange;
};

TEST(Conversion, FlatFieldsWithinOneOfTheExactConversion)
{
    const AccuracyCase cases[] = {
        { "720p limited", 1280, 720, true, false },
        { "720p full", 1280, 720, true, true },
        { "PAL limited", 720, 576, false, false },
        { "NTSC full", 720, 480, false, true },
    };
    for (const AccuracyCase& c : cases) {
        SCOPED_TRACE(c.name);
        PresenterFixture fixture(c.width, c.height);
        if (c.fullRange)
            fixture.presenter().toggleRGBRange();
        const std::vector<Ycc> sets[] = { colourBars(c.hd, c.fullRange), greyRamp(), chromaLattice() };
        const char* setNames[] = { "colour bars", "grey ramp", "YCbCr lattice" };
        for (int i = 0; i < 3; ++i) {
            std::vector<unsigned char> pixels = fixture.convert(fieldFrame(c.width, c.height, sets[i]));
            int error = largestFieldError(pixels, c.width, c.height, sets[i], c.hd, c.fullRange);
            std::printf("%s, %s: largest difference %d\n", c.name, setNames[i], error);
            EXPECT_LE(error, 1) << setNames[i];
        }
    }
}

// A right pixel takes the mean of its pair's chroma and the next pair's; a
// left pixel its own pair's. The picture is upright: frame row 0 at A's top.
TEST(Conversion, ChromaIsInterpolatedAtTheLeftPixelsAndThePictureIsUpright)
{
    const int width = 16, height = 4;
    PresenterFixture fixture(width, height);
    std::vector<unsigned char> frame((size_t)width * height * 2);
    for (int row = 0; row < height; ++row) {
        for (int pair = 0; pair < width / 2; ++pair) {
            unsigned char* group = &frame[((size_t)row * width / 2 + pair) * 4];
            bool red = pair < 4;
            Ycc code = red ? Ycc{ 81, 90, 240 } : Ycc{ 41, 240, 110 };  // BT.601 red and blue
            group[0] = (unsigned char)code.cb;
            group[1] = (unsigned char)(row == 0 ? 235 : code.y);
            group[2] = (unsigned char)code.cr;
            group[3] = (unsigned char)(row == 0 ? 235 : code.y);
        }
    }
    std::vector<unsigned char> pixels = fixture.convert(frame);
    auto at = [&](int x, int frameRow) { return &pixels[(((size_t)(height - 1 - frameRow)) * width + x) * 4]; };

    struct Expectation {
        int x;
        Ycc code;
    };
    const Expectation row1[] = {
        { 6, { 81, 90, 240 } },
        { 7, { 81, (90 + 240) / 2, (240 + 110) / 2 } },  // between the red pair and the first blue one
        { 8, { 41, 240, 110 } },
        { 15, { 41, 240, 110 } },                        // the last pair has no right neighbour
    };
    for (const Expectation& e : row1) {
        Rgb expected = referenceRgb(e.code.y, e.code.cb, e.code.cr, false, false);
        const unsigned char* p = at(e.x, 1);
        EXPECT_NEAR(expected.r, p[0], 1) << "x " << e.x;
        EXPECT_NEAR(expected.g, p[1], 1) << "x " << e.x;
        EXPECT_NEAR(expected.b, p[2], 1) << "x " << e.x;
    }
    EXPECT_GT(at(0, 0)[1], 100) << "the frame's first row is at the top of A";
    EXPECT_LT(at(0, 3)[1], 30);
}
