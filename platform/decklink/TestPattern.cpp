/*
 * Draws the test picture in two stages. The constructor renders everything that stays the same
 * into a still buffer, and render copies that into each frame, then draws the frame number and the
 * moving block over it. Everything drawn after the bars changes luma bytes only, through setLuma,
 * which drops pixels outside the picture, so no shape needs clipping of its own.
 */
#include "platform/decklink/TestPattern.h"

#include <cmath>
#include <cstring>
#include <string>

// 75% bars, BT.709 studio range: 16 + 219 Y, 128 + 224 (B - Y) / 1.8556, 128 + 224 (R - Y) / 1.5748.
const TestPattern::BarColour TestPattern::bars[8] = {
    { 180, 128, 128 },  // white
    { 168, 44, 136 },   // yellow
    { 145, 147, 44 },   // cyan
    { 133, 63, 52 },    // green
    { 63, 193, 204 },   // magenta
    { 51, 109, 212 },   // red
    { 28, 212, 120 },   // blue
    { 16, 128, 128 },   // black
};

static const uint8_t BLACK = 16;
static const uint8_t WHITE = 235;

// 3 x 5 digits, one row per byte, the top bit of three first.
static const uint8_t digitRows[10][5] = {
    { 7, 5, 5, 5, 7 }, { 2, 6, 2, 2, 7 }, { 7, 1, 7, 4, 7 }, { 7, 1, 7, 1, 7 }, { 5, 5, 7, 1, 1 },
    { 7, 4, 7, 1, 7 }, { 7, 4, 7, 5, 7 }, { 7, 1, 1, 1, 1 }, { 7, 5, 7, 5, 7 }, { 7, 5, 7, 1, 7 },
};

TestPattern::TestPattern(int width, int height)
    : width(width), height(height), still((size_t)width * height * 2)
{
    drawStill();
}

void TestPattern::setLuma(uint8_t* frame, int x, int y, uint8_t luma) const
{
    if (x >= 0 && x < width && y >= 0 && y < height)
        frame[((size_t)y * width + x) * 2 + 1] = luma;
}

void TestPattern::fillLuma(uint8_t* frame, int x0, int y0, int x1, int y1, uint8_t luma) const
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            setLuma(frame, x, y, luma);
}

