#include "audio/AudioRenderer.h"

#include "audio/DDDecoder.h"
#include "audio/DTSDecoder.h"
#include "capture/DeckLinkCapture.h"
#include "core/Assert.h"
#include "core/FormatString.h"
#include "core/Log.h"

#include <cstdio>
#include <ctime>
#include <thread>


// Where each stream's buffered time is steered: midway between its underrun
// and overrun limits, in frames (the 5.1 stream's underrun limit is 750 frames,
// the others' 1500; all overrun at 3500).
static const double PCM_TARGET_FRAMES = (1500.0 + 3500.0) / 2;
static const double SURROUND_TARGET_FRAMES = (750.0 + 3500.0) / 2;
// The decoders push blocks of 256 frames.
static const int DECODED_BLOCK_FRAMES = 256;

// Writes "---------- 2021-03-14_09-05-30" (local time) and then the line.
// Runs on the capture thread: no allocation. A report that comes again and
// again is folded into a count in the log.
static void writeBufferReport(const char* line)
{
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::tm local;
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    char entry[192];
    std::snprintf(entry, sizeof entry, "---------- %s\n%s", stamp, line);
    logLine(entry);
}

// Multiplies in place, clipping at the 16-bit range instead of wrapping.
static void boostSamples(short* samples, int sampleCount, int factor)
{
    for (int i = 0; i < sampleCount; ++i) {
        int boosted = samples[i] * factor;
        if (boosted > 32767)
            boosted = 32767;
        if (boosted < -32768)
            boosted = -32768;
        samples[i] = (short)boosted;
    }
}

static const char* onOff(bool enabled)
{
    return enabled ? "enabled" : "disabled";
}

AudioRenderer::AudioRenderer(DeckLinkCapture& capture, ShowMessage showMessage) : showMessage(std::move(showMessage))
{
    RT_ASSERT(BASS_Init(-1, 48000, 0, 0, NULL) == TRUE, "Failed to initialize BASS audio library");

    bStream = BASS_StreamCreate(48000, 2, 0, STREAMPROC_PUSH, NULL);
    RT_ASSERT(bStream != 0, "Failed to initialize basic audio stream.");
    exStream = BASS_StreamCreate(48000, 4, 0, STREAMPROC_PUSH, NULL);
    RT_ASSERT(exStream != 0, "Failed to initialize expanded audio stream.");
    dtsStream = BASS_StreamCreate(48000, 6, BASS_SAMPLE_FLOAT, STREAMPROC_PUSH, NULL);
    RT_ASSERT(dtsStream != 0, "Failed to initialize DTS 5.1 stream.");

    adjustVolume(0.0);

    RT_ASSERT(BASS_ChannelPlay(exStream, TRUE) == TRUE, "Failed to start BASS exStream");
    RT_ASSERT(BASS_ChannelPlay(dtsStream, TRUE) == TRUE, "Failed to start BASS dtsStream");

    dtsDecoder.reset(new DTSDecoder(*this));
    ddDecoder.reset(new DDDecoder(*this));

    recorder.reset(new SoundBufferRecorder);
    stereoCorrector.reset(new DriftCorrector(2, false, EX_BUFFER_FRAMES, PCM_TARGET_FRAMES));
    expandedCorrector.reset(new DriftCorrector(2, false, EX_BUFFER_FRAMES, PCM_TARGET_FRAMES));
    surroundCorrector.reset(new DriftCorrector(6, true, DECODED_BLOCK_FRAMES, SURROUND_TARGET_FRAMES));

    capture.audioListener = this;
}

AudioRenderer::~AudioRenderer()
{
    BASS_Free();
    std::printf("Audio output closed.\n");
    // The decoders go with the members, after the output.
}

