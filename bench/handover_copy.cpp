// The card thread's cost per frame: the hand-over's put (a copy into the
// free buffer and one atomic exchange) against a plain memcpy of the same
// frame, at 720p and 1080p (UYVY, 2 bytes a pixel). After the runs it prints
// put / memcpy per size; the hand-over should stay within 1.2 of it.

#include "present/FrameHandover.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

static void frameCopy(benchmark::State& state)
{
    size_t size = (size_t)state.range(0) * state.range(1) * 2;
    std::vector<unsigned char> source(size, 0x80), target(size);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), size);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)size);
}

static void handoverPut(benchmark::State& state)
{
    int size = (int)state.range(0) * (int)state.range(1) * 2;
    std::vector<unsigned char> source((size_t)size, 0x80);
    FrameHandover handover(size);
    for (auto _ : state) {
        handover.put(source.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * size);
}

BENCHMARK(frameCopy)->Args({ 1280, 720 })->Args({ 1920, 1080 })->UseRealTime();
BENCHMARK(handoverPut)->Args({ 1280, 720 })->Args({ 1920, 1080 })->UseRealTime();

// Keeps each run's time per frame for the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
};

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* size : { "1280/720", "1920/1080" }) {
        double copy = reporter.seconds[std::string("frameCopy/") + size + "/real_time"];
        double put = reporter.seconds[std::string("handoverPut/") + size + "/real_time"];
        if (copy > 0 && put > 0)
            std::printf("put / memcpy at %s: %.2f\n", size, put / copy);
    }
    return 0;
}
