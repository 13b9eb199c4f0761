#pragma once

#include <vector>

class DecodedOutput;
struct dca_state_s;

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
    DTSDecoder(const DTSDecoder&) = delete;
    DTSDecoder& operator=(const DTSDecoder&) = delete;

    int findStream(const unsigned char* packetBytes, int total, int* spacing);
    // Distance from the start of the frame at bytes to the start of the next
    // one, 0 when no frame starts there.
    int frameSpacing(const unsigned char* bytes);
    void decodeFrame(const unsigned char* bytes);
    void playDTSFrame();

    DecodedOutput& output;
    dca_state_s* dtsState;

    // Bytes of an unfinished frame carried over from the previous packets;
    // 0 while searching for a stream. Every frame is decoded from carry.
    int remBytes = 0;
    // Bytes still to be taken from the next packet to complete that frame.
    int getBytes = 0;
    std::vector<unsigned char> carry;

    // A stream that is not 5.1 fails the frame check on every frame: the report
    // is written once per stream found.
    bool frameCheckReported = false;

    float bassBuffer[256 * 6];
};