void AudioRenderer::drain(std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (bufferedBytes(bStream) == 0 && bufferedBytes(exStream) == 0 && bufferedBytes(dtsStream) == 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void AudioRenderer::audioArrived(int sampleFrameCount, short* samples)
{
    if (ddDecoding.load(std::memory_order_relaxed) && ddDecoder->decodeDD(sampleFrameCount, samples))
        return;
    if (dtsDecoding.load(std::memory_order_relaxed) &&
        dtsDecoder->decodeDTS(sampleFrameCount, (const unsigned char*)samples))
        return;

    if (!basicStarted) {
        BASS_ChannelPlay(bStream, TRUE);
        basicStarted = true;
    }

    int factor = boostFactor.load(std::memory_order_relaxed);
    if (factor > 1)
        boostSamples(samples, sampleFrameCount * channels, factor);

    if (expandStereo.load(std::memory_order_relaxed)) {
        expandToSurround(sampleFrameCount, samples);
        return;
    }
    playStereo(sampleFrameCount, samples);
}

void AudioRenderer::playStereo(int sampleFrameCount, const short* samples)
{
    unsigned buffered = prepareToPush(bStream, channels, SoundStatistics::STEREO, *stereoCorrector);
    if (buffered > AUDIO_BUF_OVERRUN_LIMIT * channels) {
        logOverrun(buffered, channels);
        recorder->cut(SoundStatistics::STEREO);
        sampleFrameCount = (int)(sampleFrameCount * 0.75);
        sampleFrameCount -= sampleFrameCount % (2 * channels);
    }

    // Packets beyond the resampler's size (none of the card's modes has one) go in pieces.
    bool correcting = driftCorrection.load(std::memory_order_relaxed);
    while (sampleFrameCount > 0) {
        int frames = correcting && sampleFrameCount > EX_BUFFER_FRAMES ? EX_BUFFER_FRAMES : sampleFrameCount;
        const void* data = samples;
        int pushFrames = frames;
        if (correcting) {
            pushFrames = stereoCorrector->resample(samples, frames);
            data = stereoCorrector->output();
        }
        samples += frames * channels;
        sampleFrameCount -= frames;
        if (!pushSamples(bStream, data, pushFrames * channels * 2))
            logRefusedPush(BASS_ErrorGetCode());
    }
}

unsigned AudioRenderer::prepareToPush(HSTREAM stream, int channels, SoundStatistics::Stream which,
                                      DriftCorrector& corrector)
{
    bool ranDry = bufferedBytes(stream) == 0;
    checkUnderrun(stream, channels);
    unsigned buffered = bufferedBytes(stream);
    int frameBytes = which == SoundStatistics::SURROUND ? 6 * 4 : channels * 2;
    corrector.measure(buffered / frameBytes, ranDry);
    recorder->buffered(which, buffered / frameBytes * 1000.0 / 48000.0);
    recorder->correction(which, driftCorrection.load(std::memory_order_relaxed) ? corrector.correction() : 0.0);
    return buffered;
}

void AudioRenderer::logOverrun(unsigned buffered, int channelFactor)
{
    char line[96];
    std::snprintf(line, sizeof line, "AUDIO BUFFER OVERRUN: %u > (AUDIO_BUF_OVERRUN_LIMIT * %d)\n", buffered, channelFactor);
    writeBufferReport(line);
}

SoundStatistics::Stream AudioRenderer::statisticsStream(HSTREAM stream) const
{
    if (stream == exStream)
        return SoundStatistics::EXPANDED;
    if (stream == dtsStream)
        return SoundStatistics::SURROUND;
    return SoundStatistics::STEREO;
}

void AudioRenderer::logRefusedPush(int errorCode)
{
    switch (errorCode) {
    case BASS_ERROR_MEM:
        logLine("Failed to push audio data to stream: BASS_ERROR_MEM.\n");
        break;
    case BASS_ERROR_HANDLE:
        logLine("Failed to push audio data to stream: BASS_ERROR_HANDLE\n");
        break;
    case BASS_ERROR_ILLPARAM:
        logLine("Failed to push audio data to stream: BASS_ERROR_ILLPARAM\n");
        break;
    case BASS_ERROR_NOTAVAIL:
        logLine("Failed to push audio data to stream: BASS_ERROR_NOTAVAIL\n");
        break;
    case BASS_ERROR_ENDED:
        logLine("Failed to push audio data to stream: BASS_ERROR_ENDED\n");
        break;
    default:
        break;
    }
}

unsigned AudioRenderer::bufferedBytes(HSTREAM stream)
{
    return BASS_ChannelGetData(stream, NULL, BASS_DATA_AVAILABLE);
}

bool AudioRenderer::pushSamples(HSTREAM stream, const void* data, unsigned byteCount)
{
    return BASS_StreamPutData(stream, data, byteCount) != -1;
}

void AudioRenderer::checkUnderrun(HSTREAM stream, int channels)
{
    unsigned buffered = bufferedBytes(stream);
    if (buffered >= AUDIO_BUF_UNDERRUN_LIMIT * channels)
        return;
    // The line quotes 7000 though the limit is 3000; the log text stays as it always was.
    recorder->silence(statisticsStream(stream));
    pushSamples(stream, silence, SILENCE_BLOCK_BYTES * channels);
    // One entry with its outcome, so the pair folds as one when it repeats.
    char line[128];
    std::snprintf(line, sizeof line, "AUDIO BUFFER UNDERRUN: %u < (7000 * %d)\n         NOW BUFFERED: %u\n", buffered,
                  channels, bufferedBytes(stream));
    writeBufferReport(line);
}

void AudioRenderer::checkUnderrun51()
{
    unsigned buffered = prepareToPush(dtsStream, 6, SoundStatistics::SURROUND, *surroundCorrector);
    // Above the limit, whole decoded frames are left out until the stream is
    // down at its target: one gap, with one line, rather than a cut in every
    // frame (a device far slower than the card would otherwise chop the sound).
    if (!droppingSurroundFrames && buffered > SURROUND_OVERRUN_LIMIT) {
        logOverrun(buffered, 6 * 2);
        recorder->cut(SoundStatistics::SURROUND);
        droppingSurroundFrames = true;
    } else if (droppingSurroundFrames && buffered / (6 * 4) <= surroundCorrector->targetFrames()) {
        droppingSurroundFrames = false;
    }
}

bool AudioRenderer::push51(const float* frames, int byteCount)
{
    if (droppingSurroundFrames)
        return true;
    int frameCount = byteCount / (6 * 4);
    const void* data = frames;
    int pushFrames = frameCount;
    if (driftCorrection.load(std::memory_order_relaxed)) {
        // Blocks larger than the resampler's size come only from tests; they go in pieces.
        pushFrames = 0;
        for (int done = 0; done < frameCount;) {
            int piece = frameCount - done < DECODED_BLOCK_FRAMES ? frameCount - done : DECODED_BLOCK_FRAMES;
            int resampled = surroundCorrector->resample(frames + done * 6, piece);
            done += piece;
            if (done < frameCount && !pushDecoded(surroundCorrector->output(), resampled * 6 * 4))
                return false;
            if (done == frameCount) {
                data = surroundCorrector->output();
                pushFrames = resampled;
            }
        }
    }
    return pushDecoded(data, pushFrames * 6 * 4);
}

bool AudioRenderer::pushDecoded(const void* frames, int byteCount)
{
    if (BASS_StreamPutData(dtsStream, frames, byteCount) != -1)
        return true;
    // A full queue (the device has stopped taking sound for a while) loses the
    // block with a line, as on the stereo path; the decoders take any other
    // refusal as fatal.
    if (BASS_ErrorGetCode() == BASS_ERROR_MEM) {
        logRefusedPush(BASS_ERROR_MEM);
        return true;
    }
    return false;
}

float AudioRenderer::boost() const
{
    return (float)boostFactor.load(std::memory_order_relaxed);
}

void AudioRenderer::toggleSound()
{
    soundOff = !soundOff;
    showMessage(formatString("Sound %s", onOff(!soundOff)));
    BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, soundOff ? 0 : (DWORD)(volume * 10000.0f));
}

void AudioRenderer::toggleExpandStereo()
{
    bool enabled = !expandStereo.load(std::memory_order_relaxed);
    expandStereo.store(enabled, std::memory_order_relaxed);
    showMessage(formatString("Stereo -> Surround sound expansion: %s", onOff(enabled)));
}

void AudioRenderer::toggleDTSDecoding()
{
    bool enabled = !dtsDecoding.load(std::memory_order_relaxed);
    dtsDecoding.store(enabled, std::memory_order_relaxed);
    showMessage(formatString("DTS decoding %s", onOff(enabled)));
}

void AudioRenderer::toggleDDDecoding()
{
    bool enabled = !ddDecoding.load(std::memory_order_relaxed);
    ddDecoding.store(enabled, std::memory_order_relaxed);
    showMessage(formatString("DD decoding %s", onOff(enabled)));
}

void AudioRenderer::adjustVolume(double delta)
{
    volume = volume + (float)delta;
    if (volume < 0.0f)
        volume = 0.0f;
    if (volume > 1.0f)
        volume = 1.0f;
    showMessage(formatString("Volume: %d%%", (int)(volume * 100.0f)));
    BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, (DWORD)(volume * 10000.0f));
    soundOff = false;
}

void AudioRenderer::boostAudioLevels(int delta)
{
    int factor = boostFactor.load(std::memory_order_relaxed) + delta;
    if (factor < 1)
        factor = 1;
    if (factor > 65535)  // the factor is 16-bit; beyond that it would wrap to no boost
        factor = 65535;
    boostFactor.store((uint16_t)factor, std::memory_order_relaxed);
    showMessage(formatString("Boosting audio levels by factor: %d -- may cause clipping", factor));
}
