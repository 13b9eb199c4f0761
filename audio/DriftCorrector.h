#pragma once

#include "audio/DriftController.h"
#include "audio/StreamResampler.h"

// One output stream's drift correction: each measurement of what the stream
// holds steers the controller, and the sound on its way to the stream is
// resampled by the controller's correction.
class DriftCorrector {
public:
    DriftCorrector(int channels, bool floatSamples, int maxInputFrames, double targetFrames);

    // Before a push: the frames the stream holds; ranDry when it held none
    // before the underrun rule's silence (a path switched back, the start).
    void measure(unsigned bufferedFrames, bool ranDry);
    // Resamples inputFrames frames; returns the frames at output().
    int resample(const void* input, int inputFrames);
    const void* output() const { return resampler.output(); }

    double correction() const { return controller.correction(); }
    double targetFrames() const { return controller.targetFrames(); }

private:
    DriftController controller;
    StreamResampler resampler;
    int framesSinceMeasured = 0;  // input, at the card's rate
};
