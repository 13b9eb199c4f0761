// Watches a viewer's window on the display in $DISPLAY and logs when each
// frame number first appears in it.
//
//   peers_watch WIDTH HEIGHT SECONDS LOG
//
// Waits for the viewer's window (WindowWatch.h), then, for SECONDS, re-reads
// the stamp row (PeersCommon.h) after every change the X server reports:
// only the row, so the watcher itself costs next to nothing.
// LOG gets "seen N T_NS" for each new number, T_NS being the moment the
// server's answer with the new picture was back (so a frame is never dated
// before it was on the screen), and a last line "reads R invalid I" (reads
// whose stamp was not a number: a picture between two frames, or none yet),
// also when SIGTERM ends it early.
#include "PeersCommon.h"
#include "WindowWatch.h"

#include <cstdio>
#include <cstdlib>

using namespace peers;

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT SECONDS LOG\n", argv[0]);
        return 2;
    }
    int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    double seconds = std::atof(argv[3]);
    FILE* log = std::fopen(argv[4], "w");
    if (!log) {
        std::fprintf(stderr, "peers_watch: cannot open %s\n", argv[4]);
        return 1;
    }
    const WatchRegion strip = { STAMP_LEFT, stampTop(height) + STAMP_BLOCK_HEIGHT / 2, STAMP_BITS * STAMP_BLOCK_WIDTH,
                                1 };
    int64_t lastNumber = -1;
    long reads = 0, invalid = 0;
    bool watched = watchWindow("peers_watch", width / 2, strip, seconds, [&](XImage* image, int64_t seen) {
        ++reads;
        bool bits[STAMP_BITS];
        for (int i = 0; i < STAMP_BITS; i++)
            bits[i] = pixelBrightness(image, i * STAMP_BLOCK_WIDTH + STAMP_BLOCK_WIDTH / 2, 0) > 128;
        int64_t number = stampNumber(bits);
        if (number < 0) {
            ++invalid;
            return;
        }
        if (number != lastNumber) {
            std::fprintf(log, "seen %lld %lld\n", (long long)number, (long long)seen);
            lastNumber = number;
        }
    });
    std::fprintf(log, "reads %ld invalid %ld\n", reads, invalid);
    std::fclose(log);
    return watched ? 0 : 1;
}
