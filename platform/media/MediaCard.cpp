/*
 * Presents a media input opened through FFmpeg as a capture card. After StartStreams, a picture
 * thread reads and decodes packets and converts pictures to the mode's UYVY through
 * FrameConverter. It hands each picture to the callback together with one packet of sound from
 * soundRing, when enough sound is waiting. A separate sound source gets its own thread that fills
 * the same ring. File sources are paced to their timestamps. Live sources are read by a reader
 * thread into liveQueue, and pictures that fall behind are dropped and counted. A lost source is
 * reported once and reopened every second until streams stop.
 */
#include "platform/media/MediaCard.h"

#include "core/Assert.h"
#include "core/EndRequest.h"
#include "platform/media/FFmpegLibrary.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/time.h>
}

#include <cmath>
#include <cstdio>

const wchar_t* const MediaCard::MODEL_NAME = L"Vexa Media Card (FFmpeg)";

namespace {
// Half a second of sound: room for a separate sound source while the picture
// is late; what does not fit is the oldest news and is not kept.
const size_t SOUND_RING_FRAMES = 24000;
// Sound beyond this many packets waiting is handed on without waiting for a
// frame, so a source slower than the mode does not let it pile up.
const int SOUND_PACKETS_AHEAD = 3;
// Length of one frame-rate measuring window in deliver.
const int64_t RATE_WINDOW_MICROSECONDS = 1000000;
// Least time between two printed frame-rate lines once a first one has been shown.
const int64_t RATE_LINE_MICROSECONDS = 10000000;
// Least time between two decode-error warnings; errors in between are counted into the next
// warning.
const int64_t DECODE_ERROR_LINE_MICROSECONDS = 5000000;
// A file's timestamps further off than this from the clock start the pacing afresh.
const int64_t PACE_JUMP_MICROSECONDS = 1000000;

// Returns the mode's index in captureModes, or -1 when findCaptureMode does not know the mode.
int modeRow(BMDDisplayMode displayMode)
{
    const CaptureMode* mode = findCaptureMode(displayMode);
    return mode ? (int)(mode - captureModes) : -1;
}
}  // namespace

// Allocates one packet/frame pair for the picture thread and another for the sound thread, so the
// two threads never share FFmpeg buffers. picture is held by reference; sound and notices may be
// null, and every use of them checks for null.
MediaCard::MediaCard(MediaInput& picture, MediaInput* sound, MediaNotices* notices)
    : CardObject(MODEL_NAME), picture(picture), separateSound(sound), notices(notices), videoMode(nullptr),
      frameRate{ 1, 1 }, audioEnabled(false), callback(nullptr), soundRing(SOUND_RING_FRAMES), audioPacketIndex(0),
      packet(av_packet_alloc()), decoded(av_frame_alloc()), soundPacket(av_packet_alloc()),
      soundDecoded(av_frame_alloc()), framesBehind(0), stopRequested(false), streaming(false), paceStarted(false), paceOrigin(0),
      shownWidth(0), shownHeight(0), rateWindowStart(0), rateWindowFrames(0), firstRateWindow(true), shownRate(0.0), rateLineTime(0),
      decodeErrorLineTime(0), decodeErrorsUnreported(0)
{
    // The longest packet of any mode: 1920 sample frames at 25 Hz.
    audioPacket.samples.assign(2 * (CARD_AUDIO_SAMPLE_RATE / 25 + 1), 0);
}

// The threads are stopped and joined first; freeing the packets and frames before that would leave
// a running thread with freed buffers.
MediaCard::~MediaCard()
{
    StopStreams();
    av_packet_free(&packet);
    av_frame_free(&decoded);
    av_packet_free(&soundPacket);
    av_frame_free(&soundDecoded);
}

