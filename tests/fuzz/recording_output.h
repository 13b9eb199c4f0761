#pragma once

#include "audio/ChannelMapping.h"
#include "audio/DecodedOutput.h"

#include <cstdlib>

// Takes every decoded block; a push of anything but one whole block is a fault.
class RecordingOutput : public DecodedOutput {
public:
    int underrunChecks = 0;
    int pushes = 0;

    void checkUnderrun51() override { ++underrunChecks; }
    bool push51(const float* frames, int byteCount) override
    {
        if (byteCount != BLOCK_BYTES)
            std::abort();
        volatile float first = frames[0];
        volatile float last = frames[BLOCK_FLOATS - 1];
        (void)first;
        (void)last;
        ++pushes;
        return true;
    }
    float boost() const override { return 1.0f; }
};
