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
// YUYV of the mode's size is one copy with the bytes of each pair swapped;
// everything else goes through libswscale, which also scales, takes full-range
// (JPEG) sources to limited range and converts between BT.601 and BT.709.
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
    bool rangeTablesReady;
    uint8_t lumaToLimited[256];
    uint8_t chromaToLimited[256];

    bool packPlanar(const AVFrame* frame, int format, bool fullRange);
};

// Swaps each byte pair's order, YUYV into UYVY, in one pass.
void yuyvToUyvy(const uint8_t* source, uint8_t* target, size_t bytes);