// Only known modes in 8-bit YUV are supported. A known mode is fully supported only when the open
// decoder's size and the input's stated rate both match it; otherwise it is supported with
// conversion. An unknown mode still returns S_OK, with not-supported in *support.
HRESULT MediaCard::DoesSupportVideoMode(BMDDisplayMode displayMode, BMDPixelFormat pixelFormat, BMDVideoInputFlags,
                                        BMDDisplayModeSupport* support, IDeckLinkDisplayMode** resultDisplayMode)
{
    if (!support)
        return E_INVALIDARG;
    if (resultDisplayMode)
        *resultDisplayMode = nullptr;
    int row = modeRow(displayMode);
    if (row < 0 || pixelFormat != bmdFormat8BitYUV) {
        *support = bmdDisplayModeNotSupported;
        return S_OK;
    }
    const CaptureMode& mode = captureModes[row];
    FrameRate modeRate = frameRateOf(mode);
    // Example: for 60000/1001 (59.94) the tolerance is about 0.03 fps, so a stream stating 60 fps,
    // 0.06 away, needs conversion.
    double exactRate = (double)modeRate.numerator / modeRate.denominator;
    // When the input is closed or has no picture stream the decoder is null, so sameSize is false.
    AVCodecContext* decoder = picture.videoDecoder();
    bool sameSize = decoder && decoder->width == mode.width && decoder->height == mode.height;
    // 59.94 and 60 differ by 0.1 %; a stream's stated rate is closer than that.
    bool sameRate = std::fabs(picture.frameRate() - exactRate) < exactRate * 0.0005;
    *support = sameSize && sameRate ? bmdDisplayModeSupported : bmdDisplayModeSupportedWithConversion;
    return S_OK;
}

// Sets the mode, the frame rate that sizes sound packets, and a converter of the mode's size,
// replacing any earlier converter. Refused while streaming, because the threads use these fields.
HRESULT MediaCard::EnableVideoInput(BMDDisplayMode displayMode, BMDPixelFormat pixelFormat, BMDVideoInputFlags)
{
    int row = modeRow(displayMode);
    if (streaming || row < 0 || pixelFormat != bmdFormat8BitYUV)
        return E_FAIL;
    videoMode = &captureModes[row];
    frameRate = frameRateOf(*videoMode);
    converter.reset(new FrameConverter(videoMode->width, videoMode->height));
    notePictureStream();
    return S_OK;
}

// The converter is kept; clearing the mode is enough to make StartStreams refuse.
HRESULT MediaCard::DisableVideoInput()
{
    if (streaming)
        return E_FAIL;
    videoMode = nullptr;
    return S_OK;
}

// Only 48 kHz, 16-bit, two-channel sound is accepted, the layout audioPacket was sized for in the
// constructor.
HRESULT MediaCard::EnableAudioInput(BMDAudioSampleRate sampleRate, BMDAudioSampleType sampleType, uint32_t channelCount)
{
    if (streaming)
        return E_FAIL;
    if (sampleRate != bmdAudioSampleRate48kHz || sampleType != bmdAudioSampleType16bitInteger || channelCount != 2)
        return E_INVALIDARG;
    audioEnabled = true;
    return S_OK;
}

// A null callback is allowed: deliver still measures the rate but hands nothing on.
HRESULT MediaCard::SetCallback(IDeckLinkInputCallback* newCallback)
{
    if (streaming)
        return E_FAIL;
    callback = newCallback;
    return S_OK;
}

// Nonzero only during a callback: deliver stores the count of pictures passed over just before
// calling and zero right after.
HRESULT MediaCard::GetAvailableVideoFrameCount(uint32_t* availableFrameCount)
{
    if (!availableFrameCount)
        return E_INVALIDARG;
    *availableFrameCount = framesBehind.load(std::memory_order_relaxed);
    return S_OK;
}

// Clears the stop state that the previous StopStreams left in the card and in the inputs.
// streaming is set before the threads start, so configuration calls are refused from then on. The
// sound thread runs only when there is a separate source and audio is enabled.
HRESULT MediaCard::StartStreams()
{
    if (streaming || !videoMode)
        return E_FAIL;
    stopRequested = false;
    picture.clearStop();
    if (separateSound)
        separateSound->clearStop();
    paceStarted = false;
    streaming = true;
    pictureThread = std::thread(&MediaCard::capturePictures, this);
    if (separateSound && audioEnabled)
        soundThread = std::thread(&MediaCard::captureSound, this);
    return S_OK;
}