void TestPattern::drawStill()
{
    uint8_t* frame = still.data();
    // Neutral chroma and black everywhere, then the bars over the upper half.
    for (size_t pair = 0; pair < (size_t)width * height / 2; ++pair) {
        uint8_t* p = frame + pair * 4;
        // Each pixel pair takes four bytes, Cb Y0 Cr Y1, and 128 is neutral chroma.
        p[0] = 128; p[1] = BLACK; p[2] = 128; p[3] = BLACK;
    }
    int barsBottom = height / 2;
    int barWidth = width / 8;
    for (int y = 0; y < barsBottom; ++y) {
        for (int x = 0; x + 1 < width; x += 2) {
            // Columns beyond eight whole bars join the last bar, which is black. At width 1920
            // each bar is 240 wide, so x = 1000 falls in bar 4, magenta.
            int bar = x / barWidth < 8 ? x / barWidth : 7;
            uint8_t* p = frame + ((size_t)y * width + x) * 2;
            p[0] = bars[bar].cb; p[1] = bars[bar].y; p[2] = bars[bar].cr; p[3] = bars[bar].y;
        }
    }

    int panelTop = barsBottom;
    int panelBottom = height * 3 / 4;
    int panelHeight = panelBottom - panelTop;
    int panelWidth = width / 3;

    // Star: 36 alternating sectors about the panel's centre.
    double centreX = panelWidth / 2.0, centreY = panelTop + panelHeight / 2.0;
    for (int y = panelTop; y < panelBottom; ++y) {
        for (int x = 0; x < panelWidth; ++x) {
            double angle = std::atan2(y + 0.5 - centreY, x + 0.5 - centreX) + M_PI;
            // Adding pi maps the angle into 0 to 2 pi; each sector spans 10 degrees, and odd
            // sectors are white.
            int sector = (int)(angle / (2.0 * M_PI / 36.0));
            setLuma(frame, x, y, sector % 2 ? WHITE : BLACK);
        }
    }

    // Fan of one-pixel lines from the panel's lower left corner, 4 to 86 degrees.
    int fanLeft = panelWidth + 4;
    int fanBottom = panelBottom - 1;
    for (int degrees = 4; degrees < 90; degrees += 6) {
        double slope = std::tan(degrees * M_PI / 180.0);
        // Lines up to 45 degrees are stepped one column at a time and steeper ones one row at a
        // time, so each line gets a pixel at every step and has no gaps.
        if (slope <= 1.0) {
            for (int x = 0; x < panelWidth - 8; ++x)
                if (fanBottom - (int)std::lround(x * slope) > panelTop)
                    setLuma(frame, fanLeft + x, fanBottom - (int)std::lround(x * slope), WHITE);
        } else {
            for (int y = 0; y < panelHeight - 1; ++y)
                if ((int)std::lround(y / slope) < panelWidth - 8)
                    setLuma(frame, fanLeft + (int)std::lround(y / slope), fanBottom - y, WHITE);
        }
    }

    // Zone plate: rings whose frequency grows with the radius to half a cycle per pixel at the panel's half width.
    int plateLeft = 2 * panelWidth;
    int plateWidth = width - plateLeft;
    double plateCentreX = plateLeft + plateWidth / 2.0;
    double radius = plateWidth / 2.0;
    double k = M_PI / (2.0 * radius);
    for (int y = panelTop; y < panelBottom; ++y) {
        for (int x = plateLeft; x < width; ++x) {
            double dx = x + 0.5 - plateCentreX, dy = y + 0.5 - centreY;
            // The phase k r squared rises by 2 k r per pixel. With k = pi / (2 radius), that rise
            // is pi, half a cycle, at r = radius. The cosine then maps to levels 16 to 235.
            double level = 0.5 + 0.5 * std::cos(k * (dx * dx + dy * dy));
            setLuma(frame, x, y, (uint8_t)std::lround(BLACK + (WHITE - BLACK) * level));
        }
    }
}

void TestPattern::drawNumber(uint8_t* frame, int64_t number, int x, int y, int scale) const
{
    std::string digits = std::to_string(number);
    for (char digit : digits) {
        const uint8_t* rows = digitRows[digit - '0'];
        for (int row = 0; row < 5; ++row)
            for (int column = 0; column < 3; ++column)
                if (rows[row] & (4 >> column))
                    fillLuma(frame, x + column * scale, y + row * scale, x + (column + 1) * scale, y + (row + 1) * scale, WHITE);
        // Each glyph is three cells wide, so an advance of four cells leaves one cell between
        // digits.
        x += 4 * scale;
    }
}

void TestPattern::render(int64_t frameIndex, uint8_t* frameBytes) const
{
    std::memcpy(frameBytes, still.data(), still.size());

    int bandTop = height * 3 / 4;
    int bandHeight = height - bandTop;
    int scale = bandHeight / 2 / 6 > 1 ? bandHeight / 2 / 6 : 1;
    drawNumber(frameBytes, frameIndex, scale, bandTop + scale, scale);

    int blockSize = bandHeight / 2 - 2;
    int blockTop = bandTop + bandHeight / 2;
    int travel = width - blockSize;
    int64_t step = width / 180 > 0 ? width / 180 : 1;
    // The position runs over twice the travel and folds back. At 1920 x 1080 the block is 133
    // wide, the travel is 1787 and the step is 10, so frame 200 gives a position of 2000 and a
    // left edge of 1574.
    int64_t position = frameIndex * step % (2 * (int64_t)travel);
    int blockLeft = (int)(position <= travel ? position : 2 * travel - position);
    fillLuma(frameBytes, blockLeft, blockTop, blockLeft + blockSize, blockTop + blockSize, WHITE);
}
