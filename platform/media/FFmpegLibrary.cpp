#include "platform/media/FFmpegLibrary.h"

#include "core/Assert.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavutil/log.h>
}

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>

// FFmpeg reports the same fault once per packet; a broken stream would write
// hundreds of lines a second. At most LINES_PER_WINDOW lines reach the log in
// each window; the rest are counted and the count is written once.
namespace {
const int LINES_PER_WINDOW = 5;
const std::chrono::seconds WINDOW(10);

std::mutex logMutex;
std::chrono::steady_clock::time_point windowStart;
int linesInWindow = 0;
int suppressedLines = 0;
std::string pendingLine;  // FFmpeg may build one line from several calls

void routeFFmpegLog(void* avClass, int level, const char* format, va_list arguments)
{
    if (level > av_log_get_level())
        return;
    char text[1024];
    int printPrefix = 1;
    av_log_format_line(avClass, level, format, arguments, text, sizeof(text), &printPrefix);

    std::lock_guard<std::mutex> lock(logMutex);
    pendingLine += text;
    if (pendingLine.empty() || pendingLine.back() != '\n')
        return;
    pendingLine.pop_back();
    std::string line;
    line.swap(pendingLine);

    auto now = std::chrono::steady_clock::now();
    if (now - windowStart >= WINDOW) {
        if (suppressedLines > 0)
            writeWarning("FFmpeg: " + std::to_string(suppressedLines) + " more messages not shown");
        windowStart = now;
        linesInWindow = 0;
        suppressedLines = 0;
    }
    if (linesInWindow < LINES_PER_WINDOW) {
        ++linesInWindow;
        writeWarning("FFmpeg: " + line);
    } else {
        ++suppressedLines;
    }
}
}  // namespace

void initFFmpeg()
{
    static std::once_flag once;
    std::call_once(once, [] {
        avdevice_register_all();
        av_log_set_level(AV_LOG_ERROR);
        av_log_set_callback(routeFFmpegLog);
    });
}

std::string ffmpegErrorText(int errorCode)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(errorCode, text, sizeof(text)) < 0)
        std::snprintf(text, sizeof(text), "error %d", errorCode);
    return text;
}