// The flag is set under stopMutex, so a thread inside waitUntil cannot miss the notify between its
// check and its wait. Stopping liveQueue ends a pop that is waiting. The inputs' stop requests end
// blocking reads. Only after all three are the threads joined.
HRESULT MediaCard::StopStreams()
{
    if (!pictureThread.joinable() && !soundThread.joinable())
        return S_OK;
    {
        std::lock_guard<std::mutex> lock(stopMutex);
        stopRequested = true;
    }
    stopSignal.notify_all();
    liveQueue.stop();
    // Reads and opens in progress give up through the inputs' interrupt callbacks.
    picture.requestStop();
    if (separateSound)
        separateSound->requestStop();
    if (pictureThread.joinable())
        pictureThread.join();
    if (soundThread.joinable())
        soundThread.join();
    streaming = false;
    return S_OK;
}

bool MediaCard::stopping()
{
    return stopRequested.load();
}

// Returns true once av_gettime_relative reaches the given time and false as soon as a stop is
// requested. The loop recomputes the time left after every wakeup, including spurious ones.
bool MediaCard::waitUntil(int64_t wallMicroseconds)
{
    std::unique_lock<std::mutex> lock(stopMutex);
    while (!stopRequested) {
        int64_t left = wallMicroseconds - av_gettime_relative();
        if (left <= 0)
            return true;
        stopSignal.wait_for(lock, std::chrono::microseconds(left));
    }
    return false;
}

// During a stop or an end request it only waits, up to ENDING_WAIT_MICROSECONDS or until a stop,
// and leaves the input open, with no warning.
void MediaCard::readFailed(MediaInput& input, const char* what, int errorCode)
{
    // Vexa's end request makes the inputs give up their reads at once, before
    // main's teardown stops the card: such a read failed for the end, the
    // source was not lost.
    if (stopping() || endRequested()) {
        waitUntil(av_gettime_relative() + ENDING_WAIT_MICROSECONDS);
        return;
    }
    // Example: AVERROR_EOF reads as "the stream ended". Other codes use FFmpeg's own text.
    std::string reason = errorCode == AVERROR_EOF         ? "the stream ended"
                         : errorCode == AVERROR(ETIMEDOUT) ? "no data for " +
                                                                 std::to_string((int)MediaInput::READ_TIMEOUT_SECONDS) +
                                                                 " seconds"
                                                           : ffmpegErrorText(errorCode);
    std::string text = std::string(what) + " lost: " + input.url() + " (" + reason + "). Trying again every second.";
    writeWarning(text);
    if (notices)
        notices->showNotice(text);
    // Closing makes isOpen false, so the capture loop's next pass goes to reopen.
    input.close();
}

// Waits the reopen interval first and returns false if a stop comes in that time. A failed open
// also returns false with the input still closed, so the loop tries again on its next pass.
bool MediaCard::reopen(MediaInput& input, const char* what)
{
    if (!waitUntil(av_gettime_relative() + (int64_t)(REOPEN_INTERVAL_SECONDS * 1e6)))
        return false;
    try {
        input.open();
    } catch (const MediaOpenError&) {
        // Still gone: said once when it was lost, not every second.
        return false;
    }
    std::string text = std::string(what) + " back: " + input.description();
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
    if (notices)
        notices->showNotice(text);
    return true;
}

// Copies the picture stream's parameters once per open, so packet handling and pacing do not reach
// into the format context each time. When the input is closed or has no picture stream, only the
// index is set and the rest keeps PictureStream's defaults.
void MediaCard::notePictureStream()
{
    pictureStream = PictureStream();
    pictureStream.index = picture.videoStreamIndex();
    if (!picture.isOpen() || pictureStream.index < 0)
        return;
    AVStream* stream = picture.context()->streams[pictureStream.index];
    pictureStream.codec = stream->codecpar->codec_id;
    pictureStream.format = stream->codecpar->format;
    pictureStream.width = stream->codecpar->width;
    pictureStream.height = stream->codecpar->height;
    pictureStream.timeBaseNumerator = stream->time_base.num;
    pictureStream.timeBaseDenominator = stream->time_base.den;
}

