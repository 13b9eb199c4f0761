/*
 * Wraps one FFmpeg input. The constructor classifies the URL as a pipe, a live source or a looping
 * file, and open builds the format context and decoders, throwing MediaOpenError with a readable
 * reason. One interrupt callback, shared by FFmpeg's blocking calls and the pipe reader, ends a
 * wait when stopRequested is set, when an end is requested, or when deadlineMicroseconds passes.
 * open and live reads set that deadline and clear it afterwards. close can be called repeatedly,
 * and open calls it first, so reopening the same object works.
 */
#include "platform/media/MediaInput.h"

#include "core/EndRequest.h"
#include "platform/media/FFmpegLibrary.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libavutil/time.h>
}

#include <cstdio>
#include <sys/stat.h>

namespace {
// Enough for a stream's first frames: a live source starts within a fraction
// of a second instead of FFmpeg's default of five seconds.
const int64_t LIVE_PROBE_BYTES = 262144;
// Applied together with LIVE_PROBE_BYTES only to live sources, in open.
const int64_t LIVE_ANALYZE_MICROSECONDS = 500000;
// The pause between av_read_frame retries while a non-blocking device returns EAGAIN.
const int64_t DEVICE_RETRY_MICROSECONDS = 500;

bool hasNetworkProtocol(const std::string& url)
{
    size_t colon = url.find("://");
    if (colon == std::string::npos || colon == 0)
        return false;
    return url.compare(0, colon, "file") != 0;
}

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}
}  // namespace

MediaInput::MediaInput(const MediaInputSettings& settings, Purpose purpose)
    : settings(settings), purpose(purpose), inputFormat(nullptr), live(false), looping(false), usesPipe(false),
      stopRequested(false), deadlineMicroseconds(0), format(nullptr), videoStream(-1), audioStream(-1),
      videoCodec(nullptr), audioCodec(nullptr)
{
    initFFmpeg();
    classifySource();
}

MediaInput::~MediaInput()
{
    close();
}

void MediaInput::classifySource()
{
    if (!settings.format.empty()) {
        inputFormat = av_find_input_format(settings.format.c_str());
        if (!inputFormat)
            throw MediaOpenError("Unknown input format " + quoted(settings.format) + " for " + quoted(settings.url) +
                                 ": FFmpeg has no input format or device of that name");
    }
    // A named format of the input-device category counts as a device, except lavfi.
    bool device = inputFormat && inputFormat->priv_class &&
                  AV_IS_INPUT_DEVICE(inputFormat->priv_class->category) && settings.format != "lavfi";

    struct stat status = {};
    bool exists = stat(settings.url.c_str(), &status) == 0;
    // The checks run in order. "-", or an existing FIFO that is not a device, is a live pipe. A
    // device, a network URL, a character device or a socket is live. A regular file loops.
    // Anything else, such as a missing path, is neither live nor looping.
    if (settings.url == "-" || (exists && S_ISFIFO(status.st_mode) && !device)) {
        usesPipe = true;
        live = true;
    } else if (device || hasNetworkProtocol(settings.url) ||
               (exists && (S_ISCHR(status.st_mode) || S_ISSOCK(status.st_mode)))) {
        live = true;
    } else if (exists && S_ISREG(status.st_mode)) {
        looping = true;
    }
    // The pipe reader gets the same interrupt callback, so its blocking reads also end on a stop
    // or a deadline.
    if (usesPipe)
        pipe.reset(new PipeReader(settings.url, AVIOInterruptCB{ &MediaInput::interruptRequested, this }));
}

int MediaInput::interruptRequested(void* opaque)
{
    MediaInput* input = static_cast<MediaInput*>(opaque);
    // A nonzero return makes the blocking FFmpeg call fail with AVERROR_EXIT.
    if (input->stopRequested || endRequested())
        return 1;
    int64_t deadline = input->deadlineMicroseconds;
    return deadline != 0 && av_gettime_relative() > deadline;
}

void MediaInput::setDeadline(double seconds)
{
    // For example, 2.0 seconds gives a deadline of now + 2,000,000 µs; zero or a negative value
    // removes the deadline.
    deadlineMicroseconds = seconds > 0 ? av_gettime_relative() + (int64_t)(seconds * 1e6) : 0;
}

