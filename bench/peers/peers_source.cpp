// A live UYVY source, as a capture card would deliver it, into a FIFO.
//
//   peers_source WIDTH HEIGHT SECONDS FIFO LOG
//
// Frame n is due at start + n * 1001/60000 s (59.94 Hz), start being the
// moment a reader opened the FIFO. Each frame is written whole once it is
// due; when a write ends after later frames fell due (the reader was slow),
// those are skipped and the newest due frame goes next, as a card drops the
// frames nobody took. Every frame carries its number (PeersCommon.h).
//
// LOG gets one line per frame: "frame N DUE_NS END_NS" for a frame written
// (END_NS: its last byte went into the FIFO) or "skip N DUE_NS", after a
// first line "start START_NS PERIOD_NS". Ends after SECONDS or when the
// reader goes away; fails when no reader opens the FIFO within 30 s.
#include "PeersCommon.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

using namespace peers;

static const int64_t RATE_NUMERATOR = 60000, RATE_DENOMINATOR = 1001;

static int64_t dueTime(int64_t start, int64_t frame)
{
    return start + frame * RATE_DENOMINATOR * 1000000000 / RATE_NUMERATOR;
}

// A still picture (colour ramps) for everything but the stamp rows.
static std::vector<unsigned char> basePicture(int width, int height)
{
    std::vector<unsigned char> frame((size_t)width * height * 2);
    for (int y = 0; y < height; y++) {
        unsigned char* row = &frame[(size_t)y * width * 2];
        for (int pair = 0; pair < width / 2; pair++) {
            row[pair * 4 + 0] = (unsigned char)(64 + 128 * pair * 2 / width);  // Cb
            row[pair * 4 + 1] = (unsigned char)(16 + 219 * y / height);         // Y0
            row[pair * 4 + 2] = (unsigned char)(192 - 128 * y / height);        // Cr
            row[pair * 4 + 3] = (unsigned char)(16 + 219 * y / height);         // Y1
        }
    }
    return frame;
}

static void drawStamp(std::vector<unsigned char>& rows, int width, uint32_t number)
{
    for (int i = 0; i < STAMP_BITS; i++) {
        unsigned char luma = stampBit(number, i) ? 235 : 16;
        int firstPair = (STAMP_LEFT + i * STAMP_BLOCK_WIDTH) / 2;
        for (int y = 0; y < STAMP_BLOCK_HEIGHT; y++) {
            unsigned char* pair = &rows[(size_t)y * width * 2 + (size_t)firstPair * 4];
            for (int p = 0; p < STAMP_BLOCK_WIDTH / 2; p++, pair += 4) {
                pair[0] = 128;
                pair[1] = luma;
                pair[2] = 128;
                pair[3] = luma;
            }
        }
    }
}

static bool writeWhole(int fd, iovec* parts, int count)
{
    while (count > 0) {
        ssize_t written = writev(fd, parts, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        while (count > 0 && (size_t)written >= parts->iov_len) {
            written -= (ssize_t)parts->iov_len;
            ++parts;
            --count;
        }
        if (count > 0) {
            parts->iov_base = (char*)parts->iov_base + written;
            parts->iov_len -= (size_t)written;
        }
    }
    return true;
}

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT SECONDS FIFO LOG\n", argv[0]);
        return 2;
    }
    int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    double seconds = std::atof(argv[3]);
    if (width < STAMP_LEFT + STAMP_BITS * STAMP_BLOCK_WIDTH || width % 2 || height < 2 * STAMP_BLOCK_HEIGHT ||
        seconds <= 0 || seconds > 1000) {
        // 1000 s keeps every frame number within the stamp's 16 bits.
        std::fprintf(stderr, "peers_source: frame too small or duration outside 0..1000 s\n");
        return 2;
    }
    FILE* log = std::fopen(argv[5], "w");
    if (!log) {
        std::fprintf(stderr, "peers_source: cannot write %s\n", argv[5]);
        return 1;
    }
    std::signal(SIGPIPE, SIG_IGN);

    const size_t rowBytes = (size_t)width * 2;
    std::vector<unsigned char> picture = basePicture(width, height);
    const size_t stampOffset = (size_t)stampTop(height) * rowBytes;
    const size_t stampBytes = (size_t)STAMP_BLOCK_HEIGHT * rowBytes;
    std::vector<unsigned char> stampRows(picture.begin() + (long)stampOffset,
                                         picture.begin() + (long)(stampOffset + stampBytes));

    // Waits up to 30 s for the reader (a viewer that failed to start never comes).
    int fd = -1;
    for (int tries = 0; tries < 3000 && fd < 0; tries++) {
        fd = open(argv[4], O_WRONLY | O_NONBLOCK);
        if (fd < 0 && errno == ENXIO)
            usleep(10000);
        else if (fd < 0)
            break;
    }
    if (fd >= 0)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (fd < 0) {
        std::fprintf(stderr, "peers_source: cannot open %s: %s\n", argv[4], std::strerror(errno));
        return 1;
    }
    const int64_t start = nowNanoseconds();
    const int64_t end = start + (int64_t)(seconds * 1e9);
    std::fprintf(log, "start %lld %lld\n", (long long)start,
                 (long long)(RATE_DENOMINATOR * 1000000000 / RATE_NUMERATOR));

    int64_t frame = 0;
    while (dueTime(start, frame) < end) {
        int64_t due = dueTime(start, frame);
        timespec wake = { (time_t)(due / 1000000000), (long)(due % 1000000000) };
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
        }
        drawStamp(stampRows, width, (uint32_t)frame);
        iovec parts[3] = {
            { picture.data(), stampOffset },
            { stampRows.data(), stampBytes },
            { picture.data() + stampOffset + stampBytes, picture.size() - stampOffset - stampBytes },
        };
        if (!writeWhole(fd, parts, 3))
            break;  // the reader is gone
        int64_t written = nowNanoseconds();
        std::fprintf(log, "frame %lld %lld %lld\n", (long long)frame, (long long)due, (long long)written);
        // The newest frame already due goes next; the ones before it are lost.
        int64_t next = frame + 1;
        while (dueTime(start, next + 1) <= written && dueTime(start, next + 1) < end) {
            std::fprintf(log, "skip %lld %lld\n", (long long)next, (long long)dueTime(start, next));
            ++next;
        }
        frame = next;
    }
    close(fd);
    std::fclose(log);
    return 0;
}