// Runs on the reader thread for live inputs and keeps only picture and sound packets. finish hands
// the read's error code to the consumer, and nextPicturePacket returns it. A failed allocation
// finishes with ENOMEM.
void MediaCard::readLivePackets()
{
    AVPacket* read = av_packet_alloc();
    int result = AVERROR(ENOMEM);
    while (read && (result = picture.read(read)) >= 0) {
        if (read->stream_index == picture.videoStreamIndex() || read->stream_index == picture.audioStreamIndex())
            liveQueue.push(read);
        av_packet_unref(read);
    }
    liveQueue.finish(result);
    av_packet_free(&read);
}

// File inputs are read directly on the picture thread. For live inputs the reader thread is
// started on the first call and again after each join. Each picture the queue passed over becomes
// one dropPicture.
int MediaCard::nextPicturePacket()
{
    if (!picture.isLive())
        return picture.read(packet);
    if (!readerThread.joinable()) {
        liveQueue.reset(pictureStream.index);
        readerThread = std::thread(&MediaCard::readLivePackets, this);
    }
    int errorCode = 0, passedOver = 0;
    bool taken = liveQueue.pop(packet, &errorCode, &passedOver);
    for (int i = 0; i < passedOver; ++i)
        dropPicture();
    if (taken)
        return 0;
    // A zero code with nothing taken means the queue was stopped.
    if (errorCode == 0) {
        // Stopped: the reader gives up through the input's stop request.
        picture.requestStop();
        errorCode = AVERROR_EXIT;
    }
    // The reader is joined on every failure, so after a reopen the next call starts a fresh reader
    // for the new stream.
    readerThread.join();
    return errorCode;
}

void MediaCard::capturePictures()
{
    // A failed assertion in a callback: the report is written, delivery stops
    // here and Vexa ends the one way, with a failure status.
    try {
        while (!stopping()) {
            if (!picture.isOpen()) {
                if (reopen(picture, "Source")) {
                    notePictureStream();
                    paceStarted = false;
                    shownRate = 0.0;
                    firstRateWindow = true;
                    // Sound from the old connection is discarded, so it is not paired with the new
                    // source's pictures.
                    pictureSourceSound.reset();
                    soundRing.discard(soundRing.available());
                }
                continue;
            }
            int result = nextPicturePacket();
            // A rewound file's timestamps start again, so pacing takes a new origin.
            if (result == AVERROR_EOF && picture.loops() && picture.rewind()) {
                paceStarted = false;
                continue;
            }
            if (result < 0) {
                readFailed(picture, "Source", result);
                continue;
            }
            if (packet->stream_index == picture.videoStreamIndex())
                handlePicturePacket(packet);
            else if (packet->stream_index == picture.audioStreamIndex() && audioEnabled && !separateSound)
                decodeSound(picture.audioDecoder(), packet, decoded, pictureSourceSound);
            av_packet_unref(packet);
        }
    } catch (const RTAssertException&) {
        // Ends the program with failure status 1.
        requestEnd(1);
    }
    // The loop can exit through a stop or an assertion with the reader still blocked in a read;
    // the stop request ends that read before the join.
    if (readerThread.joinable()) {
        picture.requestStop();
        readerThread.join();
    }
}

// Uses the same reopen, loop and failure handling as capturePictures, but for the separate sound
// source only. Packets of other streams are released undecoded.
void MediaCard::captureSound()
{
    while (!stopping()) {
        if (!separateSound->isOpen()) {
            if (reopen(*separateSound, "Sound source"))
                separateSourceSound.reset();
            continue;
        }
        int result = separateSound->read(soundPacket);
        if (result == AVERROR_EOF && separateSound->loops() && separateSound->rewind())
            continue;
        if (result < 0) {
            readFailed(*separateSound, "Sound source", result);
            continue;
        }
        if (soundPacket->stream_index == separateSound->audioStreamIndex())
            decodeSound(separateSound->audioDecoder(), soundPacket, soundDecoded, separateSourceSound);
        av_packet_unref(soundPacket);
    }
}

// Sends one packet and then drains every frame the decoder has ready, appending each one's
// converted samples to soundRing.
void MediaCard::decodeSound(AVCodecContext* decoder, AVPacket* soundData, AVFrame* frame, SoundConverter& sound)
{
    if (avcodec_send_packet(decoder, soundData) < 0)
        return;  // a damaged sound packet is a moment of silence, not a fault
    while (avcodec_receive_frame(decoder, frame) == 0) {
        sound.convert(frame, soundRing);
        av_frame_unref(frame);
    }
}

