#include "core/Assert.h"

#include <cstdio>
#include <cstring>

const char* rtSourceName(const char* sourceFile)
{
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
    return buildReport("Runtime GL assertion failed in ", sourceFile, line, "# OpenGL error string: ", glErrorText, message);
}

void rtWriteReport(const std::string& report)
{
    // A report that cannot reach error.log still goes to standard error.
    if (FILE* errorLog = std::fopen("error.log", "w")) {
        std::fwrite(report.data(), 1, report.size(), errorLog);
        std::fclose(errorLog);
    }
    std::fwrite(report.data(), 1, report.size(), stderr);
    std::fflush(stderr);
}

void rtAssertFailed(const char* sourceFile, int line, const char* check, const std::string& message)
{
    rtWriteReport(rtAssertReport(sourceFile, line, check, message));
    throw RTAssertException();
}

void rtGLAssertFailed(const char* sourceFile, int line, const char* glErrorText, const std::string& message)
{
    rtWriteReport(rtGLAssertReport(sourceFile, line, glErrorText, message));
    throw RTAssertException();
}

void writeWarning(const std::string& text)
{
    std::string line = "Warning: " + text + "\n";
    std::fputs(line.c_str(), stdout);
}
