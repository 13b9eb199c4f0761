/*
 * Turns decoded sound frames into 48 kHz interleaved 16-bit stereo in a SampleRing. Frames already
 * in that form bypass conversion. Any other frame goes through one libswresample context, which is
 * rebuilt whenever the frame's rate, sample format or channel layout differs from the one it was
 * built for. convert() reports how many output frames the ring refused, so the caller can count
 * dropped sound.
 */
#include "platform/media/SoundConverter.h"

#include "platform/media/SampleRing.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

namespace {
const int OUTPUT_RATE = 48000;

uint64_t layoutKey(const AVChannelLayout& layout)
{
    // The channel count goes in the top byte. The native-order mask is XORed below it, and other
    // orders are told apart by count alone.
    return ((uint64_t)layout.nb_channels << 56) ^ (layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0);
}
}  // namespace

SoundConverter::SoundConverter() : resampler(nullptr), inputRate(0), inputFormat(-1), inputLayoutKey(0)
{
}

SoundConverter::~SoundConverter()
{
    swr_free(&resampler);
}

void SoundConverter::reset()
{
    swr_free(&resampler);
    // With the resampler gone, the next converted frame rebuilds it, whatever the remembered
    // layout key.
    inputRate = 0;
    inputFormat = -1;
}

size_t SoundConverter::convert(const AVFrame* frame, SampleRing& ring)
{
    if (frame->nb_samples <= 0)
        return 0;
    // AV_SAMPLE_FMT_S16 is packed, so data[0] already holds interleaved stereo in the ring's form.
    if (frame->format == AV_SAMPLE_FMT_S16 && frame->sample_rate == OUTPUT_RATE && frame->ch_layout.nb_channels == 2) {
        size_t frames = (size_t)frame->nb_samples;
        return frames - ring.write((const int16_t*)frame->data[0], frames);
    }

    if (!resampler || frame->sample_rate != inputRate || frame->format != inputFormat ||
        layoutKey(frame->ch_layout) != inputLayoutKey) {
        swr_free(&resampler);
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        AVChannelLayout sourceLayout;
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&sourceLayout, frame->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&sourceLayout, &frame->ch_layout);
        int result = swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_S16, OUTPUT_RATE, &sourceLayout,
                                         (AVSampleFormat)frame->format, frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&sourceLayout);
        if (result < 0 || swr_init(resampler) < 0) {
            swr_free(&resampler);
            // If setup fails, the whole frame is reported as not fitted, and the next frame tries
            // again.
            return (size_t)frame->nb_samples;
        }
        inputRate = frame->sample_rate;
        inputFormat = frame->format;
        inputLayoutKey = layoutKey(frame->ch_layout);
    }
    // An upper bound on the output for this input plus what the resampler still holds.
    int room = swr_get_out_samples(resampler, frame->nb_samples);
    if (room <= 0)
        return 0;
    // The scratch buffer only grows, two int16 per frame.
    if (converted.size() < (size_t)room * 2)
        converted.resize((size_t)room * 2);
    uint8_t* target = (uint8_t*)converted.data();
    int frames = swr_convert(resampler, &target, room, (const uint8_t**)frame->extended_data, frame->nb_samples);
    if (frames <= 0)
        return 0;
    // Only the frames swr_convert produced are offered to the ring.
    return (size_t)frames - ring.write(converted.data(), (size_t)frames);
}