// Raw UYVY or YUYV of the mode's size bypasses the decoder. Everything else is decoded and
// converted. While liveQueue holds newer pictures, this picture is dropped rather than delivered.
void MediaCard::handlePicturePacket(AVPacket* picturePacket)
{
    const PictureStream& stream = pictureStream;
    int width = videoMode->width, height = videoMode->height;
    bool raw422 = stream.codec == AV_CODEC_ID_RAWVIDEO &&
                  (stream.format == AV_PIX_FMT_UYVY422 || stream.format == AV_PIX_FMT_YUYV422);
    // Example: 1920x1080 needs at least 4,147,200 bytes.
    if (raw422 && picturePacket->size < stream.width * stream.height * 2)
        return;  // the piece of a frame that was in the pipe when it was opened
    if (raw422 && stream.width == width && stream.height == height) {
        // The packet is the picture: UYVY as it is, YUYV in the one copy.
        noteFrame(width, height);
        pace(picturePacket->pts, picturePacket->stream_index);
        if (liveQueue.picturesWaiting() > 0)
            dropPicture();
        else if (stream.format == AV_PIX_FMT_UYVY422)
            deliver(picturePacket->data, 0);
        else
            deliver(converter->swapYUYV(picturePacket->data), 0);
        return;
    }

    AVCodecContext* decoder = picture.videoDecoder();
    int result = avcodec_send_packet(decoder, picturePacket);
    // EAGAIN is not reported: frames are drained below either way.
    if (result < 0 && result != AVERROR(EAGAIN)) {
        reportDecodeError(result);
        return;
    }
    while ((result = avcodec_receive_frame(decoder, decoded)) == 0) {
        noteFrame(decoded->width, decoded->height);
        pace(decoded->best_effort_timestamp, picturePacket->stream_index);
        if (liveQueue.picturesWaiting() > 0) {
            // Decoded all the same: later pictures may refer to it.
            av_frame_unref(decoded);
            dropPicture();
            continue;
        }
        const uint8_t* bytes = converter->convert(decoded);
        av_frame_unref(decoded);
        // Null means no scaler could be made for this frame, so it is counted as a decode error.
        if (bytes)
            deliver(bytes, 0);
        else
            reportDecodeError(AVERROR(EINVAL));
    }
    // EAGAIN and EOF end the drain normally; any other code is a decode error.
    if (result != AVERROR(EAGAIN) && result != AVERROR_EOF)
        reportDecodeError(result);
}

// The first error is written at once, since the line time starts at 0. Later errors are counted
// and written at most every five seconds, with the count since the previous line. Example: 40
// errors within the five seconds after a line are reported by the next error after that window as
// "(41 times)".
void MediaCard::reportDecodeError(int errorCode)
{
    ++decodeErrorsUnreported;
    int64_t now = av_gettime_relative();
    if (decodeErrorLineTime != 0 && now - decodeErrorLineTime < DECODE_ERROR_LINE_MICROSECONDS)
        return;
    writeWarning("Could not decode the picture of " + picture.url() + ": " + ffmpegErrorText(errorCode) + " (" +
                 std::to_string(decodeErrorsUnreported) + " times)");
    decodeErrorLineTime = now;
    decodeErrorsUnreported = 0;
}

// The first size is recorded silently; later changes are printed and noticed, with a note when the
// size differs from the mode's.
void MediaCard::noteFrame(int width, int height)
{
    if (width == shownWidth && height == shownHeight)
        return;
    if (shownWidth != 0) {
        std::string text = "Source picture is now " + std::to_string(width) + "x" + std::to_string(height) +
                           (width == videoMode->width && height == videoMode->height ? "" : ", scaled to the mode");
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
        if (notices)
            notices->showNotice(text);
    }
    shownWidth = width;
    shownHeight = height;
}

