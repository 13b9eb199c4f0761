#pragma once

#include <string>

// Standard output is the log file (vexa.log, in the folder of the file locations) for the whole run.
void openLogFile(const std::string& path);

// Writes wide text to the log as UTF-8, through the same stream as every other line.
void logWide(const wchar_t* text);

// Writes one entry (one or a few whole lines) to the log; entries that repeat
// are folded into a count (core/LogFolder.h). Allocates nothing for a C string.
void logLine(const char* text);
void logLine(const std::string& text);
// Writes the counts of folded entries still pending; the process's end does it too.
void flushLog();
