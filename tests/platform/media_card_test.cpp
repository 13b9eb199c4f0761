// The media card over real sources made at test time with the ffmpeg command:
// the pictures it hands on equal the sources' (within the conversion's
// tolerance), the sound arrives on the right channel in the mode's packets, a
// lost source comes back, and a wrong source is refused with FFmpeg's reason.
#include "support/CaptureStdout.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
// Runs the media card over a source the way the capture does and records what
// it hands on: the newest frame, every audio sample, the notices. Like the
// capture, it takes a frame with newer ones queued behind it as dropped.

#include "platform/CaptureModes.h"
#include "platform/decklink/CardTiming.h"
#include "platform/media/MediaDriver.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class RecordingCallback : public IDeckLinkInputCallback {
public:
    HRESULT QueryInterface(REFIID, void** object) override { *object = nullptr; return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT VideoInputFormatChanged(BMDVideoInputFormatChangedEvents, IDeckLinkDisplayMode*,
                                    BMDDetectedVideoInputFormatFlags) override { return S_OK; }
    HRESULT VideoInputFrameArrived(IDeckLinkVideoInputFrame* videoFrame, IDeckLinkAudioInputPacket* audioPacket) override;

    size_t frameBytes = 0;
    IDeckLinkInput* card = nullptr;
    std::atomic<int> frames{ 0 };  // shown and dropped
    std::atomic<int> dropped{ 0 };
    std::vector<long> packetSizes;
    std::vector<int> shownLumas;  // the luma at the middle row's start of each frame shown
    // Runs in the callback when the first frame is shown, as a slow consumer.
    std::function<void()> whenFirstShown;

    std::vector<uint8_t> newestFrame();
    std::vector<int16_t> samples();

private:
    std::mutex mutex;
    std::vector<uint8_t> frame;
    std::vector<int16_t> sound;
};

class RecordingNotices : public MediaNotices {
public:
    void showNotice(const std::string& text) override;
    std::string all();

private:
    std::mutex mutex;
    std::string texts;
};

// Opens the driver (throws MediaOpenError), takes its card, enables the mode
// (the source's own when `modeToken` is null) with sound, and starts it, after
// `startAfter` as the program does once its window is open.
class MediaCardRun {
public:
    MediaCardRun(const MediaSettings& settings, const char* modeToken = nullptr,
                 std::function<void()> whenFirstShown = nullptr,
                 std::chrono::milliseconds startAfter = std::chrono::milliseconds(0));
    ~MediaCardRun();

    // Waits until `count` more frames have come or `seconds` have passed.
    bool waitForFrames(int count, double seconds);
    void stop();

    const CaptureMode* mode = nullptr;
    bool nativeMode = false;
    RecordingCallback callback;
    RecordingNotices notices;
    std::unique_ptr<MediaDriver> driver;

private:
    IDeckLinkIterator* iterator = nullptr;
    IDeckLink* card = nullptr;
    IDeckLinkInput* input = nullptr;
};

static MediaInputSettings mediaInput(const std::string& url, const std::string& format = "",
                              const std::vector<std::string>& options = {});
#include <chrono>
#include <cstring>
#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

HRESULT RecordingCallback::VideoInputFrameArrived(IDeckLinkVideoInputFrame* videoFrame,
                                                  IDeckLinkAudioInputPacket* audioPacket)
{
    std::unique_lock<std::mutex> lock(mutex);
    uint32_t queued = 0;
    if (card)
        card->GetAvailableVideoFrameCount(&queued);
    if (videoFrame && queued > 0) {
        ++dropped;
        ++frames;
    } else if (videoFrame) {
        void* bytes = nullptr;
        videoFrame->GetBytes(&bytes);
        frame.assign((const uint8_t*)bytes, (const uint8_t*)bytes + frameBytes);
        shownLumas.push_back(frame[frameBytes / 2 + 1]);
        ++frames;
        if (shownLumas.size() == 1 && whenFirstShown) {
            lock.unlock();
            whenFirstShown();
            lock.lock();
        }
    }
    if (audioPacket) {
        void* bytes = nullptr;
        audioPacket->GetBytes(&bytes);
        long count = audioPacket->GetSampleFrameCount();
        const int16_t* samples = (const int16_t*)bytes;
        sound.insert(sound.end(), samples, samples + count * 2);
        packetSizes.push_back(count);
    }
    return S_OK;
}

