// What one audio packet costs on the stereo and the expansion path, and where
// the basic stream's buffered amount settles while the software card runs.
//
//   audio_paths [seconds per run]   (Google Benchmark flags are taken too)
//
// The per-packet costs are timed around audioArrived alone, with the stream
// brought back to a level between its limits before each packet, so no log
// line is written. The buffered amount is read at each packet's arrival,
// before the renderer touches it, over two consumers: SDL's disk driver (the
// real device path; it sleeps 5 ms per 240 frames, so it runs slower than real
// time and its backlog meets the overrun limit) and an ideal device that
// takes 240 frames every 5 ms on absolute deadlines.

#include "audio/AudioRenderer.h"
#include "capture/DeckLinkCapture.h"
#include "platform/bass/BassControl.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using Clock = std::chrono::steady_clock;

// The renderer's log lines go to a file while a run lasts, as in the program.
class LogToFile {
public:
    explicit LogToFile(const char* path) : path(path)
    {
        std::fflush(stdout);
        saved = dup(1);
        int file = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(file, 1);
        close(file);
    }
    ~LogToFile()
    {
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
    int count(const char* piece)
    {
        std::fflush(stdout);
        FILE* file = std::fopen(path, "r");
        int found = 0;
        char line[256];
        while (file && std::fgets(line, sizeof line, file))
            found += std::string(line).find(piece) != std::string::npos;
        if (file)
            std::fclose(file);
        return found;
    }

private:
    const char* path;
    int saved;
};

static void useDiskDriver()
{
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
}

// One 801-frame packet (the 59.94 Hz cadence's usual size) per iteration, on
// a renderer made once with playback held.
static void packetPath(benchmark::State& state, AudioRenderer* renderer, bool expand, int boost)
{
    renderer->boostAudioLevels(boost - (int)renderer->boost());
    if (expand)
        renderer->toggleExpandStereo();
    HSTREAM stream = expand ? renderer->expandedStream() : renderer->basicStream();
    int frameBytes = expand ? 8 : 4;
    unsigned level = expand ? 16000 : 8000;  // between the underrun and the overrun limit
    std::vector<float> taken(6 * 4096);
    while (bassTakeFrames(stream, taken.data(), 4096) > 0) {
    }
    std::vector<unsigned char> zeros(level);
    BASS_StreamPutData(stream, zeros.data(), level);

    const int frames = 801;
    std::vector<short> source(frames * 2), packet(frames * 2);
    for (int i = 0; i < frames; ++i) {
        source[i * 2] = (short)(i * 13);
        source[i * 2 + 1] = (short)(-i * 7);
    }
    for (auto _ : state) {
        packet = source;  // boost works in place
        Clock::time_point start = Clock::now();
        renderer->audioArrived(frames, packet.data());
        Clock::time_point end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        bassTakeFrames(stream, taken.data(), (int)(BASS_ChannelGetData(stream, NULL, BASS_DATA_AVAILABLE) - level) / frameBytes);
    }
    state.SetItemsProcessed(state.iterations());
    if (expand)
        renderer->toggleExpandStereo();
}

// Reads the basic stream's buffered amount as each packet arrives, then hands
// the packet to the renderer.
class BufferProbe : public AudioListener {
public:
    explicit BufferProbe(AudioRenderer& renderer) : renderer(renderer) { readings.reserve(10000); }
    void audioArrived(int sampleFrameCount, short* samples) override
    {
        unsigned buffered = BASS_ChannelGetData(renderer.basicStream(), NULL, BASS_DATA_AVAILABLE);
        if (Clock::now() > settled && readings.size() < readings.capacity())
            readings.push_back(buffered);
        renderer.audioArrived(sampleFrameCount, samples);
    }

