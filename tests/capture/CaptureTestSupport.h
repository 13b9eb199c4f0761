// Helpers shared by the capture tests: environment variables set for one
// test, listeners that count.
#pragma once

#include "capture/AudioListener.h"
#include "capture/FrameListener.h"
#include "support/CaptureStdout.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>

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

// The software card as an unconfigured machine sees it, in a working
// directory of the test's own; each test adds what it sets.
class UnconfiguredCardTest : public testing::Test {
protected:
    ScopedWorkingDirectory workingDirectory;
    ScopedEnvironment card{ "VEXA_CARD", nullptr };
    ScopedEnvironment video{ "VEXA_CARD_VIDEO", nullptr };
    ScopedEnvironment audio{ "VEXA_CARD_AUDIO", nullptr };
    ScopedEnvironment modes{ "VEXA_CARD_MODES", nullptr };
};
