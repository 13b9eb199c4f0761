#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct AVFrame;
struct SwrContext;
class SampleRing;

// Puts a source's decoded sound into the ring as 48 kHz 16-bit stereo. Sound
// already in that form is copied as it is, so a bitstream carried in the PCM
// (IEC 61937 DTS or Dolby Digital from an HDMI source) stays intact; any other
// rate, sample format or layout goes through libswresample.
class SoundConverter {
public:
    SoundConverter();
    ~SoundConverter();
    SoundConverter(const SoundConverter&) = delete;
    SoundConverter& operator=(const SoundConverter&) = delete;

    // Returns the sample frames that did not fit into the ring.
    size_t convert(const AVFrame* frame, SampleRing& ring);
    void reset();

private:
    SwrContext* resampler;
    int inputRate;
    int inputFormat;
    uint64_t inputLayoutKey;
    std::vector<int16_t> converted;
};