    AudioRenderer& renderer;
    Clock::time_point settled;
    std::vector<unsigned> readings;  // bytes
};

// The card at its real rate into the renderer; the basic stream's buffered
// amount after the first second, in ms.
static void steadyBuffer(const char* consumer, bool idealDevice, int seconds)
{
    useDiskDriver();
    bassHoldPlayback(idealDevice);
    std::vector<unsigned> samples;
    int underruns, overruns;
    {
        LogToFile log("/tmp/vexa_audio_paths.log");
        DeckLinkCapture capture(bmdModeHD720p5994, false);
        AudioRenderer renderer(capture, [](const std::string&) {});
        BufferProbe probe(renderer);
        probe.settled = Clock::now() + std::chrono::seconds(1);
        capture.audioListener = &probe;

        std::atomic<bool> running{true};
        std::thread device;
        if (idealDevice) {
            device = std::thread([&] {
                std::vector<float> frames(6 * 240);
                Clock::time_point deadline = Clock::now();
                while (running) {
                    deadline += std::chrono::microseconds(5000);
                    std::this_thread::sleep_until(deadline);
                    bassTakeFrames(renderer.basicStream(), frames.data(), 240);
                }
            });
        }
        capture.start();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        capture.stop();
        running = false;
        if (device.joinable())
            device.join();
        samples = probe.readings;
        underruns = log.count("AUDIO BUFFER UNDERRUN");
        overruns = log.count("AUDIO BUFFER OVERRUN");
    }
    bassHoldPlayback(false);
    if (samples.empty()) {
        std::printf("%-20s no packets\n", consumer);
        return;
    }
    std::sort(samples.begin(), samples.end());
    auto ms = [](unsigned bytes) { return bytes / 4.0 / 48.0; };
    double mean = 0.0;
    for (unsigned b : samples)
        mean += ms(b);
    mean /= samples.size();
    std::printf("%-20s %4zu of %3.0f packets  min %5.1f  p10 %5.1f  median %5.1f  mean %5.1f  p90 %5.1f  max %5.1f ms"
                "  (%d underrun, %d overrun reports in all %d s)\n",
                consumer, samples.size(), (seconds - 1) * 60000.0 / 1001.0, ms(samples.front()), ms(samples[samples.size() / 10]),
                ms(samples[samples.size() / 2]), mean, ms(samples[samples.size() * 9 / 10]), ms(samples.back()),
                underruns, overruns, seconds);
}

int main(int argc, char** argv)
{
    int seconds = 6;
    if (argc > 1 && argv[1][0] != '-') {
        seconds = std::max(2, std::atoi(argv[1]));
        --argc;
        ++argv;
    }
    benchmark::Initialize(&argc, argv);
    {
        useDiskDriver();
        bassHoldPlayback(true);
        std::unique_ptr<DeckLinkCapture> capture;
        std::unique_ptr<AudioRenderer> renderer;
        {
            LogToFile log("/tmp/vexa_audio_paths.log");
            capture.reset(new DeckLinkCapture(bmdModeHD720p5994, false));
            renderer.reset(new AudioRenderer(*capture, [](const std::string&) {}));
        }
        struct Path {
            const char* name;
            bool expand;
            int boost;
        } paths[] = {{"stereo", false, 1}, {"stereo_boost3", false, 3}, {"expansion", true, 1}, {"expansion_boost3", true, 3}};
        for (const Path& path : paths) {
            benchmark::RegisterBenchmark(path.name, packetPath, renderer.get(), path.expand, path.boost)
                ->UseManualTime()
                ->MinTime(0.5);
        }
        benchmark::RunSpecifiedBenchmarks();
        renderer.reset();
        bassHoldPlayback(false);
    }
    benchmark::Shutdown();

    std::printf("\nBasic stream buffered at each packet's arrival after the first second, 720p59.94\n"
                "(the renderer adds silence below 31.25 ms and shortens packets above 72.9 ms;\n"
                "packets the card drops while its callback is late never arrive):\n");
    steadyBuffer("ideal 48 kHz device", true, seconds);
    steadyBuffer("SDL disk driver", false, seconds);
    return 0;
}