std::vector<uint8_t> RecordingCallback::newestFrame()
{
    std::lock_guard<std::mutex> lock(mutex);
    return frame;
}

std::vector<int16_t> RecordingCallback::samples()
{
    std::lock_guard<std::mutex> lock(mutex);
    return sound;
}

void RecordingNotices::showNotice(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex);
    texts += text + "\n";
}

std::string RecordingNotices::all()
{
    std::lock_guard<std::mutex> lock(mutex);
    return texts;
}

MediaCardRun::MediaCardRun(const MediaSettings& settings, const char* modeToken, std::function<void()> whenFirstShown,
                           std::chrono::milliseconds startAfter)
{
    callback.whenFirstShown = whenFirstShown;
    driver.reset(new MediaDriver(settings, &notices));
    iterator = driver->createIterator();
    iterator->Next(&card);
    card->QueryInterface(IID_IDeckLinkInput, (void**)&input);
    for (const CaptureMode& row : captureModes) {
        BMDDisplayModeSupport support = bmdDisplayModeNotSupported;
        input->DoesSupportVideoMode(row.displayMode, bmdFormat8BitYUV, bmdVideoInputFlagDefault, &support, nullptr);
        if (modeToken ? std::strcmp(row.token, modeToken) == 0 : support == bmdDisplayModeSupported) {
            mode = &row;
            nativeMode = support == bmdDisplayModeSupported;
            break;
        }
    }
    if (!mode)
        mode = &defaultCaptureMode();
    callback.frameBytes = (size_t)mode->width * mode->height * 2;
    input->EnableVideoInput(mode->displayMode, bmdFormat8BitYUV, bmdVideoInputFlagDefault);
    input->EnableAudioInput(bmdAudioSampleRate48kHz, bmdAudioSampleType16bitInteger, 2);
    callback.card = input;
    input->SetCallback(&callback);
    std::this_thread::sleep_for(startAfter);
    input->StartStreams();
}

MediaCardRun::~MediaCardRun()
{
    stop();
    input->Release();
    card->Release();
    iterator->Release();
}

void MediaCardRun::stop()
{
    input->StopStreams();
}

