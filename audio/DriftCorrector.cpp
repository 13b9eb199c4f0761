/*
 * Couples a DriftController to a StreamResampler: resample counts the input frames it passes
 * through, and measure gives that count and the buffered amount to the controller, then sets the
 * resampler's new correction.
 */
#include "audio/DriftCorrector.h"

DriftCorrector::DriftCorrector(int channels, bool floatSamples, int maxInputFrames, double targetFrames)
    : controller(targetFrames), resampler(channels, floatSamples, maxInputFrames)
{
}

void DriftCorrector::measure(unsigned bufferedFrames, bool ranDry)
{
    if (ranDry)
        controller.restart();
    resampler.setCorrection(controller.update(bufferedFrames, framesSinceMeasured));
    framesSinceMeasured = 0;
}

int DriftCorrector::resample(const void* input, int inputFrames)
{
    framesSinceMeasured += inputFrames;
    return resampler.resample(input, inputFrames);
}
