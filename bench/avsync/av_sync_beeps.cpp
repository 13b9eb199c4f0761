// Follows the sound file SDL's disk driver writes for a viewer and logs when
// each beep would start to sound.
//
//   av_sync_beeps FILE CHANNELS FORMAT BUFFER_FRAMES SECONDS LOG
//     FORMAT  f32 or s16 (the samples SDL writes, interleaved, 48 kHz)
//     BUFFER_FRAMES  the frames the driver writes at once
//
// The disk driver writes one buffer, then sleeps as long as the buffer
// lasts: the moment a buffer reaches the file is the moment a sound card
// would start playing it, give or take one buffer. The follower wakes on
// every write (inotify), reads what was added, and takes a beep's first
// sample (channel 0 above 5% of full scale after at least 0.3 s below it)
// as sounding at its buffer's arrival plus its place in the buffer.
// LOG gets "beep SAMPLE T_NS" for each beep and a last line
// "written FRAMES SECONDS" (the frames written between the first and the
// last write, and the wall time between: the driver's own pace), also when
// SIGTERM ends it early.
#include "../peers/PeersCommon.h"

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace peers;

static volatile sig_atomic_t stopRequested = 0;
static void requestStop(int)
{
    stopRequested = 1;
}

const int SAMPLE_RATE = 48000;

// When the file first grew past a byte.
struct Arrival {
    int64_t endByte;
    int64_t timeNs;
};

int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s FILE CHANNELS f32|s16 BUFFER_FRAMES SECONDS LOG\n", argv[0]);
        return 2;
    }
    const char* path = argv[1];
    int channels = std::atoi(argv[2]);
    bool isFloat = std::strcmp(argv[3], "f32") == 0;
    int bufferFrames = std::atoi(argv[4]);
    double seconds = std::atof(argv[5]);
    FILE* log = std::fopen(argv[6], "w");
    if (!log || channels < 1 || bufferFrames < 1 || (!isFloat && std::strcmp(argv[3], "s16") != 0)) {
        std::fprintf(stderr, "av_sync_beeps: bad arguments or cannot open %s\n", argv[6]);
        return 2;
    }
    std::signal(SIGTERM, requestStop);
    const int sampleBytes = isFloat ? 4 : 2;
    const int frameBytes = channels * sampleBytes;
    const int64_t end = nowNanoseconds() + (int64_t)(seconds * 1e9);

    // The viewer makes the file when it opens its sound.
    int file = -1;
    while (file < 0 && !stopRequested && nowNanoseconds() < end) {
        file = open(path, O_RDONLY);
        if (file < 0)
            usleep(2000);
    }
    if (file < 0) {
        std::fprintf(stderr, "av_sync_beeps: %s never appeared\n", path);
        return 1;
    }
    int notify = inotify_init1(IN_NONBLOCK);
    if (notify < 0 || inotify_add_watch(notify, path, IN_MODIFY) < 0) {
        std::fprintf(stderr, "av_sync_beeps: cannot watch %s\n", path);
        return 1;
    }

    const float threshold = 0.05f;
    const int64_t quietNeeded = SAMPLE_RATE * 3 / 10;
    std::deque<Arrival> arrivals;
    std::vector<unsigned char> chunk(1 << 20);
    std::string partial;  // bytes of a frame not yet whole
    int64_t bytesRead = 0, frame = 0, quietRun = 0;
    int64_t firstWriteNs = -1, lastWriteNs = -1;
    pollfd watch = { notify, POLLIN, 0 };
    while (!stopRequested && nowNanoseconds() < end) {
        poll(&watch, 1, 20);
        char events[4096];
        while (read(notify, events, sizeof events) > 0) {
        }
        ssize_t got;
        while ((got = read(file, chunk.data(), chunk.size())) > 0) {
            int64_t now = nowNanoseconds();
            if (firstWriteNs < 0)
                firstWriteNs = now;
            lastWriteNs = now;
            bytesRead += got;
            arrivals.push_back({ bytesRead, now });
            partial.append((const char*)chunk.data(), (size_t)got);
            size_t whole = partial.size() / frameBytes * frameBytes;
            for (size_t offset = 0; offset < whole; offset += frameBytes, ++frame) {
                float sample;
                if (isFloat) {
                    std::memcpy(&sample, partial.data() + offset, 4);
                } else {
                    int16_t value;
                    std::memcpy(&value, partial.data() + offset, 2);
                    sample = value / 32768.0f;
                }
                if (std::fabs(sample) < threshold) {
                    ++quietRun;
                    continue;
                }
                if (quietRun >= quietNeeded) {
                    int64_t bufferStartByte = frame / bufferFrames * bufferFrames * frameBytes;
                    int64_t bufferArrival = now;
                    for (const Arrival& arrival : arrivals)
                        if (arrival.endByte > bufferStartByte) {
                            bufferArrival = arrival.timeNs;
                            break;
                        }
                    int64_t inBufferNs = (frame % bufferFrames) * 1000000000LL / SAMPLE_RATE;
                    std::fprintf(log, "beep %lld %lld\n", (long long)frame, (long long)(bufferArrival + inBufferNs));
                }
                quietRun = 0;
            }
            partial.erase(0, whole);
            // Only the arrivals of the last buffers can still be asked for.
            while (arrivals.size() > 2 && arrivals[1].endByte <= bytesRead - 4 * (int64_t)bufferFrames * frameBytes)
                arrivals.pop_front();
        }
    }
    std::fprintf(log, "written %lld %.3f\n", (long long)frame,
                 firstWriteNs < 0 ? 0.0 : (lastWriteNs - firstWriteNs) / 1e9);
    std::fclose(log);
    close(notify);
    close(file);
    return 0;
}
