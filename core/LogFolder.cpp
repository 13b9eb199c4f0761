/*
 * Folds repeated log entries by shape. Each entry is reduced to a key with its digit runs
 * collapsed, then matched under a mutex against up to eight tracked shapes. A matched entry is
 * either written in full or counted. writeCount emits one shape's pending count when its window
 * expires, when the shape is evicted, or on flush.
 */
#include "core/LogFolder.h"

#include <cstring>

// Copies up to capacity bytes, turning each run of digits into one '#', e.g. "buffer 12 of 340"
// becomes "buffer # of #"; text is cut at capacity, so entries that differ only past the cut share
// a shape.
static size_t shapeOf(const char* text, size_t length, char* shape, size_t capacity)
{
    size_t used = 0;
    for (size_t i = 0; i < length && used < capacity; ++i) {
        bool digit = text[i] >= '0' && text[i] <= '9';
        if (!digit)
            shape[used++] = text[i];
        else if (i == 0 || !(text[i - 1] >= '0' && text[i - 1] <= '9'))
            shape[used++] = '#';
    }
    return used;
}

LogFolder::LogFolder(FILE* out, int64_t windowMilliseconds, int writtenPerWindow)
    : out(out)
    , window(windowMilliseconds)
    , writtenPerWindow(writtenPerWindow)
    , shapes()
    , shapeCount(0)
{
}

void LogFolder::writeCount(Shape& shape, int64_t now)
{
    if (shape.folded == 0)
        return;
    // Rounds to whole seconds, e.g. 9600 ms gives 10, and the line never claims less than 1 s.
    long long seconds = (now - shape.windowStart + 500) / 1000;
    std::fprintf(out, "... repeated %llu times in the last %lld s, the last: %.*s\n", (unsigned long long)shape.folded,
                 seconds < 1 ? 1 : seconds, (int)shape.lastLength, shape.last);
    shape.folded = 0;
}

void LogFolder::write(const char* text, size_t length, int64_t now)
{
    char shapeText[SHAPE_LENGTH];
    size_t shapeLength = shapeOf(text, length, shapeText, SHAPE_LENGTH);

    std::lock_guard<std::mutex> lock(mutex);
    Shape* shape = nullptr;
    for (int i = 0; i < shapeCount && !shape; ++i)
        if (shapes[i].length == shapeLength && std::memcmp(shapes[i].text, shapeText, shapeLength) == 0)
            shape = &shapes[i];
    if (!shape) {
        // A new shape takes a free place or the one unused longest.
        if (shapeCount < SHAPES) {
            shape = &shapes[shapeCount++];
        } else {
            // The victim's pending count is written before its slot is reused, so no folded
            // entries go unreported.
            shape = &shapes[0];
            for (int i = 1; i < SHAPES; ++i)
                if (shapes[i].lastUsed < shape->lastUsed)
                    shape = &shapes[i];
            writeCount(*shape, now);
        }
        std::memcpy(shape->text, shapeText, shapeLength);
        shape->length = shapeLength;
        shape->windowStart = now;
        shape->written = 0;
        shape->folded = 0;
    } else if (now - shape->windowStart >= window) {
        writeCount(*shape, now);
        shape->windowStart = now;
        // A flood goes on as one count line a window; a shape that was quiet
        // for a whole window is written again.
        if (now - shape->lastUsed >= window)
            shape->written = 0;
    }
    shape->lastUsed = now;

    if (shape->written < writtenPerWindow) {
        shape->written++;
        std::fwrite(text, 1, length, out);
        return;
    }
    shape->folded++;
    size_t lastLength = length < LAST_LENGTH ? length : LAST_LENGTH;
    // Trailing line ends are trimmed and inner ones become blanks, so the count line stays a
    // single line.
    while (lastLength > 0 && text[lastLength - 1] == '\n')
        --lastLength;
    for (size_t i = 0; i < lastLength; ++i)
        shape->last[i] = text[i] == '\n' ? ' ' : text[i];
    shape->lastLength = lastLength;
}

void LogFolder::flush(int64_t now)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (int i = 0; i < shapeCount; ++i)
        writeCount(shapes[i], now);
    std::fflush(out);
}
