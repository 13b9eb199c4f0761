// Runs the software capture card through DeckLinkCapture for a few seconds in
// each mode and prints how regularly frames arrive and how much audio comes
// with them.
//
//     capture_timing [seconds per mode, default 3]
#include "platform/CaptureModes.h"
#include "capture/DeckLinkCapture.h"
#include "platform/decklink/CardTiming.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Stores arrival times and packet sizes in buffers sized up front.
struct ArrivalRecorder : FrameListener, AudioListener {
    std::vector<int64_t> arrivals;
    size_t frameCount = 0;
    int64_t sampleFrames = 0;
    int packets = 0;

    void frameArrived(const void*) override
    {
        if (frameCount < arrivals.size())
            arrivals[frameCount++] = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    void audioArrived(int sampleFrameCount, short*) override
    {
        sampleFrames += sampleFrameCount;
        ++packets;
    }
};

int main(int argc, char** argv)
{
    double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    std::printf("%-36s %7s %10s %10s %10s %6s %12s %12s %8s\n", "mode", "frames", "nominal", "mean", "worst dev", "drops",
                "audio got", "audio ideal", "diff");
    for (const CaptureMode& mode : captureModes) {
        FrameRate rate = frameRateOf(mode);
        ArrivalRecorder recorder;
        recorder.arrivals.resize((size_t)(seconds * 61) + 16);

        // The capture's start-up lines would break up the table.
        std::fflush(stdout);
        int savedStdout = dup(1);
        int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, 1);
        close(devNull);
        DeckLinkCapture* capture = new DeckLinkCapture(mode.displayMode, false);
        std::fflush(stdout);
        dup2(savedStdout, 1);
        close(savedStdout);

        capture->frameListener = &recorder;
        capture->audioListener = &recorder;
        capture->start();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        capture->stop();
        delete capture;

        double nominal = 1e9 * rate.denominator / rate.numerator;
        double sum = 0, worst = 0;
        for (size_t n = 1; n < recorder.frameCount; ++n) {
            double interval = (double)(recorder.arrivals[n] - recorder.arrivals[n - 1]);
            sum += interval;
            worst = std::fmax(worst, std::fabs(interval - nominal));
        }
        double mean = recorder.frameCount > 1 ? sum / (recorder.frameCount - 1) : 0;
        // Frames the card captured between the first and last delivery but the capture dropped.
        long drops = recorder.frameCount > 1 ? std::lround(sum / nominal) + 1 - (long)recorder.frameCount : 0;
        // The audio that belongs to the delivered frames' span at exactly 48 kHz.
        double idealAudio = (double)recorder.packets * 48000.0 * rate.denominator / rate.numerator;
        std::printf("%-36s %7zu %8.4fms %8.4fms %8.4fms %6ld %12lld %12.1f %8.1f\n", mode.name, recorder.frameCount,
                    nominal / 1e6, mean / 1e6, worst / 1e6, drops, (long long)recorder.sampleFrames, idealAudio,
                    recorder.sampleFrames - idealAudio);
        std::fflush(stdout);
    }
    return 0;
}
