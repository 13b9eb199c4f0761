#pragma once

class DecodedOutput;

// Finds DTS frames carried in the stereo PCM, decodes them to 5.1 and hands the
// blocks to the output. Runs on the capture thread, one packet at a time.
class DTSDecoder {
public:
    explicit DTSDecoder(DecodedOutput& output);
    ~DTSDecoder();

    // True when the packet (sampleFrameCount x 4 bytes) was consumed as DTS,
    // false when it is to be played as PCM.
    bool decodeDTS(int sampleFrameCount, const unsigned char* packetBytes);

private:
    DecodedOutput& output;
    // Decoder state and carry buffer are added with the implementation.
};