bool MediaCardRun::waitForFrames(int count, double seconds)
{
    int target = callback.frames + count;
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (callback.frames < target) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

static MediaInputSettings mediaInput(const std::string& url, const std::string& format, const std::vector<std::string>& options)
{
    return MediaInputSettings{ url, format, options };
}

// ---------------------------------------------------------------------------

namespace {
// The sources' files, made once per test program run.
const std::string& sourcesDirectory()
{
    static std::string directory;
    if (directory.empty()) {
        char pattern[] = "/tmp/vexa_media_XXXXXX";
        directory = mkdtemp(pattern);
        std::string output;
        int status = runCommand(std::string(VEXA_SOURCE_DIR) + "/tests/media/make_sources.sh '" + directory + "' 2>&1",
                                &output);
        EXPECT_EQ(0, status) << output;
    }
    return directory;
}

std::string makeFifo(const std::string& name)
{
    std::string path = sourcesDirectory() + "/" + name;
    unlink(path.c_str());
    EXPECT_EQ(0, mkfifo(path.c_str(), 0600));
    return path;
}

// A feeder (ffmpeg sending a live source) running in the background.
class Feeder {
public:
    explicit Feeder(const std::string& command)
    {
        pidFile = sourcesDirectory() + "/feeder_" + std::to_string(++count) + ".pid";
        runCommand("(" + command + ") >/dev/null 2>&1 & echo $! > '" + pidFile + "'");
    }
    ~Feeder() { runCommand("pkill -P $(cat '" + pidFile + "') 2>/dev/null; kill $(cat '" + pidFile + "') 2>/dev/null"); }

private:
    std::string pidFile;
    static int count;
};
int Feeder::count = 0;

// The source's first picture as ffmpeg's own scaler makes it: UYVY of the
// mode's size, limited range, in the matrix the presenter uses for that size.
// A source that does not state its matrix is taken as its size suggests,
// which is what the card does with it.
std::vector<uint8_t> referenceFrame(const std::string& inputArguments, const CaptureMode& mode, bool statesMatrix)
{
    std::string path = sourcesDirectory() + "/reference.uyvy";
    const char* matrix = mode.height >= 720 ? "bt709" : "bt601";
    std::string command = "ffmpeg -v error -nostdin -y " + inputArguments + " -frames:v 1 -vf scale=" +
                          std::to_string(mode.width) + ":" + std::to_string(mode.height) +
                          (statesMatrix ? std::string() : std::string(":in_color_matrix=") + matrix) +
                          ":out_color_matrix=" + matrix + ":out_range=tv -pix_fmt uyvy422 -f rawvideo '" + path + "'";
    EXPECT_EQ(0, runCommand(command)) << command;
    std::string bytes = readWholeFile(path);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The share of bytes more than one level apart.
double shareOffByMoreThanOne(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size() || a.empty())
        return 1.0;
    size_t off = 0;
    for (size_t i = 0; i < a.size(); ++i)
        off += std::abs((int)a[i] - (int)b[i]) > 1;
    return (double)off / (double)a.size();
}

double meanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size() || a.empty())
        return 1e9;
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs((int)a[i] - (int)b[i]);
    return sum / (double)a.size();
}

int largestLuma(const std::vector<uint8_t>& uyvy)
{
    int largest = 0;
    for (size_t i = 1; i < uyvy.size(); i += 2)
        largest = std::max(largest, (int)uyvy[i]);
    return largest;
}

double rms(const std::vector<int16_t>& samples, int channel)
{
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = (size_t)channel; i < samples.size(); i += 2, ++n)
        sum += (double)samples[i] * samples[i];
    return n ? std::sqrt(sum / (double)n) : 0.0;
}

std::string leftTone(int sampleRate)
{
    return "-f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(sampleRate) +
           " -filter_complex '[1:a]pan=stereo|c0=c0|c1=0*c0[a]' -map 0:v -map '[a]'";
}

struct SourceCase {
    const char* name;
    std::string url, format;
    std::vector<std::string> options;
    std::string feeder;     // a live source's sender, run in the background
    std::string reference;  // ffmpeg input arguments giving the same picture
    const char* mode;       // the mode the source's size and rate must choose
    bool sound;
    bool statesMatrix;      // false: the source's stream does not say BT.601 or BT.709
    MediaInputSettings soundSource = {};  // a separate sound source
};
}  // namespace

