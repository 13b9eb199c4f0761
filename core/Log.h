#pragma once

// Standard output is the log file vexa.log for the whole run.
void openLogFile();

// Writes wide text to the log as UTF-8, through the same stream as every other line.
void logWide(const wchar_t* text);
