#pragma once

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
    DecodedOutput& output;
    // Decoder state and input queue are added with the implementation.
};
