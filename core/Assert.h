// Runtime assertions and warning lines.
//
// A failed RT_ASSERT writes a three-line report to error.log (truncated) and to
// standard error, then throws RTAssertException. The message is a chain of
// stream pieces, evaluated only on failure:
//     RT_ASSERT(file != NULL, "Could not open file \"" << path << "\".");
#pragma once

#include <sstream>
#include <stdexcept>
#include <string>

class RTAssertException : public std::runtime_error {
public:
    RTAssertException() : std::runtime_error("RT Assertion failed.") {}
};

// Builds the report, writes it to error.log and standard error, throws.
[[noreturn]] void rtAssertFailed(const char* sourceFile, int line, const char* check, const std::string& message);
[[noreturn]] void rtGLAssertFailed(const char* sourceFile, int line, const char* glErrorText, const std::string& message);

// The report text itself, without writing it anywhere.
std::string rtAssertReport(const char* sourceFile, int line, const char* check, const std::string& message);
std::string rtGLAssertReport(const char* sourceFile, int line, const char* glErrorText, const std::string& message);

// Writes a report to error.log (truncated) and standard error without throwing;
// used where the report must be made but processing goes on.
void rtWriteReport(const std::string& report);

// Where reports go from now on; error.log in the working directory until set.
// Called at start-up only, before any other thread exists.
void setErrorLogFile(const std::string& path);

// The source name a report carries: the file name without its directories.
const char* rtSourceName(const char* sourceFile);

#define RT_ASSERT(condition, message)                                              \
    do {                                                                           \
        if (!(condition)) {                                                        \
            std::ostringstream rtAssertMessage_;                                   \
            rtAssertMessage_ << message;                                           \
            rtAssertFailed(__FILE__, __LINE__, #condition, rtAssertMessage_.str()); \
        }                                                                          \
    } while (0)

// One warning line on standard output: "Warning: " + text + "\n", with what is
// not printable in the text written as \xNN. Repeats are folded (core/Log.h).
void writeWarning(const std::string& text);

// The text with control characters and bytes that are not UTF-8 as \xNN.
std::string printableText(const std::string& text);