// Paces only file sources, and only by the picture stream's timestamps. paceOrigin maps a
// timestamp to the wall clock. Example: the first frame at 0 µs arrives at time T, so the origin
// is T; a frame at 40,000 µs is due at T+40 ms. A frame due more than one second early or late
// resets the origin to itself instead of waiting.
void MediaCard::pace(int64_t timestamp, int streamIndex)
{
    if (picture.isLive() || timestamp == AV_NOPTS_VALUE || streamIndex != pictureStream.index)
        return;
    AVRational timeBase{ pictureStream.timeBaseNumerator, pictureStream.timeBaseDenominator };
    int64_t at = av_rescale_q(timestamp, timeBase, AVRational{ 1, 1000000 });
    int64_t now = av_gettime_relative();
    if (paceStarted) {
        int64_t due = paceOrigin + at;
        if (due - now <= PACE_JUMP_MICROSECONDS && now - due <= PACE_JUMP_MICROSECONDS) {
            waitUntil(due);
            return;
        }
    }
    paceStarted = true;
    paceOrigin = now - at;
}

// The count is the difference between consecutive packet starts, so the rounding follows the
// packet index rather than accumulating. When the ring holds too little, nothing is taken and the
// index stays, so the next picture tries the same packet.
bool MediaCard::takeAudioPacket()
{
    int64_t first = audioSampleStart(frameRate, audioPacketIndex);
    long count = (long)(audioSampleStart(frameRate, audioPacketIndex + 1) - first);
    if (soundRing.available() < (size_t)count)
        return false;
    soundRing.read(audioPacket.samples.data(), (size_t)count);
    audioPacket.sampleFrameCount = count;
    ++audioPacketIndex;
    return true;
}

// Repeats the converter's last picture, marked at least one frame behind.
void MediaCard::dropPicture()
{
    uint32_t behind = (uint32_t)liveQueue.picturesWaiting();
    deliver(converter->bytes(), behind > 0 ? behind : 1);
}

// A gap of over two windows, such as while reopening, restarts the window instead of folding the
// pause into the rate.
void MediaCard::deliver(const uint8_t* bytes, uint32_t behind)
{
    int64_t now = av_gettime_relative();
    if (rateWindowStart == 0 || now - rateWindowStart > RATE_WINDOW_MICROSECONDS * 2) {
        rateWindowStart = now;
        rateWindowFrames = 0;
    }
    ++rateWindowFrames;
    if (now - rateWindowStart >= RATE_WINDOW_MICROSECONDS) {
        // The window's first frame counts as frame 1, so the intervals are frames - 1. Example: 26
        // frames over 1.0 s give 25 fps.
        double rate = (rateWindowFrames - 1) * 1e6 / (double)(now - rateWindowStart);
        // The first measurement, then real changes only, at most every RATE_LINE
        // interval. The first window after opening is no measure: what a live
        // source sent until the card started comes in it at once.
        bool changed = std::fabs(rate - shownRate) > shownRate * 0.05;
        if (firstRateWindow) {
            firstRateWindow = false;
        } else if (shownRate == 0.0 || (changed && now - rateLineTime >= RATE_LINE_MICROSECONDS)) {
            rateLineTime = now;
            std::printf("Source frame rate: %.2f fps\n", rate);
            std::fflush(stdout);
            shownRate = rate;
        }
        rateWindowStart = now;
        rateWindowFrames = 1;
    }

    if (!callback)
        return;
    videoFrame.bytes = bytes;
    // Sound is taken before the call; when too little is waiting, the picture goes out without
    // sound.
    bool withSound = audioEnabled && takeAudioPacket();
    framesBehind.store(behind, std::memory_order_relaxed);
    callback->VideoInputFrameArrived(&videoFrame, withSound ? &audioPacket : nullptr);
    framesBehind.store(0, std::memory_order_relaxed);
    if (!audioEnabled)
        return;
    // One picture's worth of sample frames, rounded up. Example: at 25/1, 48000 / 25 + 1 = 1921.
    size_t packetFrames = CARD_AUDIO_SAMPLE_RATE * frameRate.denominator / frameRate.numerator + 1;
    // At 25 fps, once more than 5763 sample frames are waiting, sound-only callbacks drain the
    // ring back to that level.
    while (soundRing.available() > packetFrames * SOUND_PACKETS_AHEAD && takeAudioPacket())
        callback->VideoInputFrameArrived(nullptr, &audioPacket);
}
