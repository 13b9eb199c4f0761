#include "core/Log.h"

#include "core/LogFolder.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

static int64_t nowMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Three of a kind are written, the rest counted in windows of ten seconds.
// Never destroyed: the card's thread may still log while the process ends.
static LogFolder& logFolder()
{
    static LogFolder* folder = new LogFolder(stdout, 10000, 3);
    static bool flushedAtExit = std::atexit(flushLog) == 0;
    (void)flushedAtExit;
    return *folder;
}

// Only the log file folds; before it is open (and in the tests, which read
// every line) entries are written as they come.
static bool folding = false;

void openLogFile(const std::string& path)
{
    if (std::freopen(path.c_str(), "w+", stdout))
        std::setvbuf(stdout, nullptr, _IOLBF, 0);  // whole lines survive an abrupt end
    logFolder();
    folding = true;
}

void logLine(const char* text)
{
    if (folding)
        logFolder().write(text, std::strlen(text), nowMilliseconds());
    else
        std::fputs(text, stdout);
}

void logLine(const std::string& text)
{
    if (folding)
        logFolder().write(text.data(), text.size(), nowMilliseconds());
    else
        std::fwrite(text.data(), 1, text.size(), stdout);
}

void flushLog()
{
    if (folding)
        logFolder().flush(nowMilliseconds());
}

void logWide(const wchar_t* text)
{
    std::string utf8;
    for (const wchar_t* c = text; *c; ++c) {
        unsigned long code = (unsigned long)*c;
        if (code < 0x80) {
            utf8 += (char)code;
        } else if (code < 0x800) {
            utf8 += (char)(0xC0 | (code >> 6));
            utf8 += (char)(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            utf8 += (char)(0xE0 | (code >> 12));
            utf8 += (char)(0x80 | ((code >> 6) & 0x3F));
            utf8 += (char)(0x80 | (code & 0x3F));
        } else {
            utf8 += (char)(0xF0 | (code >> 18));
            utf8 += (char)(0x80 | ((code >> 12) & 0x3F));
            utf8 += (char)(0x80 | ((code >> 6) & 0x3F));
            utf8 += (char)(0x80 | (code & 0x3F));
        }
    }
    std::fputs(utf8.c_str(), stdout);
}
