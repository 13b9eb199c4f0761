// Stereo to four channels: the rear pair repeats the front pair, played on the
// expanded stream. Part of the audio renderer's packet path (capture thread).
#include "audio/AudioRenderer.h"

#include "core/Assert.h"

void AudioRenderer::expandToSurround(int sampleFrameCount, const short* stereoSamples)
{
    // exBuffer holds the largest packet of any capture mode; a larger packet
    // goes through in pieces rather than past the buffer's end.
    bool correcting = driftCorrection.load(std::memory_order_relaxed);
    while (sampleFrameCount > 0) {
        int samples = sampleFrameCount < EX_BUFFER_FRAMES ? sampleFrameCount : EX_BUFFER_FRAMES;
        const short* stereo = stereoSamples;
        stereoSamples += samples * 2;
        sampleFrameCount -= samples;

        unsigned buffered = prepareToPush(exStream, 4, SoundStatistics::EXPANDED, *expandedCorrector);
        if (buffered > AUDIO_BUF_OVERRUN_LIMIT * 4) {
            recorder->cut(SoundStatistics::EXPANDED);
            samples = (int)(samples * 0.75);
            samples -= samples % 8;
        }
        // The stereo sound is resampled before it is spread, so that the rear
        // pair stays exactly the front pair.
        if (correcting) {
            samples = expandedCorrector->resample(stereo, samples);
            stereo = (const short*)expandedCorrector->output();
        }

        for (int i = 0; i < samples; ++i) {
            exBuffer[i * 4 + 0] = stereo[i * 2 + 0];
            exBuffer[i * 4 + 1] = stereo[i * 2 + 1];
            exBuffer[i * 4 + 2] = stereo[i * 2 + 0];
            exBuffer[i * 4 + 3] = stereo[i * 2 + 1];
        }

        if (BASS_StreamPutData(exStream, exBuffer, samples * 2 * 4) == -1) {
            // A full queue means the device has stopped taking sound for a
            // while: the packet is lost with a line, as on the stereo path,
            // instead of the viewer. Any other refusal is fatal.
            if (BASS_ErrorGetCode() == BASS_ERROR_MEM) {
                logRefusedPush(BASS_ERROR_MEM);
                continue;
            }
            rtAssertFailed(__FILE__, __LINE__, "BASS_StreamPutData(exStream, exBuffer, samples * 2 * 4) != -1",
                           "Failed to forward expanded audio to BASS");
        }
    }
}
