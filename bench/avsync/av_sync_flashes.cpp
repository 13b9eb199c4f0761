// Watches a viewer's window on the display in $DISPLAY and logs when each
// white flash first appears in it.
//
//   av_sync_flashes WIDTH HEIGHT SECONDS LOG
//
// The source's picture is black but for whole white frames once a second.
// After every change the X server reports (WindowWatch.h), the watcher reads
// one row across the middle of the window and takes the picture as white
// when three quarters of 32 points on it are bright, so a message or a
// statistics panel over part of the row changes nothing.
// LOG gets "flash T_NS" for each change from dark to white, T_NS being the
// moment the server's answer with the white picture was back, and a last
// line "reads R flashes F", also when SIGTERM ends it early.
#include "../peers/WindowWatch.h"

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
    if (!log || width < 64 || height < 2) {
        std::fprintf(stderr, "av_sync_flashes: cannot open %s or a bad size\n", argv[4]);
        return 1;
    }
    const int points = 32;
    const WatchRegion row = { width / 8, height / 2, width * 3 / 4, 1 };
    bool white = false;
    long reads = 0, flashes = 0;
    bool watched = watchWindow("av_sync_flashes", width / 2, row, seconds, [&](XImage* image, int64_t seen) {
        ++reads;
        int bright = 0;
        for (int i = 0; i < points; i++)
            bright += pixelBrightness(image, i * (row.width - 1) / (points - 1), 0) > 160 ? 1 : 0;
        bool nowWhite = bright * 4 >= points * 3;
        if (nowWhite && !white) {
            std::fprintf(log, "flash %lld\n", (long long)seen);
            ++flashes;
        }
        white = nowWhite;
    });
    std::fprintf(log, "reads %ld flashes %ld\n", reads, flashes);
    std::fclose(log);
    return watched ? 0 : 1;
}
