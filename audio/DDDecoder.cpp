#include "audio/DDDecoder.h"

#include "audio/ChannelMapping.h"
#include "audio/DecodedOutput.h"
#include "core/Assert.h"

#include <cstring>

// The largest AC-3 frame: nothing is decoded until more than this is queued.
static const int MAX_FRAME_BYTES = 3840;
// A 1920-frame packet; longer packets are queued in pieces of this size.
static const int MAX_PACKET_BYTES = 7680;
// Once the read position passes this, the unread bytes move to the front.
static const int COMPACT_AT = 7680;
// At most 7680 read + 3840 unread bytes stay between pieces, plus one piece.
static const int QUEUE_BYTES = COMPACT_AT + MAX_FRAME_BYTES + MAX_PACKET_BYTES;
// liba52 reads its bitstream in whole words and may look a little past a
// frame's end; the zeroed tail keeps those reads inside the queue.
static const int QUEUE_PADDING = 64;

DDDecoder::DDDecoder(DecodedOutput& output)
    : output(output), ddState(a52_init(0)), queue(QUEUE_BYTES + QUEUE_PADDING)
{
}

DDDecoder::~DDDecoder()
{
    a52_free(ddState);
}

bool DDDecoder::decodeDD(int sampleFrameCount, const short* samples)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(samples);
    int remaining = sampleFrameCount > 0 ? sampleFrameCount * 4 : 0;
    while (remaining > 0) {
        int piece = remaining < MAX_PACKET_BYTES ? remaining : MAX_PACKET_BYTES;
        queueBytes(bytes, piece);
        decodeQueuedFrames();
        bytes += piece;
        remaining -= piece;
    }
    return true;
}

void DDDecoder::queueBytes(const unsigned char* bytes, int byteCount)
{
    unsigned char* end = &queue[fillLevel];
    std::memcpy(end, bytes, byteCount);
    for (int i = 0; i + 1 < byteCount; i += 2) {
        unsigned char low = end[i];
        end[i] = end[i + 1];
        end[i + 1] = low;
    }
    fillLevel += byteCount;
}

void DDDecoder::decodeQueuedFrames()
{
    while (fillLevel - readPos > MAX_FRAME_BYTES) {
        int flags, sampleRate, bitRate;
        int n = a52_syncinfo(&queue[readPos], &flags, &sampleRate, &bitRate);
        if (n <= 0) {
            readPos += 2;
        } else {
            playFrame(&queue[readPos]);
            readPos += n;
        }
        if (readPos > COMPACT_AT) {
            std::memmove(&queue[0], &queue[COMPACT_AT], fillLevel - COMPACT_AT);
            readPos -= COMPACT_AT;
            fillLevel -= COMPACT_AT;
        }
    }
}

void DDDecoder::playFrame(unsigned char* frame)
{
    int flags = A52_3F2R | A52_LFE | A52_ADJUST_LEVEL;
    sample_t level = 1.0f;
    a52_frame(ddState, frame, &flags, &level, 0);
    a52_dynrng(ddState, NULL, NULL);

    // A stream that is not 5.1 comes back in its own layout (stereo for most
    // menus and TV), which decides where each plane plays.
    int slotPlanes[OUTPUT_CHANNELS];
    ddSlotPlanes(flags, slotPlanes);

    output.checkUnderrun51();
    const float boost = output.boost();
    for (int i = 0; i < 6; ++i) {
        a52_block(ddState);
        interleave51(a52_samples(ddState), slotPlanes, boost, bassBuffer);
        if (!output.push51(bassBuffer, BLOCK_BYTES))
            rtAssertFailed(__FILE__, __LINE__, "BASS_StreamPutData(dtsStream, bassBuffer, 256 * 4 * 6) != -1",
                           "Failed to forward DD audio to BASS");
    }
}
