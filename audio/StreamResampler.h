#pragma once

struct SwrContext;

// Resamples one stream's interleaved frames (16-bit or float, 48 kHz, any
// channel count) by a rate a little off 1, with libswresample's sample-rate
// compensation: the filter's phase moves on smoothly when the rate changes,
// so a new rate is a change of pitch too small to hear, never a click.
// Holds back about half the filter's length (16 frames) of the input.
class StreamResampler {
public:
    // maxInputFrames: the largest number of frames one call resamples.
    StreamResampler(int channels, bool floatSamples, int maxInputFrames);
    ~StreamResampler();
    StreamResampler(const StreamResampler&) = delete;
    StreamResampler& operator=(const StreamResampler&) = delete;

    // Output frames per input frame minus one, from the next frame on.
    void setCorrection(double correction);

    // Resamples inputFrames frames into output(); returns the frames there.
    // What does not fit the output yet comes with the next call.
    int resample(const void* input, int inputFrames);
    const void* output() const { return outputBuffer; }
    int frameBytes() const { return bytesPerFrame; }

private:
    SwrContext* context = nullptr;
    int bytesPerFrame;
    int outputCapacity;
    unsigned char* outputBuffer = nullptr;
    int compensation = 0;
};