std::string MediaInput::openFailureReason(int errorCode) const
{
    // AVERROR_EXIT with no stop and no end requested can only come from the deadline, so it is
    // reported as a timeout.
    if (errorCode == AVERROR_EXIT && !stopRequested && !endRequested())
        return "no data within " + std::to_string((int)OPEN_TIMEOUT_SECONDS) + " seconds";
    return ffmpegErrorText(errorCode);
}

void MediaInput::open()
{
    close();
    const std::string& url = settings.url;
    AVDictionary* options = nullptr;
    for (const std::string& option : settings.options) {
        size_t equals = option.find('=');
        // An option with no '=' or with an empty key is rejected: "=x" fails, while "key=" sets an
        // empty value.
        if (equals == std::string::npos || equals == 0) {
            av_dict_free(&options);
            throw MediaOpenError("Option " + quoted(option) + " for " + quoted(url) + " is not KEY=VALUE");
        }
        av_dict_set(&options, option.substr(0, equals).c_str(), option.substr(equals + 1).c_str(), 0);
    }

    format = avformat_alloc_context();
    // Set before any read, so probing and opening can be interrupted too.
    format->interrupt_callback = AVIOInterruptCB{ &MediaInput::interruptRequested, this };
    if (live) {
        format->flags |= AVFMT_FLAG_NOBUFFER;
        format->probesize = LIVE_PROBE_BYTES;
        format->max_analyze_duration = LIVE_ANALYZE_MICROSECONDS;
        if (inputFormat && inputFormat->priv_class && AV_IS_INPUT_DEVICE(inputFormat->priv_class->category))
            format->flags |= AVFMT_FLAG_NONBLOCK;  // a device read never blocks where a stop cannot reach it
    }
    // This deadline covers the pipe open, avformat_open_input and avformat_find_stream_info; it is
    // cleared only after the streams are read.
    setDeadline(OPEN_TIMEOUT_SECONDS);
    int result = 0;
    if (usesPipe) {
        result = pipe->open();
        if (result >= 0) {
            format->pb = pipe->context();
            format->flags |= AVFMT_FLAG_CUSTOM_IO;
        }
    }
    if (result >= 0)
        result = avformat_open_input(&format, url.c_str(), inputFormat, &options);
    else
        avformat_free_context(format);
    if (result < 0) {
        format = nullptr;  // avformat_open_input frees it on failure
        av_dict_free(&options);
        close();
        std::string as = settings.format.empty() ? "" : " as " + quoted(settings.format);
        throw MediaOpenError("Could not open input " + quoted(url) + as + ": " + openFailureReason(result));
    }
    // avformat_open_input leaves the options it did not use in the dictionary; all of the
    // leftovers are listed in one error, for example "a=1", "b=2".
    if (av_dict_count(options) > 0) {
        std::string unused;
        const AVDictionaryEntry* entry = nullptr;
        while ((entry = av_dict_get(options, "", entry, AV_DICT_IGNORE_SUFFIX)))
            unused += (unused.empty() ? "" : ", ") + quoted(std::string(entry->key) + "=" + entry->value);
        av_dict_free(&options);
        // The name is copied before close frees the context.
        std::string formatName = format->iformat ? format->iformat->name : "?";
        close();
        throw MediaOpenError("Option " + unused + " is not known to input " + quoted(url) + " (format " +
                             quoted(formatName) + "): FFmpeg did not use it");
    }
    av_dict_free(&options);

    result = avformat_find_stream_info(format, nullptr);
    if (result < 0) {
        close();
        throw MediaOpenError("Could not read the streams of input " + quoted(url) + ": " + openFailureReason(result));
    }
    setDeadline(0);

    if (purpose == PICTURE_AND_SOUND) {
        videoStream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (videoStream < 0) {
            close();
            throw MediaOpenError("Input " + quoted(url) + " has no picture: " + ffmpegErrorText(AVERROR_STREAM_NOT_FOUND));
        }
        openDecoder(videoStream, &videoCodec);
    }
    // The video stream is passed as the related stream. For SOUND_ONLY that index is -1, and a
    // missing audio stream is an error only in that case.
    audioStream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, videoStream, nullptr, 0);
    if (audioStream < 0 && purpose == SOUND_ONLY) {
        close();
        throw MediaOpenError("Audio input " + quoted(url) + " has no sound: " + ffmpegErrorText(AVERROR_STREAM_NOT_FOUND));
    }
    if (audioStream >= 0)
        openDecoder(audioStream, &audioCodec);
}

