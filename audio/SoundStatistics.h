#pragma once

#include <cstdint>

// What the sound output's queues have done since the start, for the frame
// statistics and anything else that shows figures. Readable from any thread
// while the sound plays (then a measurement on its way may be missing).
class SoundStatistics {
public:
    enum Stream { STEREO, EXPANDED, SURROUND, STREAM_COUNT };

    struct Figures {
        uint64_t measurements = 0;   // pushes measured: packets, or decoded frames on the 5.1 stream
        double bufferedMsP50 = 0.0;  // buffered time before a push, nearest rank, 0.1 ms steps
        double bufferedMsP99 = 0.0;
        double bufferedMsMax = 0.0;
        uint64_t cuts = 0;           // packets (or blocks) shortened above the upper limit
        uint64_t silences = 0;       // silence blocks added below the lower limit
        double correctionPpm = 0.0;  // the resampling correction in force
    };

    virtual ~SoundStatistics() = default;
    virtual Figures figures(Stream stream) const = 0;

    // "stereo", "expanded", "surround".
    static const char* streamName(Stream stream);
};