TEST(MediaCard, ShowsEachKindOfSourceWithItsSound)
{
    const std::string& dir = sourcesDirectory();
    std::string yuyvFifo = makeFifo("yuyv.fifo");
    std::string nutFifo = makeFifo("nut.fifo");
    std::string live = "ffmpeg -v error -nostdin -re -y ";
    const SourceCase cases[] = {
        { "MJPEG file", dir + "/mjpeg.avi", "", {}, "", "-i '" + dir + "/mjpeg.avi'", "720p50", true, true },
        { "MJPEG 4:2:0 at 1080p", dir + "/mjpeg_1080.avi", "", {}, "", "-i '" + dir + "/mjpeg_1080.avi'", "1080p30", true,
          true },
        { "H.264 and AAC in MPEG-TS", dir + "/h264_aac.ts", "", {}, "", "-i '" + dir + "/h264_aac.ts'", "1080p25", true, false },
        { "YUYV raw stream", yuyvFifo, "rawvideo", { "pixel_format=yuyv422", "video_size=1280x720", "framerate=50" },
          live + "-f lavfi -i smptebars=size=1280x720:rate=50 -t 20 -pix_fmt yuyv422 -f rawvideo '" + yuyvFifo + "'",
          "-f lavfi -i smptebars=size=1280x720:rate=50", "720p50", false, false },
        { "FIFO at the real rate", nutFifo, "", {},
          live + "-f lavfi -i smptebars=size=720x480:rate=60000/1001 " + leftTone(48000) +
              " -t 20 -pix_fmt uyvy422 -c:v rawvideo -c:a pcm_s16le -f nut '" + nutFifo + "'",
          "-f lavfi -i smptebars=size=720x480:rate=60000/1001", "NTSC", true, false },
        { "UDP MPEG-TS", "udp://127.0.0.1:23456", "", {},
          live + "-f lavfi -i smptebars=size=1280x720:rate=50 " + leftTone(48000) +
              " -t 20 -c:v libx264 -preset ultrafast -tune zerolatency -g 10 -pix_fmt yuv420p -c:a aac"
              " -f mpegts 'udp://127.0.0.1:23456?pkt_size=1316'",
          "-f lavfi -i smptebars=size=1280x720:rate=50", "720p50", true, false },
        { "lavfi device", "smptebars=size=1280x720:rate=50[out0];sine=frequency=440:sample_rate=48000,pan=stereo|c0=c0|c1=0*c0[out1]",
          "lavfi", {}, "", "-f lavfi -i smptebars=size=1280x720:rate=50", "720p50", true, false },
        { "separate sound device", "smptebars=size=1920x1080:rate=30", "lavfi", {}, "",
          "-f lavfi -i smptebars=size=1920x1080:rate=30", "1080p30", true, false,
          mediaInput("sine=frequency=440:sample_rate=44100,pan=stereo|c0=c0|c1=0*c0", "lavfi") },
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Feeder> feeder(c.feeder.empty() ? nullptr : new Feeder(c.feeder));
        CapturedStdout log;
        std::unique_ptr<MediaCardRun> run;
        try {
            // Started half a second after the opening, as the program starts
            // it once its window is open: a live source's pictures wait.
            run.reset(new MediaCardRun(MediaSettings{ mediaInput(c.url, c.format, c.options), c.soundSource }, nullptr,
                                       nullptr, std::chrono::milliseconds(500)));
        } catch (const MediaOpenError& error) {
            log.restore();
            ADD_FAILURE() << error.what();
            continue;
        }
        auto opened = std::chrono::steady_clock::now();
        bool framesCame = run->waitForFrames(100, 30.0);
        // Two rate windows: the first after opening is not a measure.
        std::this_thread::sleep_until(opened + std::chrono::milliseconds(2300));
        std::string description = run->driver->description();
        run->stop();
        log.restore();
        ASSERT_TRUE(framesCame);

        EXPECT_STREQ(c.mode, run->mode->token);
        EXPECT_TRUE(run->nativeMode);
        // The source's rate: stated when opened, measured while running.
        FrameRate rate = frameRateOf(*run->mode);
        char stated[32];
        std::snprintf(stated, sizeof(stated), "at %.2f fps", (double)rate.numerator / rate.denominator);
        EXPECT_NE(std::string::npos, description.find(stated)) << description;
        size_t rateLine = log.text().find("Source frame rate: ");
        ASSERT_NE(std::string::npos, rateLine) << log.text();
        double measured = std::atof(log.text().c_str() + rateLine + std::strlen("Source frame rate: "));
        double nominal = (double)rate.numerator / rate.denominator;
        std::printf("%s: first measured rate %.2f fps for %.2f\n", c.name, measured, nominal);
        // A slow machine (a sanitizer build) measures fewer, and a live
        // source's writer may still be catching up; the pictures sent while
        // the card was not started, measured with the rest, gave 1.56 times.
        EXPECT_LT(measured, nominal * 1.4) << "the first measured rate";

        std::vector<uint8_t> frame = run->callback.newestFrame();
        std::vector<uint8_t> reference = referenceFrame(c.reference, *run->mode, c.statesMatrix);
        double difference = meanDifference(frame, reference);
        double offByMore = shareOffByMoreThanOne(frame, reference);
        std::printf("%s: mean difference to ffmpeg's picture %.3f levels, %.3f %% more than 1 off, white at luma %d\n",
                    c.name, difference, offByMore * 100, largestLuma(frame));
        EXPECT_LT(difference, 1.5);
        // Within one level but at the bars' edges, where chroma is sited apart.
        EXPECT_LT(offByMore, 0.01);
        EXPECT_LE(largestLuma(frame), 240);  // limited range, also from a full-range source
        EXPECT_GE(largestLuma(frame), 230);

        std::vector<int16_t> samples = run->callback.samples();
        if (c.sound) {
            ASSERT_GE(samples.size(), (size_t)48000) << "half a second of sound at least";
            double left = rms(samples, 0), right = rms(samples, 1);
            std::printf("%s: sound level left %.0f, right %.0f\n", c.name, left, right);
            EXPECT_GT(left, 1000.0);
            EXPECT_LT(right, left / 100.0);
            for (long size : run->callback.packetSizes) {
                int64_t longest = audioSampleStart(rate, 1);
                EXPECT_TRUE(size == longest || size == longest - 1) << size;
            }
        } else {
            EXPECT_TRUE(samples.empty());
        }
    }
}