void MediaInput::openDecoder(int streamIndex, AVCodecContext** decoder)
{
    AVStream* stream = format->streams[streamIndex];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    std::string codecName = avcodec_get_name(stream->codecpar->codec_id);
    if (!codec) {
        close();
        throw MediaOpenError("No decoder for the " + codecName + " stream of " + quoted(settings.url) + ": " +
                             ffmpegErrorText(AVERROR_DECODER_NOT_FOUND));
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    *decoder = context;
    int result = avcodec_parameters_to_context(context, stream->codecpar);
    // One decoder thread: frame threads would each hold a frame back.
    context->thread_count = 1;
    // Packet timestamps are read in the stream's time base.
    context->pkt_timebase = stream->time_base;
    if (live)
        context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (result >= 0)
        result = avcodec_open2(context, codec, nullptr);
    if (result < 0) {
        close();
        throw MediaOpenError("Could not open the " + codecName + " decoder for " + quoted(settings.url) + ": " +
                             ffmpegErrorText(result));
    }
}

void MediaInput::close()
{
    // avcodec_free_context and avformat_close_input take null and set the pointer to null, so a
    // second close does nothing.
    avcodec_free_context(&videoCodec);
    avcodec_free_context(&audioCodec);
    if (format)
        avformat_close_input(&format);
    if (pipe)
        pipe->close();
    videoStream = -1;
    audioStream = -1;
}

int MediaInput::read(AVPacket* packet)
{
    // Only live reads get a deadline, so a file read is never cut short by time.
    if (live)
        setDeadline(READ_TIMEOUT_SECONDS);
    int result;
    for (;;) {
        result = av_read_frame(format, packet);
        if (result != AVERROR(EAGAIN))
            break;
        // Each EAGAIN retry checks the interrupt, so a stop or an expired deadline ends the wait
        // even though no blocking call is running.
        if (interruptRequested(this)) {
            result = AVERROR_EXIT;
            break;
        }
        av_usleep(DEVICE_RETRY_MICROSECONDS);
    }
    // The deadline's AVERROR_EXIT is turned into ETIMEDOUT, so callers can tell a silent source
    // from a stop.
    bool timedOut = result == AVERROR_EXIT && !stopRequested && !endRequested();
    setDeadline(0);
    return timedOut ? AVERROR(ETIMEDOUT) : result;
}

bool MediaInput::rewind()
{
    int64_t start = format->start_time != AV_NOPTS_VALUE ? format->start_time : 0;
    // Three tries in turn: a timestamp seek to the start, a backward frame seek, and a byte seek
    // to offset 0.
    if (avformat_seek_file(format, -1, INT64_MIN, start, start, 0) < 0 &&
        av_seek_frame(format, -1, start, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE) < 0)
        return false;
    // Decoders are flushed so that no frame buffered from before the rewind comes out after it.
    if (videoCodec)
        avcodec_flush_buffers(videoCodec);
    if (audioCodec)
        avcodec_flush_buffers(audioCodec);
    return true;
}

double MediaInput::frameRate() const
{
    if (!format || videoStream < 0)
        return 0.0;
    AVStream* stream = format->streams[videoStream];
    // avg_frame_rate is preferred, with r_frame_rate as the fallback; for example, 30000/1001
    // gives about 29.97. A zero or negative part gives 0.
    AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    return rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
}

std::string MediaInput::description() const
{
    if (!format)
        return settings.url + ": closed";
    std::string text = settings.url + " (" + format->iformat->name + "):";
    char part[256];
    if (videoCodec) {
        const char* pixels = av_get_pix_fmt_name(videoCodec->pix_fmt);
        std::snprintf(part, sizeof(part), " picture %s %s %dx%d at %.2f fps", avcodec_get_name(videoCodec->codec_id),
                      pixels ? pixels : "?", videoCodec->width, videoCodec->height, frameRate());
        text += part;
    }
    if (audioCodec) {
        // A comma joins the sound part after the picture part.
        std::snprintf(part, sizeof(part), "%s sound %s %d Hz %d channels", videoCodec ? "," : "",
                      avcodec_get_name(audioCodec->codec_id), audioCodec->sample_rate, audioCodec->ch_layout.nb_channels);
        text += part;
    }
    if (!audioCodec && purpose == PICTURE_AND_SOUND)
        text += ", no sound";
    return text;
}
