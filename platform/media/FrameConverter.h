#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct AVFrame;
struct SwsContext;

// Turns a source's pictures into the card's format: UYVY (Cb Y0 Cr Y1) at the
// mode's size, limited range, in the matrix the presenter's conversion uses for
// that size (BT.709 from 720 lines up, BT.601 below).
//
// YUYV of the mode's size is one copy with the bytes of each pair swapped.
// Planar 4:2:0, 4:2:2 and NV12 of the mode's size in BT.601 or BT.709 are
// packed into UYVY in one pass, the range (full-range JPEG) and matrix brought
// to the presenter's on the way, per pixel pair in fixed point. Everything
// else goes through libswscale, which also scales.
class FrameConverter {
public:
    FrameConverter(int width, int height);
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    // The converted picture; valid until the next call.
    const uint8_t* convert(const AVFrame* frame);
    // A YUYV picture of the mode's size, rows packed.
    const uint8_t* swapYUYV(const uint8_t* yuyv);

    int width() const { return frameWidth; }
    int height() const { return frameHeight; }
    const uint8_t* bytes() const { return output.data(); }

private:
    int frameWidth;
    int frameHeight;
    std::vector<uint8_t> output;
    SwsContext* scaler;
    const SwsContext* configuredScaler;
    int configuredColorspace;
    bool configuredFullRange;

    // The pixel pair's step from the source's range and matrix to limited
    // range in the presenter's matrix: each output a sum of the inputs
    // (chroma about 128) by factors in 1/16384 steps; 16-bit, so the loops
    // become vector multiplies.
    struct PairStep {
        int sourceColorspace = -1;
        bool sourceFullRange = false;
        bool changes = false;    // false: the bytes pass as they are
        int16_t lumaOffset = 0;  // taken off the source's luma first
        int16_t luma = 0;
        int16_t cbToLuma = 0, crToLuma = 0;
        int16_t cbToCb = 0, crToCb = 0;
        int16_t cbToCr = 0, crToCr = 0;
    } step;
    // One row's chroma after the step, and its share of the row's luma in
    // 1/32 steps.
    std::vector<uint8_t> rowCb, rowCr;
    std::vector<int16_t> rowLumaShare;

    void prepareStep(int sourceColorspace, bool sourceFullRange);
    bool packPlanar(const AVFrame* frame, int format, int sourceColorspace, bool fullRange);
};

// Swaps each byte pair's order, YUYV into UYVY, in one pass.
void yuyvToUyvy(const uint8_t* source, uint8_t* target, size_t bytes);
