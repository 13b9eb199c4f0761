#pragma once

#include <string>

// Vexa run as a user runs it, in the background from the current (scratch)
// working directory, for the tests of the whole program. The shell that
// starts it writes `pid` at once and `status`, its exit status, at its end.
class VexaProcess {
public:
    // `commandLine`: the program with its environment and arguments, as one
    // shell line; its output goes to `outputFile`. Waits up to five seconds
    // for the process number; started() says whether it came.
    explicit VexaProcess(const std::string& commandLine, const std::string& outputFile = "/dev/null");

    bool started() const { return !processId.empty(); }
    const std::string& pid() const { return processId; }

    // Its window once it has its title, found by process, since other tests
    // may show windows of the same title; empty when none opened.
    std::string window() const;
    // Sends a signal by name ("TERM", "USR1").
    void signal(const std::string& name) const;
    // Waits up to `seconds` for its end; one that has not ended by then is
    // killed, so no test leaves it running, and false is returned.
    bool waitForEnd(int seconds) const;
    // The exit status ("0"), empty while it runs.
    std::string status() const;

private:
    std::string processId;
};

// What a window manager sends when the user closes the window.
void sendDeleteWindow(const std::string& window);
