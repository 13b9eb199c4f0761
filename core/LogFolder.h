#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>

// Keeps a log small when the same entry comes again and again (a sound
// buffer report eight times a second would be 700,000 lines a day).
//
// Entries of the same shape (the same text once every run of digits is taken
// as one) are counted in windows: the first few are written, the rest only
// counted. When the next entry of that shape comes after the window, or at
// flush(), the count is written as one line and a new window begins:
//     ... repeated 412 times in the last 10 s, the last: <that entry>
// A steady flood thus gives one line a window; a shape quiet for a whole
// window is written in full again.
// A few shapes are followed at once, so alternating entries fold too.
// Writing allocates nothing, so the card's thread may log.
class LogFolder {
public:
    LogFolder(FILE* out, int64_t windowMilliseconds, int writtenPerWindow);

    void write(const char* text, size_t length, int64_t nowMilliseconds);
    // Writes the counts still pending.
    void flush(int64_t nowMilliseconds);

private:
    static const int SHAPES = 8;
    static const size_t SHAPE_LENGTH = 160;
    static const size_t LAST_LENGTH = 200;
    struct Shape {
        char text[SHAPE_LENGTH];
        size_t length;
        int64_t windowStart;
        int64_t lastUsed;
        int written;
        uint64_t folded;
        char last[LAST_LENGTH];  // the last folded entry, line ends as blanks
        size_t lastLength;
    };

    void writeCount(Shape& shape, int64_t nowMilliseconds);

    FILE* out;
    int64_t window;
    int writtenPerWindow;
    Shape shapes[SHAPES];
    int shapeCount;
    std::mutex mutex;
};
