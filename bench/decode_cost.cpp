// Cost of decoding one audio packet with the DTS and Dolby Digital decoders,
// as a share of the time the packet plays for (48 kHz). Each iteration feeds a
// whole fixture stream, cut as the card cuts it, to a fresh decoder.
//
//   share_pct        mean CPU time per packet / packet duration, in percent
//   worst_share_pct  the most expensive packet of a pass (thread CPU time) / its
//                    duration, in percent; the lowest over all passes, since a
//                    pass that the shared machine interrupted shows the
//                    interruption, not the packet
//
// The streams are the decoder tests' own, made by the build; the environment
// variable VEXA_AUDIO_FIXTURES may name another folder of them.

#include "audio/DDDecoder.h"
#include "audio/DTSDecoder.h"
#include "audio/DecodedOutput.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

struct DiscardingOutput : DecodedOutput {
    void checkUnderrun51() override {}
    bool push51(const float* frames, int) override
    {
        benchmark::DoNotOptimize(frames[0]);
        return true;
    }
    float boost() const override { return 1.0f; }
};

std::string fixtureDirectory()
{
    if (const char* directory = std::getenv("VEXA_AUDIO_FIXTURES"))
        return directory;
    return VEXA_AUDIO_FIXTURES;
}

std::string loadStream(const std::string& name)
{
    std::ifstream file(fixtureDirectory() + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// CPU time of this thread: the machines are shared, and a packet's wall time
// would also count the time the thread was not running.
double threadSeconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

enum Decoder { DTS, DD };

void decodeStream(benchmark::State& state, const char* file, Decoder which, std::vector<int> pattern)
{
    std::string stream = loadStream(file);
    if (stream.empty()) {
        state.SkipWithError("fixture stream not found");
        return;
    }
    std::vector<std::pair<size_t, int>> packets;
    for (size_t offset = 0, i = 0;; ++i) {
        int frames = pattern[i % pattern.size()];
        if (offset + size_t(frames) * 4 > stream.size())
            break;
        packets.push_back({ offset, frames });
        offset += size_t(frames) * 4;
    }

    DiscardingOutput output;
    double worstShare = 1e9;
    double audioSeconds = 0.0;
    for (const auto& packet : packets)
        audioSeconds += packet.second / 48000.0;

    // The DTS decoder logs each stream it finds; keep that out of the figures.
    std::cout.flush();
    std::fflush(stdout);
    int savedStdout = dup(1);
    int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, 1);

    for (auto _ : state) {
        state.PauseTiming();
        DTSDecoder dts(output);
        DDDecoder dd(output);
        state.ResumeTiming();
        double passWorst = 0.0;
        for (const auto& packet : packets) {
            double start = threadSeconds();
            if (which == DTS)
                dts.decodeDTS(packet.second, reinterpret_cast<const unsigned char*>(stream.data() + packet.first));
            else
                dd.decodeDD(packet.second, reinterpret_cast<const short*>(stream.data() + packet.first));
            double seconds = threadSeconds() - start;
            passWorst = std::max(passWorst, seconds / (packet.second / 48000.0));
        }
        worstShare = std::min(worstShare, passWorst);
        state.PauseTiming();
        std::fflush(stdout);
        state.ResumeTiming();
    }
    dup2(savedStdout, 1);
    close(savedStdout);
    close(devNull);
    state.counters["packets"] = double(packets.size());
    state.counters["per_packet"] = benchmark::Counter(double(packets.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["share_pct"] = benchmark::Counter(audioSeconds / 100.0,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["worst_share_pct"] = 100.0 * worstShare;
}

const std::vector<int> P59 = { 801, 800, 801, 801, 801 };
const std::vector<int> P25 = { 1920 };

} // namespace

BENCHMARK_CAPTURE(decodeStream, ac3_448k_P59, "ac3_448k_51_iec.s16le", DD, P59)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeStream, ac3_448k_P25, "ac3_448k_51_iec.s16le", DD, P25)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeStream, ac3_640k_P59, "ac3_640k_51_iec.s16le", DD, P59)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeStream, ac3_192k_stereo_P59, "ac3_192k_20_iec.s16le", DD, P59)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeStream, dd_on_pcm_noise_P59, "pcm_noise.s16le", DD, P59)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeStream, dts_1509750_iec_P59, "dts_1509750_51_iec.s16le", DTS, P59)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeStream, dts_1509750_iec_P25, "dts_1509750_51_iec.s16le", DTS, P25)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeStream, dts_768000_iec_P59, "dts_768000_51_iec.s16le", DTS, P59)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeStream, dts16le_raw_P59, "dts16le_1536_51_raw.s16le", DTS, P59)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeStream, dts14be_raw_P59, "dts14be_1344_51_raw.s16le", DTS, P59)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeStream, dts_on_pcm_noise_P59, "pcm_noise.s16le", DTS, P59)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
