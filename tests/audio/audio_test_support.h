#pragma once

// Shared by the renderer tests: a renderer on SDL's disk driver with playback
// held (queued amounts stay exactly what was pushed) and its drift correction
// off, standard output caught in a file, and packets of stereo frames.

#include "audio/AudioRenderer.h"
#include "support/TestMessages.h"
#include "capture/DeckLinkCapture.h"
#include "platform/bass/BassControl.h"
#include "present/MessageOverlay.h"
#include "support/CaptureStdout.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <vector>

// Replaces each "---------- <local time>" head of an audio buffer report with
// "---------- TIME" after checking the time's shape.
inline std::string withoutTimestamps(const std::string& log)
{
    static const std::regex head("---------- \\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\n");
    return std::regex_replace(log, head, "---------- TIME\n");
}

inline std::vector<short> stereoPacket(int frameCount, short left, short right)
{
    std::vector<short> samples;
    for (int i = 0; i < frameCount; ++i) {
        samples.push_back(left);
        samples.push_back(right);
    }
    return samples;
}

inline unsigned queuedBytes(HSTREAM stream)
{
    return BASS_ChannelGetData(stream, NULL, BASS_DATA_AVAILABLE);
}

inline void queueZeroBytes(HSTREAM stream, unsigned byteCount)
{
    std::vector<unsigned char> zeros(byteCount);
    ASSERT_NE(-1, BASS_StreamPutData(stream, zeros.data(), byteCount));
}

// All queued frames of a stream as 5.1 rows of 16-bit values.
inline std::vector<std::vector<int>> takeAllFrames(HSTREAM stream)
{
    std::vector<std::vector<int>> rows;
    float frames[6 * 256];
    int taken;
    while ((taken = bassTakeFrames(stream, frames, 256)) > 0) {
        for (int f = 0; f < taken; ++f) {
            std::vector<int> row;
            for (int c = 0; c < 6; ++c)
                row.push_back((int)(frames[f * 6 + c] * 32768.0f));
            rows.push_back(row);
        }
    }
    return rows;
}

// A software card (not started) and the renderer registered with it, on the
// disk driver, playback held, in a fresh working directory.
class RendererTest : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", "output.raw", 1);
        bassHoldPlayback(true);
        bassRefusePushes(BASS_OK);
        capture.reset(new DeckLinkCapture(bmdModeHD720p5994, false));
        messagesBefore = testMessages().messages().size();
        renderer.reset(new AudioRenderer(*capture, testMessages().showMessage()));
        // The buffer rules' exact amounts: every packet pushed as it came.
        // The drift correction has tests of its own.
        renderer->setDriftCorrection(false);
    }
    void TearDown() override
    {
        renderer.reset();
        capture.reset();
        bassHoldPlayback(false);
        bassRefusePushes(BASS_OK);
    }

    // Messages shown since the renderer was constructed, its own first.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> texts;
        const auto& all = testMessages().messages();
        for (size_t i = messagesBefore; i < all.size(); ++i)
            texts.push_back(all[i].text);
        return texts;
    }
    std::string lastMessage() const { return testMessages().messages().back().text; }

    ScopedWorkingDirectory directory;
    std::unique_ptr<DeckLinkCapture> capture;
    std::unique_ptr<AudioRenderer> renderer;
    size_t messagesBefore = 0;
};
