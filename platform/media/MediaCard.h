#pragma once

#include "platform/decklink/CardTiming.h"
#include "platform/decklink/CardObject.h"
#include "platform/decklink/DeckLinkAPI.h"
#include "platform/media/FrameConverter.h"
#include "platform/media/MediaInput.h"
#include "platform/media/PacketQueue.h"
#include "platform/media/SampleRing.h"
#include "platform/media/SoundConverter.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

// The frame and the audio packet the media card hands to its callback, valid
// only during the call.
class MediaVideoFrame : public IDeckLinkVideoInputFrame {
public:
    const uint8_t* bytes = nullptr;

    HRESULT QueryInterface(REFIID, void** object) override { *object = nullptr; return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetBytes(void** buffer) override { *buffer = (void*)bytes; return S_OK; }
};

class MediaAudioPacket : public IDeckLinkAudioInputPacket {
public:
    std::vector<int16_t> samples;
    long sampleFrameCount = 0;

    HRESULT QueryInterface(REFIID, void** object) override { *object = nullptr; return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    long GetSampleFrameCount() override { return sampleFrameCount; }
    HRESULT GetBytes(void** buffer) override { *buffer = samples.data(); return S_OK; }
};

// A capture card whose signal is an FFmpeg source: a device, a stream, a file,
// a FIFO or standard input. Its thread reads the source, decodes the picture
// (one decoder thread), turns it into UYVY of the mode's size and calls the
// input callback at once; a live source is never paced, a file plays at its own
// rate and loops. The sound, from the same source or a separate one, is cut
// into packets of the mode's cadence, 48 kHz 16-bit stereo.
//
// A live source is read ahead on a thread of its own, so the card knows when
// newer pictures wait: a picture with newer ones behind it is not converted,
// and its callback reports them (GetAvailableVideoFrameCount), as a card does
// for a frame that is not worth showing; the capture counts it as dropped.
//
// When the source fails (unplugged, writer gone, no data, read errors) the card
// keeps its callers running: one warning line and a notice on screen, the last
// picture stays, the source is opened again every second until it returns.
class MediaCard : public CardObject {
public:
    static const wchar_t* const MODEL_NAME;
    static constexpr double REOPEN_INTERVAL_SECONDS = 1.0;

    // The inputs are open and outlive the card; `sound` is null without a
    // separate sound source; `notices` may be null.
    MediaCard(MediaInput& picture, MediaInput* sound, MediaNotices* notices);
    ~MediaCard() override;



    // Supported for the mode of the source's size and rate, with conversion for
    // every other mode.
    HRESULT DoesSupportVideoMode(BMDDisplayMode displayMode, BMDPixelFormat pixelFormat, BMDVideoInputFlags flags,
                                 BMDDisplayModeSupport* support, IDeckLinkDisplayMode** resultDisplayMode) override;
    HRESULT EnableVideoInput(BMDDisplayMode displayMode, BMDPixelFormat pixelFormat, BMDVideoInputFlags flags) override;
    HRESULT DisableVideoInput() override;
    HRESULT GetAvailableVideoFrameCount(uint32_t* availableFrameCount) override;
    HRESULT EnableAudioInput(BMDAudioSampleRate sampleRate, BMDAudioSampleType sampleType, uint32_t channelCount) override;
    HRESULT StartStreams() override;
    HRESULT StopStreams() override;
    HRESULT SetCallback(IDeckLinkInputCallback* callback) override;

    // The bench's entry: one packet of the picture stream as the card's thread
    // handles it, from decoding to the callback's return.
    void handlePicturePacket(AVPacket* packet);

private:
    // What the card's thread needs of the picture stream, taken while no
    // reader runs, so the reader's demuxing never races with it.
    struct PictureStream {
        int index = -1;
        int codec = 0;   // AVCodecID
        int format = -1; // AVPixelFormat of a raw picture
        int width = 0, height = 0;
        int timeBaseNumerator = 1, timeBaseDenominator = 1;
    };

    MediaInput& picture;
    MediaInput* separateSound;
    MediaNotices* notices;

    const CaptureMode* videoMode;  // null while video input is disabled
    FrameRate frameRate;
    bool audioEnabled;
    IDeckLinkInputCallback* callback;

    std::unique_ptr<FrameConverter> converter;
    SampleRing soundRing;
    SoundConverter pictureSourceSound;
    SoundConverter separateSourceSound;
    MediaVideoFrame videoFrame;
    MediaAudioPacket audioPacket;
    int64_t audioPacketIndex;
    AVPacket* packet;
    AVFrame* decoded;
    AVPacket* soundPacket;
    AVFrame* soundDecoded;

    PictureStream pictureStream;
    PacketQueue liveQueue;
    std::thread readerThread;
    // Newer pictures waiting behind the one in the callback; 0 outside it.
    std::atomic<uint32_t> framesBehind;

    std::thread pictureThread;
    std::thread soundThread;
    std::mutex stopMutex;
    std::condition_variable stopSignal;
    std::atomic<bool> stopRequested;  // written under stopMutex, read anywhere
    bool streaming;

    // Pacing of a file: wall-clock microseconds at its timestamp zero.
    bool paceStarted;
    int64_t paceOrigin;
    // What the log has said about the picture.
    int shownWidth, shownHeight;
    int64_t rateWindowStart;
    int rateWindowFrames;
    bool firstRateWindow;
    double shownRate;
    int64_t rateLineTime;
    int64_t decodeErrorLineTime;
    int decodeErrorsUnreported;

    void capturePictures();
    void notePictureStream();
    // A live source's reader thread: every packet of the picture's input
    // into the queue, then its end.
    void readLivePackets();
    // The next packet of the picture's input: read here from a file, taken
    // from the reader's queue for a live source (starting its reader).
    int nextPicturePacket();
    void captureSound();
    // Opens a lost input again once a second; true once it is back.
    bool reopen(MediaInput& input, const char* what);
    // A read of the input failed: the source is lost (said once, the input
    // closed for reopening), unless the card stops or Vexa ends; then the
    // read is tried again after ENDING_WAIT_MICROSECONDS, until the teardown
    // stops the card.
    void readFailed(MediaInput& input, const char* what, int errorCode);
    static const int64_t ENDING_WAIT_MICROSECONDS = 10000;
    bool waitUntil(int64_t wallMicroseconds);
    bool stopping();

    void decodeSound(AVCodecContext* decoder, AVPacket* packet, AVFrame* frame, SoundConverter& converter);
    void pace(int64_t timestamp, int streamIndex);
    // A picture to the callback, with the number of newer ones behind it.
    void deliver(const uint8_t* bytes, uint32_t behind);
    // A picture that newer ones have overtaken: not converted, reported with
    // the last converted picture's bytes.
    void dropPicture();
    bool takeAudioPacket();
    void noteFrame(int width, int height);
    void reportDecodeError(int errorCode);
};
