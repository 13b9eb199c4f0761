#include "audio/StreamResampler.h"

#include "core/Assert.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <cstdlib>

// The correction is given to the library as so many frames more (or fewer)
// over this many output frames, renewed with every call, so that it never
// runs out. Ten seconds make its resolution 2 ppm.
static const int COMPENSATION_DISTANCE = 480000;

StreamResampler::StreamResampler(int channels, bool floatSamples, int maxInputFrames)
    : bytesPerFrame(channels * (floatSamples ? 4 : 2)),
      // Room for the largest input at the largest correction, and what the filter held back.
      outputCapacity(maxInputFrames + maxInputFrames / 100 + 64)
{
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    AVSampleFormat format = floatSamples ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16;
    int result = swr_alloc_set_opts2(&context, &layout, format, 48000, &layout, format, 48000, 0, nullptr);
    av_channel_layout_uninit(&layout);
    RT_ASSERT(result >= 0 && context, "Failed to set up the sound resampler");
    // Resampling from the start, even at equal rates, so that a correction
    // never has to set the resampler up again in the middle of the sound.
    av_opt_set_int(context, "flags", SWR_FLAG_RESAMPLE, 0);
    RT_ASSERT(swr_init(context) >= 0, "Failed to start the sound resampler");
    outputBuffer = (unsigned char*)std::malloc((size_t)outputCapacity * bytesPerFrame);
    RT_ASSERT(outputBuffer != nullptr, "Out of memory for the sound resampler");
}

StreamResampler::~StreamResampler()
{
    swr_free(&context);
    std::free(outputBuffer);
}

void StreamResampler::setCorrection(double correction)
{
    compensation = (int)std::lround(correction * COMPENSATION_DISTANCE);
}

int StreamResampler::resample(const void* input, int inputFrames)
{
    if (inputFrames <= 0)
        return 0;  // no input would ask the library to flush what it holds
    swr_set_compensation(context, compensation, COMPENSATION_DISTANCE);
    const uint8_t* in[1] = { (const uint8_t*)input };
    uint8_t* out[1] = { outputBuffer };
    int frames = swr_convert(context, out, outputCapacity, in, inputFrames);
    return frames < 0 ? 0 : frames;
}
