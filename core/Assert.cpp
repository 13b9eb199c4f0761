/*
 * Formats runtime-assertion reports, writes them to a settable error log and to standard error,
 * and throws RTAssertException. It also turns arbitrary text into a printable form for warning
 * lines. Both assertion kinds share buildReport and differ only in the heading and second line.
 * rtWriteReport is the one output path. The error-log path is set once before other threads start
 * and is read afterwards without locking.
 */
#include "core/Assert.h"

#include "core/Log.h"

#include <cstdio>
#include <cstring>

const char* rtSourceName(const char* sourceFile)
{
    // Only '/' is searched, so a path using backslash separators is kept whole.
    const char* slash = std::strrchr(sourceFile, '/');
    return slash ? slash + 1 : sourceFile;
}

static std::string buildReport(const char* head, const char* sourceFile, int line,
                               const char* secondLabel, const char* secondText, const std::string& message)
{
    std::string report;
    report += head;
    report += rtSourceName(sourceFile);
    report += " on line ";
    report += std::to_string(line);
    report += "\n";
    report += secondLabel;
    report += secondText;
    report += "\n# Message: ";
    report += message;
    report += "\n";
    return report;
}

std::string rtAssertReport(const char* sourceFile, int line, const char* check, const std::string& message)
{
    return buildReport("Runtime assertion failed in ", sourceFile, line, "# Check: ", check, message);
}

std::string rtGLAssertReport(const char* sourceFile, int line, const char* glErrorText, const std::string& message)
{
    return buildReport("Runtime GL assertion failed in ", sourceFile, line, "# OpenGL error string: ",
                       glErrorText ? glErrorText : "(no description)", message);
}

// Set once at start-up, before other threads exist; read by any thread after.
// Never destroyed: the card's thread may still report while the process ends.
static std::string& errorLogPath()
{
    static std::string* path = new std::string("error.log");
    return *path;
}

void setErrorLogFile(const std::string& path)
{
    errorLogPath() = path;
}

void rtWriteReport(const std::string& report)
{
    // A report that cannot reach error.log still goes to standard error.
    if (FILE* errorLog = std::fopen(errorLogPath().c_str(), "w")) {
        std::fwrite(report.data(), 1, report.size(), errorLog);
        std::fclose(errorLog);
    }
    std::fwrite(report.data(), 1, report.size(), stderr);
    std::fflush(stderr);
}

void rtAssertFailed(const char* sourceFile, int line, const char* check, const std::string& message)
{
    rtWriteReport(rtAssertReport(sourceFile, line, check, message));
    // The report is written before the throw, so it is kept even if nothing catches the exception.
    throw RTAssertException();
}

void rtGLAssertFailed(const char* sourceFile, int line, const char* glErrorText, const std::string& message)
{
    rtWriteReport(rtGLAssertReport(sourceFile, line, glErrorText, message));
    throw RTAssertException();
}

// Length of the well-formed UTF-8 sequence at text[at], or 0.
static size_t utf8SequenceLength(const std::string& text, size_t at)
{
    unsigned char lead = (unsigned char)text[at];
    // Leads 0xF0 to 0xF4 start 4 bytes, any other lead from 0xE0 up starts 3, and 0xC2 to 0xDF
    // start 2. The rest give 0, as does a sequence cut off by the end of the text.
    size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 0;
    if (length == 0 || at + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i)
        if (((unsigned char)text[at + i] & 0xC0) != 0x80)
            return 0;
    return length;
}

std::string printableText(const std::string& text)
{
    static const char hex[] = "0123456789abcdef";
    std::string printable;
    printable.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        unsigned char c = (unsigned char)text[i];
        // Tab is kept. Other control bytes, DEL, and bytes that do not open a well-formed sequence
        // become \xNN in lowercase hex, e.g. 0x1B gives "\x1b" and a lone 0xC3 at the end gives
        // "\xc3".
        if ((c >= 0x20 && c < 0x7F) || c == '\t') {
            printable += (char)c;
            ++i;
        } else if (size_t length = c >= 0x80 ? utf8SequenceLength(text, i) : 0) {
            printable.append(text, i, length);
            i += length;
        } else {
            printable += "\\x";
            printable += hex[c >> 4];
            printable += hex[c & 15];
            ++i;
        }
    }
    return printable;
}

void writeWarning(const std::string& text)
{
    // Warning texts quote lines of the user's files, which may hold anything.
    logLine("Warning: " + printableText(text) + "\n");
}
