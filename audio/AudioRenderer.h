#pragma once

#include "audio/DecodedOutput.h"
#include "audio/DriftCorrector.h"
#include "audio/SoundBufferRecorder.h"
#include "capture/AudioListener.h"
#include "core/ShowMessage.h"
#include "platform/bass/bass.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

class DeckLinkCapture;
class DDDecoder;
class DTSDecoder;

// Plays the captured sound: every audio packet is routed to the Dolby Digital
// or DTS decoder (5.1 stream), the expansion path (four-channel stream) or the
// stereo stream. Each stream's buffered time is steered to a target between an
// underrun and an overrun limit by resampling its sound a little faster or
// slower (the card's and the device's clocks drift apart); silence below the
// lower limit and shortened packets above the upper one remain for what the
// resampling cannot absorb (a stalled device, a clock far off). Its owner
// hands it by reference to whoever runs the sound actions.
class AudioRenderer : public AudioListener, public DecodedOutput {
public:
    // Limits are in bytes per channel of the stream concerned.
    static const unsigned AUDIO_BUF_OVERRUN_LIMIT = 7000;
    static const unsigned AUDIO_BUF_UNDERRUN_LIMIT = 3000;
    static const unsigned SILENCE_BLOCK_BYTES = 1000;
    // The largest packet of any capture mode: 1920 frames at 25 Hz.
    static const int EX_BUFFER_FRAMES = 1920;
    // The 5.1 stream's float samples are twice as wide: this limit keeps it
    // below the same time as the stereo stream (3500 frames, about 73 ms).
    static const unsigned SURROUND_OVERRUN_LIMIT = AUDIO_BUF_OVERRUN_LIMIT * 6 * 2;

    // Starts audio output and becomes the capture's audio listener. The sound actions confirm themselves through showMessage.
    AudioRenderer(DeckLinkCapture& capture, ShowMessage showMessage);
    // Frees the output (all streams) and the decoders; runs only after capture has stopped.
    ~AudioRenderer();
    // Once the capture has stopped: lets the queued sound play out, at most for limit.
    void drain(std::chrono::milliseconds limit);

    // Capture thread: routes and plays one packet; boost changes the samples in place.
    void audioArrived(int sampleFrameCount, short* samples) override;

    // Stream operations of the packet paths.
    unsigned bufferedBytes(HSTREAM stream);
    bool pushSamples(HSTREAM stream, const void* data, unsigned byteCount);
    void checkUnderrun(HSTREAM stream, int channels);
    // The stereo path's one line naming a refused push's error; unlisted codes write nothing.
    static void logRefusedPush(int errorCode);

    // The decoders' 5.1 output.
    void checkUnderrun51() override;
    bool push51(const float* frames, int byteCount) override;
    float boost() const override;

    // The streams' buffered times, cuts and silences, readable from any thread.
    const SoundStatistics& statistics() const { return *recorder; }
    // On by default. Off, every packet is pushed exactly as it came (the
    // buffer rules alone hold the queues). Set before sound flows.
    void setDriftCorrection(bool on) { driftCorrection.store(on, std::memory_order_relaxed); }

    HSTREAM basicStream() const { return bStream; }
    HSTREAM expandedStream() const { return exStream; }
    HSTREAM surroundStream() const { return dtsStream; }

    // Main thread: the sound actions, each confirmed on screen.
    void toggleSound();
    void toggleExpandStereo();
    void toggleDTSDecoding();
    void toggleDDDecoding();
    void adjustVolume(double delta);
    void boostAudioLevels(int delta);

    // Main thread: the settings those actions change.
    bool soundOn() const { return !soundOff; }
    float volumeLevel() const { return volume; }
    bool expandsStereo() const { return expandStereo.load(std::memory_order_relaxed); }
    bool decodesDTS() const { return dtsDecoding.load(std::memory_order_relaxed); }
    bool decodesDD() const { return ddDecoding.load(std::memory_order_relaxed); }

private:
    void playStereo(int sampleFrameCount, const short* samples);
    void expandToSurround(int sampleFrameCount, const short* stereoSamples);
    // The underrun rule, then one measurement of what the stream holds for
    // its corrector and the statistics; returns the buffered bytes.
    unsigned prepareToPush(HSTREAM stream, int channels, SoundStatistics::Stream which, DriftCorrector& corrector);
    // The overrun line of the stereo and 5.1 streams.
    static void logOverrun(unsigned buffered, int channelFactor);
    bool pushDecoded(const void* frames, int byteCount);
    SoundStatistics::Stream statisticsStream(HSTREAM stream) const;

    ShowMessage showMessage;
    HSTREAM bStream = 0, dtsStream = 0, exStream = 0;
    bool basicStarted = false;
    std::atomic<bool> expandStereo{false};
    bool soundOff = false;
    std::atomic<bool> dtsDecoding{false};
    std::atomic<bool> ddDecoding{false};
    int channels = 2;
    float volume = 0.75f;
    std::atomic<uint16_t> boostFactor{1};
    std::unique_ptr<DTSDecoder> dtsDecoder;
    std::unique_ptr<DDDecoder> ddDecoder;

    std::atomic<bool> driftCorrection{true};
    std::unique_ptr<SoundBufferRecorder> recorder;
    // One corrector for each stream; the expanded stream's works on the
    // stereo sound before it is spread to four channels.
    std::unique_ptr<DriftCorrector> stereoCorrector, expandedCorrector, surroundCorrector;
    // Set from a decoded frame that found the 5.1 stream above its limit
    // until one finds it back at its target: the frames between are left out.
    bool droppingSurroundFrames = false;

    // Zero bytes for the largest stream's silence block (6 channels).
    unsigned char silence[SILENCE_BLOCK_BYTES * 6] = {};
    // One packet as four-channel frames: front pair, then the front pair
    // again; with room for what the resampler adds.
    static const int EX_BUFFER_SLACK = EX_BUFFER_FRAMES / 100 + 64;
    short exBuffer[(EX_BUFFER_FRAMES + EX_BUFFER_SLACK) * 4] = {};
};