// Dolby Digital as IEC 61937 in 48 kHz 16-bit PCM must reach the decoders
// untouched: the card's sound is the file's samples, bit for bit.
TEST(MediaCard, PassesBitstreamInPcmBitExact)
{
    const std::string& dir = sourcesDirectory();
    CapturedStdout log;
    MediaCardRun run(MediaSettings{ mediaInput(dir + "/ac3_in_pcm.avi"), {} });
    run.waitForFrames(60, 30.0);
    run.stop();
    log.restore();
    std::vector<int16_t> samples = run.callback.samples();
    std::string spdif = readWholeFile(dir + "/ac3.spdif");
    ASSERT_GE(samples.size(), (size_t)48000);
    ASSERT_GE(spdif.size(), samples.size() * 2);
    EXPECT_EQ(0, std::memcmp(spdif.data(), samples.data(), samples.size() * 2));
}

// The writer of a FIFO stops for three seconds and starts again: the card says
// so, keeps going and hands on the new writer's pictures.
TEST(MediaCard, FifoWriterGoneAndBack)
{
    std::string fifo = makeFifo("restart.fifo");
    std::string send = "ffmpeg -v error -nostdin -re -y -f lavfi -i color=c=%s:size=720x576:rate=50 -t %s "
                       "-pix_fmt uyvy422 -f rawvideo '" + fifo + "'";
    char first[512], second[512];
    std::snprintf(first, sizeof(first), send.c_str(), "red", "2");
    std::snprintf(second, sizeof(second), send.c_str(), "blue", "20");
    Feeder feeder(std::string(first) + "; sleep 3; " + second);
    CapturedStdout log;
    MediaCardRun run(MediaSettings{ mediaInput(fifo, "rawvideo", { "pixel_format=uyvy422", "video_size=720x576",
                                                                  "framerate=50" }), {} });
    bool redCame = run.waitForFrames(20, 20.0);
    std::vector<uint8_t> red = run.callback.newestFrame();
    auto lostAt = std::chrono::steady_clock::now();
    while (run.notices.all().find("Source back") == std::string::npos &&
           std::chrono::steady_clock::now() - lostAt < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    bool blueCame = run.waitForFrames(20, 20.0);
    std::vector<uint8_t> blue = run.callback.newestFrame();
    run.stop();
    log.restore();

    ASSERT_TRUE(redCame);
    ASSERT_TRUE(blueCame);
    std::string notices = run.notices.all();
    EXPECT_NE(std::string::npos, notices.find("Source lost: " + fifo + " (the stream ended)")) << notices;
    EXPECT_NE(std::string::npos, notices.find("Source back: " + fifo)) << notices;
    std::string text = log.text();
    int warnings = 0;
    for (size_t at = text.find("Warning: "); at != std::string::npos; at = text.find("Warning: ", at + 1))
        ++warnings;
    EXPECT_EQ(1, warnings) << "one warning line:\n" << text;
    // Cr high for red, Cb high for blue.
    EXPECT_GT(red[2], 200);
    EXPECT_GT(blue[0], 200);
}

// A live source that arrives faster than Vexa takes its pictures: the consumer
// holds the first picture it is shown until the whole stream is in. Then the
// next picture handed over is the source's last one; each picture between was
// reported with newer ones behind it (dropped, as the capture counts it), for
// intra-only, inter-coded and raw pictures alike.
TEST(MediaCard, LiveSourceHandsOverOnlyTheNewestPicture)
{
    const int frameCount = 40;
    struct Case {
        const char* name;
        std::string encoding;
    };
    const std::string ramp = "-f lavfi -i color=c=black:size=720x576:rate=50:duration=0.8,format=%s,"
                             "geq=lum=16+4*N:cb=128:cr=128 ";
    auto picture = [&ramp](const char* format) {
        char text[256];
        std::snprintf(text, sizeof(text), ramp.c_str(), format);
        return std::string(text);
    };
    // Frame k's luma is 16 + 4k as the card hands it over (the full-range
    // MJPEG comes back to limited range).
    const Case cases[] = {
        { "MJPEG", picture("yuvj420p") + "-c:v mjpeg -q:v 2" },
        { "H.264, a key picture every 10", picture("yuv420p") + "-c:v libx264 -preset ultrafast -tune zerolatency -g 10 -qp 0" },
        { "raw UYVY", picture("yuv420p") + "-pix_fmt uyvy422 -c:v rawvideo" },
    };
    signal(SIGPIPE, SIG_IGN);  // a refused source closes the FIFO under the writer
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = sourcesDirectory() + "/ramp.nut";
        ASSERT_EQ(0, runCommand("ffmpeg -v error -nostdin -y " + c.encoding + " -f nut '" + file + "'"));
        std::string stream = readWholeFile(file);
        std::string fifo = makeFifo("ramp.fifo");

        // The whole stream at once, far faster than its rate.
        std::atomic<bool> written{ false };
        std::thread writer([&] {
            int fd = open(fifo.c_str(), O_WRONLY);
            for (size_t at = 0; fd >= 0 && at < stream.size();) {
                ssize_t n = write(fd, stream.data() + at, stream.size() - at);
                if (n <= 0)
                    break;
                at += (size_t)n;
            }
            if (fd >= 0)
                close(fd);
            written = true;
        });
        auto slowConsumer = [&written] {
            for (int i = 0; i < 1000 && !written; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        };
        CapturedStdout log;
        std::unique_ptr<MediaCardRun> run;
        try {
            run.reset(new MediaCardRun(MediaSettings{ mediaInput(fifo), {} }, nullptr, slowConsumer));
        } catch (const MediaOpenError& error) {
            ADD_FAILURE() << error.what();
        }
        // The source is lost at the writer's end; the last picture stays.
        for (int i = 0; run && i < 200 && run->notices.all().find("Source lost") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::vector<int> shown;
        int dropped = 0, frames = 0;
        if (run) {
            run->stop();
            for (int luma : run->callback.shownLumas)
                shown.push_back((int)std::lround((luma - 16) / 4.0));
            dropped = run->callback.dropped;
            frames = run->callback.frames;
        }
        // Closes the FIFO, so a writer that is still blocked ends.
        run.reset();
        log.restore();
        writer.join();
        std::string list;
        for (int index : shown)
            list += std::to_string(index) + " ";
        std::printf("%s: frames shown %s, %d dropped\n", c.name, list.c_str(), dropped);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(frameCount - 1, shown.back()) << "the newest picture last";
        // The held picture and the newest one; never the pictures in between.
        EXPECT_LE(shown.size(), 2u) << list;
        // Every picture after the held one until the last is counted as dropped.
        int first = shown.front();
        EXPECT_GE(dropped, shown.size() == 2 ? frameCount - 2 - first : 0);
        EXPECT_LE(frames, frameCount);
    }
}

// Stopping while a read waits for data that does not come ends at once.
TEST(MediaCard, StopEndsAWaitingRead)
{
    std::string fifo = makeFifo("stall.fifo");
    Feeder feeder("(ffmpeg -v error -nostdin -f lavfi -i color=c=gray:size=720x576:rate=50 -t 1 -pix_fmt uyvy422 "
                  "-f rawvideo -; sleep 60) > '" + fifo + "'");
    CapturedStdout log;
    MediaCardRun run(MediaSettings{ mediaInput(fifo, "rawvideo", { "pixel_format=uyvy422", "video_size=720x576" }), {} });
    run.waitForFrames(10, 20.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the writer is silent now
    auto start = std::chrono::steady_clock::now();
    run.stop();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    log.restore();
    std::printf("stopped in %.3f s\n", seconds);
    EXPECT_LT(seconds, 5.0) << "the read must give up on the stop request, not wait for data";
}

// A wrong source ends start-up with a report that names it and gives FFmpeg's
// reason. V4L2 stays FFmpeg's own device code; here its option handling shows.
TEST(MediaCard, RefusesWrongSourcesWithTheReason)
{
    struct ErrorCase {
        MediaSettings settings;
        std::vector<std::string> expected;
    };
    const std::string bars = "smptebars=size=1280x720:rate=50";
    const ErrorCase cases[] = {
        { { mediaInput("/dev/video0", "nosuchformat"), {} },
          { "Unknown input format \"nosuchformat\" for \"/dev/video0\"" } },
        { { mediaInput("/dev/video97", "v4l2", { "input_format=mjpeg", "video_size=1920x1080" }), {} },
          { "Could not open input \"/dev/video97\" as \"v4l2\": No such file or directory" } },
        { { mediaInput("/nonexistent/file.ts"), {} },
          { "Could not open input \"/nonexistent/file.ts\": No such file or directory" } },
        { { mediaInput(bars, "lavfi", { "no_such_option=1" }), {} },
          { "Option \"no_such_option=1\" is not known to input", "(format \"lavfi\")" } },
        { { mediaInput(bars, "lavfi", { "novalue" }), {} }, { "Option \"novalue\" for", "is not KEY=VALUE" } },
        { { mediaInput("sine=frequency=440", "lavfi"), {} }, { "Input \"sine=frequency=440\" has no picture" } },
        { { mediaInput(bars, "lavfi"), mediaInput("hw:97", "alsa") }, { "Could not open input \"hw:97\" as \"alsa\": " } },
        { { mediaInput(bars, "lavfi"), mediaInput(bars, "lavfi") }, { "Audio input", "has no sound" } },
    };
    for (const ErrorCase& c : cases) {
        std::string message;
        try {
            MediaDriver driver(c.settings, nullptr);
        } catch (const MediaOpenError& error) {
            message = error.what();
        }
        for (const std::string& piece : c.expected)
            EXPECT_NE(std::string::npos, message.find(piece)) << "expected \"" << piece << "\" in \"" << message << "\"";
    }
}
