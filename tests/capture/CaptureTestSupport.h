// Helpers shared by the capture tests: standard output captured into a file,
// environment variables set for one test, listeners that count.
#pragma once

#include "capture/AudioListener.h"
#include "capture/FrameListener.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

// Sends standard output (where the capture's lines go) to a file until text()
// or restore() is called. Test failures are written to standard output too, so
// restore it before checking anything else.
class CapturedOutput {
public:
    CapturedOutput()
    {
        char pattern[] = "/tmp/vexa-stdout-XXXXXX";
        int fd = mkstemp(pattern);
        path = pattern;
        std::fflush(stdout);
        savedStdout = dup(1);
        dup2(fd, 1);
        close(fd);
    }
    ~CapturedOutput()
    {
        restore();
        std::remove(path.c_str());
    }
    // Everything written so far; standard output goes back where it was.
    std::string text()
    {
        restore();
        std::ifstream in(path, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }

    // Standard output goes back where it was, so that test failures are seen.
    void restore()
    {
        if (savedStdout < 0)
            return;
        std::fflush(stdout);
        dup2(savedStdout, 1);
        close(savedStdout);
        savedStdout = -1;
    }

private:
    int savedStdout;
    std::string path;
};

// Sets (or, with null, unsets) an environment variable and restores it at the end.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name(name)
    {
        const char* old = std::getenv(name);
        hadValue = old != nullptr;
        oldValue = old ? old : "";
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (hadValue)
            setenv(name.c_str(), oldValue.c_str(), 1);
        else
            unsetenv(name.c_str());
    }

private:
    std::string name;
    bool hadValue;
    std::string oldValue;
};

struct CountingFrameListener : FrameListener {
    std::atomic<int> frames{ 0 };
    std::atomic<const void*> lastBytes{ nullptr };
    void frameArrived(const void* frameBytes) override
    {
        lastBytes = frameBytes;
        ++frames;
    }
};

struct CountingAudioListener : AudioListener {
    std::atomic<int> packets{ 0 };
    std::atomic<long> sampleFrames{ 0 };
    void audioArrived(int sampleFrameCount, short*) override
    {
        ++packets;
        sampleFrames += sampleFrameCount;
    }
};
