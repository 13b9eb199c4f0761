#pragma once

#include <cstdint>
#include <vector>

// The software card's built-in picture, in UYVY (Cb Y0 Cr Y1 per pixel pair),
// studio range. From top to bottom:
//   - the upper half: eight 75% colour bars (BT.709), white to black;
//   - a band of three panels: a star of hard black/white sectors (diagonal
//     edges at every angle), a fan of one-pixel white lines at shallow to steep
//     angles, and a zone plate whose rings reach the pixel grid's limit at its
//     edge; all of them alias visibly when scaled or left unsmoothed;
//   - the lowest quarter: the frame number and a white block that moves a fixed
//     step per frame, bouncing between the picture's sides.
class TestPattern {
public:
    TestPattern(int width, int height);
    void render(int64_t frameIndex, uint8_t* frameBytes) const;

    struct BarColour {
        uint8_t y, cb, cr;
    };
    static const BarColour bars[8];

private:
    int width;
    int height;
    std::vector<uint8_t> still;  // everything that does not move

    void drawStill();
    void setLuma(uint8_t* frame, int x, int y, uint8_t luma) const;
    void fillLuma(uint8_t* frame, int x0, int y0, int x1, int y1, uint8_t luma) const;
    void drawNumber(uint8_t* frame, int64_t number, int x, int y, int scale) const;
};
