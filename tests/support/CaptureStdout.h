#pragma once

#include <functional>
#include <string>

// What the action writes to standard output (the log, in the program) while it runs.
std::string captureStdout(const std::function<void()>& action);

// Standard output goes to a file while the object lives, or until restore().
// Test failures are written to standard output too: restore it before
// checking anything that may fail.
class CapturedStdout {
public:
    // Into `path`, or into a temporary file removed at the end when none is given.
    explicit CapturedStdout(const std::string& path = "");
    ~CapturedStdout();

    // Everything written so far; standard output stays where it is.
    std::string text();
    // Standard output goes back where it was; text() still reads what was caught.
    void restore();

private:
    std::string path;
    bool temporary;
    int savedStdout;
};
