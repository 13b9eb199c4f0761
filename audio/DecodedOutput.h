#pragma once

// Where the bitstream decoders put their decoded 5.1 blocks: the renderer's
// six-channel float stream. Tests put a recorder in its place.
class DecodedOutput {
public:
    virtual ~DecodedOutput() {}
    // The underrun rule on the 5.1 stream, once before a frame's blocks are pushed.
    virtual void checkUnderrun51() = 0;
    // Queues interleaved 5.1 float frames; false when the stream refuses them.
    // A full queue loses the block with a log line and does not count as refused.
    virtual bool push51(const float* frames, int byteCount) = 0;
    // The user's boost factor, applied to every decoded sample.
    virtual float boost() const = 0;
};
