#include "audio/DTSDecoder.h"

#include "audio/ChannelMapping.h"
#include "audio/DecodedOutput.h"
#include "core/Assert.h"

#include <stdint.h>
#include <cstdio>
#include <cstring>
extern "C" {
#include <dca.h>
}

static const int CARRY_BYTES = 32000;
// Gap assumed behind a frame whose frame period is shorter than the frame itself.
static const int FRAME_GAP = 17;
// dca_syncinfo reads at most this many bytes (14-bit streams).
static const int SYNCINFO_BYTES = 14;
static const int SEARCH_FIRST = 2;
static const int SEARCH_LAST = 3000;
// libdca believes a frame's own description of its contents and never checks
// the end of the frame: a damaged frame makes dca_block read on past it. Each
// block reads at most one subframe's side information (under 4 KB) and one
// subsubframe of 8 channels x 32 subbands x 8 samples of up to 32 bits, and a
// frame has at most 16 blocks. Frames are therefore decoded from carry, which
// has that much room behind the longest frame, never in place in a packet.
static const int READ_MARGIN = 16 * (4096 + 8 * 32 * 8 * 4);

DTSDecoder::DTSDecoder(DecodedOutput& output)
    : output(output), dtsState(dca_init(0)), carry(CARRY_BYTES + READ_MARGIN)
{
}

DTSDecoder::~DTSDecoder()
{
    dca_free(dtsState);
}

int DTSDecoder::frameSpacing(const unsigned char* bytes)
{
    int flags, sampleRate, bitRate, frameLength;
    int n = dca_syncinfo(dtsState, const_cast<uint8_t*>(bytes), &flags, &sampleRate, &bitRate, &frameLength);
    if (n <= 0)
        return 0;
    // Over a PCM link the next frame follows one frame period (4 bytes per
    // sample frame) after this one's start, whatever the frame's length.
    int period = 4 * frameLength;
    return period >= n ? period : n + FRAME_GAP;
}

int DTSDecoder::findStream(const unsigned char* packetBytes, int total, int* spacing)
{
    for (int pos = SEARCH_FIRST; pos <= SEARCH_LAST && pos + SYNCINFO_BYTES <= total; pos += 2) {
        *spacing = frameSpacing(packetBytes + pos);
        if (*spacing > 0)
            return pos;
    }
    return -1;
}

bool DTSDecoder::decodeDTS(int sampleFrameCount, const unsigned char* packetBytes)
{
    if (sampleFrameCount <= 0)
        return false;
    const int total = sampleFrameCount * 4;
    int pos = 0;
    int spacing = 0; // of the last frame handled

    if (remBytes > 0) {
        RT_ASSERT(remBytes + getBytes < 32000, "Error in DTS decoding, buffer overflow.");
        if (getBytes >= total) {
            // A packet shorter than the rest of the frame: keep collecting.
            std::memcpy(&carry[remBytes], packetBytes, total);
            remBytes += total;
            getBytes -= total;
            return true;
        }
        std::memcpy(&carry[remBytes], packetBytes, getBytes);
        spacing = frameSpacing(carry.data());
        if (spacing == 0) {
            remBytes = 0;
            return false;
        }
        decodeFrame(carry.data());
        pos = getBytes;
    } else {
        pos = findStream(packetBytes, total, &spacing);
        if (pos < 0)
            return false;
        std::printf("# New DTS data stream found at pos %d.\n", pos);
        frameCheckReported = false;
    }

    while (total - pos >= FRAME_GAP) {
        spacing = frameSpacing(packetBytes + pos);
        if (spacing == 0) {
            remBytes = 0;
            return false;
        }
        if (total - pos <= spacing)
            break;
        std::memcpy(carry.data(), packetBytes + pos, spacing);
        decodeFrame(carry.data());
        pos += spacing;
    }

    const int rest = total - pos;
    getBytes = spacing - rest;
    std::memcpy(carry.data(), packetBytes + pos, rest);
    remBytes = rest;
    return true;
}

void DTSDecoder::decodeFrame(const unsigned char* bytes)
{
    int myFlags = DCA_3F2R | DCA_LFE;
    level_t level = 0.8f;
    if (dca_frame(dtsState, const_cast<uint8_t*>(bytes), &myFlags, &level, 0) != 0)
        return; // the library could not set up this frame: nothing to decode
    if ((DCA_3F2R | DCA_LFE) != myFlags) {
        if (!frameCheckReported) {
            rtWriteReport(rtAssertReport(__FILE__, __LINE__, "(DCA_3F2R | DCA_LFE) == myFlags",
                                         "DTS audio decode failed. Not 5.1 format?"));
            frameCheckReported = true;
        }
        return;
    }
    playDTSFrame();
}

void DTSDecoder::playDTSFrame()
{
    output.checkUnderrun51();
    const float boost = output.boost();
    const int blocks = dca_blocks_num(dtsState);
    for (int i = 0; i < blocks; ++i) {
        dca_block(dtsState);
        interleave51(dca_samples(dtsState), dtsSlotPlanes, boost, bassBuffer);
        if (!output.push51(bassBuffer, BLOCK_BYTES))
            rtAssertFailed(__FILE__, __LINE__, "BASS_StreamPutData(dtsStream, bassBuffer, 256 * 4 * 6) != -1",
                           "Failed to forward DTS audio to BASS");
    }
}
