#pragma once

#include <stdint.h>
#include <vector>
extern "C" {
#include <a52dec/a52.h>
}

class DecodedOutput;

// Treats every packet as part of a Dolby Digital (AC-3) bitstream, decodes the
// frames to 5.1 and hands the blocks to the output. Runs on the capture thread.
class DDDecoder {
public:
    explicit DDDecoder(DecodedOutput& output);
    ~DDDecoder();

    // Always consumes the packet (sampleFrameCount stereo 16-bit frames).
    bool decodeDD(int sampleFrameCount, const short* samples);

private:
    DDDecoder(const DDDecoder&) = delete;
    DDDecoder& operator=(const DDDecoder&) = delete;

    void queueBytes(const unsigned char* bytes, int byteCount);
    void decodeQueuedFrames();
    void playFrame(unsigned char* frame);

    DecodedOutput& output;
    a52_state_t* ddState;

    // The packets' bytes with every 16-bit word swapped into the bitstream's
    // byte order; read from readPos up to fillLevel.
    std::vector<unsigned char> queue;
    int fillLevel = 0;
    int readPos = 0;

    float bassBuffer[256 * 6];
};
