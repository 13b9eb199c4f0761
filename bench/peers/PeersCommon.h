#pragma once

// What the live-stream bench's programs agree on: the clock they log with and
// where each frame carries its number.
//
// Every frame has a row of STAMP_BITS blocks across its middle, each
// STAMP_BLOCK_WIDTH x STAMP_BLOCK_HEIGHT pixels, black or white: the frame
// number's low STAMP_NUMBER_BITS bits, most significant first, then the same
// bits inverted, so a picture caught between two frames or covered by
// something else does not pass as a number.

#include <cstdint>
#include <time.h>

namespace peers {

const int STAMP_NUMBER_BITS = 16;
const int STAMP_BITS = 2 * STAMP_NUMBER_BITS;
const int STAMP_BLOCK_WIDTH = 32;
const int STAMP_BLOCK_HEIGHT = 64;
const int STAMP_LEFT = 128;  // pixels from the frame's left edge

inline int stampTop(int frameHeight)
{
    return frameHeight / 2 - STAMP_BLOCK_HEIGHT / 2;
}

// Bit i of the stamp (0 = leftmost block) for a frame number.
inline bool stampBit(uint32_t number, int i)
{
    int shift = STAMP_NUMBER_BITS - 1 - (i % STAMP_NUMBER_BITS);
    bool bit = (number >> shift) & 1u;
    return i < STAMP_NUMBER_BITS ? bit : !bit;
}

// The number from the blocks' bits, or -1 when the two halves disagree.
inline int64_t stampNumber(const bool* bits)
{
    uint32_t number = 0;
    for (int i = 0; i < STAMP_NUMBER_BITS; i++) {
        if (bits[i] == bits[i + STAMP_NUMBER_BITS])
            return -1;
        number = (number << 1) | (bits[i] ? 1u : 0u);
    }
    return number;
}

// CLOCK_MONOTONIC in nanoseconds: one clock for every process of the run.
inline int64_t nowNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

}  // namespace peers
