#pragma once

#include "gl/GLRenderTexture.h"
#include "input/PresenterKeys.h"
#include "present/FrameStats.h"
#include "present/GLPresenter.h"
#include "present/MessageOverlay.h"
#include "support/CaptureStdout.h"
#include "support/GLTestContext.h"
#include "support/TestFiles.h"

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

// A presenter without a card in a fresh working directory that holds the
// program's shaders and font, as the program's own folder does.
class PresenterFixture {
public:
    PresenterFixture(int width, int height, bool withFont = true, const std::string& startupFile = "",
                     const std::string& keysFile = "")
    {
        std::string dist = distDirectory();
        if (!startupFile.empty())
            writeWholeFile("startup.ini", startupFile);
        if (!keysFile.empty())
            writeWholeFile("keys.ini", keysFile);
        runCommand("ln -s '" + dist + "/shaders' shaders && ln -s '" + dist + "/textures' textures");
        if (withFont)
            runCommand("ln -s '" + dist + "/font.ttf' font.ttf");
        presenterObject.reset(new GLPresenter(nullptr, width, height, 60, messageOverlay, frameStats,
                                              PresenterKeys::factory(nullptr)));
    }

    GLPresenter& presenter() { return *presenterObject; }
    const std::string& directory() const { return workingDirectory.path(); }

    // Delivers one frame, runs one loop step and reads the finished frame back
    // (bottom row first).
    std::vector<unsigned char> convert(const std::vector<unsigned char>& frame)
    {
        presenterObject->frameArrived(frame.data());
        presenterObject->step();
        GLRenderTexture& a = presenterObject->framePath().finishedFrame();
        return readTextureRGBA(a.texture(), a.width(), a.height());
    }

private:
    ScopedWorkingDirectory workingDirectory;
    MessageOverlay messageOverlay;  // this presenter's alone: a test reads only what it said
    FrameStats frameStats{ "" };    // the live figures, as the program keeps them always
    std::unique_ptr<GLPresenter> presenterObject;
};

