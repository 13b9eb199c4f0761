#pragma once

#include "platform/media/MediaSettings.h"
#include "platform/media/PipeReader.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

struct AVCodecContext;
struct AVFormatContext;
struct AVInputFormat;
struct AVPacket;
struct AVStream;

// A source that cannot be opened: the text names the URL, format or option and
// gives FFmpeg's own reason.
class MediaOpenError : public std::runtime_error {
public:
    explicit MediaOpenError(const std::string& text) : std::runtime_error(text) {}
};

// One FFmpeg input (a device, file, network stream, FIFO or standard input)
// with the decoders of its picture and sound streams.
//
// A live source (device, network stream, FIFO, standard input) is read without
// the demuxer's buffering and with a small probe; its reads give up when no data
// comes for READ_TIMEOUT. Every blocking call gives up at once on requestStop()
// or when Vexa is asked to end.
class MediaInput {
public:
    enum Purpose { PICTURE_AND_SOUND, SOUND_ONLY };
    static constexpr double OPEN_TIMEOUT_SECONDS = 10.0;
    static constexpr double READ_TIMEOUT_SECONDS = 2.0;

    MediaInput(const MediaInputSettings& settings, Purpose purpose);
    ~MediaInput();
    MediaInput(const MediaInput&) = delete;
    MediaInput& operator=(const MediaInput&) = delete;

    // Opens the input and its decoders; throws MediaOpenError. Options that the
    // format does not take are an error too.
    void open();
    void close();
    bool isOpen() const { return format != nullptr; }

    // av_read_frame with this input's deadline: 0, AVERROR_EOF, AVERROR(EAGAIN)
    // from a non-blocking device, or another negative error.
    int read(AVPacket* packet);
    // Back to the start of a file, decoders flushed; false when it cannot seek.
    bool rewind();

    void requestStop() { stopRequested = true; }
    void clearStop() { stopRequested = false; }

    bool isLive() const { return live; }
    bool loops() const { return looping; }
    const std::string& url() const { return settings.url; }

    AVFormatContext* context() const { return format; }
    int videoStreamIndex() const { return videoStream; }
    int audioStreamIndex() const { return audioStream; }
    AVCodecContext* videoDecoder() const { return videoCodec; }
    AVCodecContext* audioDecoder() const { return audioCodec; }
    // The picture's rate as the stream states it; 0 when unknown.
    double frameRate() const;
    // One line: the streams and their formats, for the log and the screen.
    std::string description() const;

private:
    MediaInputSettings settings;
    Purpose purpose;
    const AVInputFormat* inputFormat;
    bool live;
    bool looping;
    bool usesPipe;
    std::atomic<bool> stopRequested;
    std::atomic<int64_t> deadlineMicroseconds;  // 0: none
    std::unique_ptr<PipeReader> pipe;

    AVFormatContext* format;
    int videoStream;
    int audioStream;
    AVCodecContext* videoCodec;
    AVCodecContext* audioCodec;

    void classifySource();
    std::string openFailureReason(int errorCode) const;
    void openDecoder(int streamIndex, AVCodecContext** decoder);
    void setDeadline(double seconds);
    static int interruptRequested(void* opaque);
};
