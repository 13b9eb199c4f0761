// Screenshots and the anti-aliasing comparison captures: the pixels are read
// here on the main thread, the files written by background tasks.

#include "core/FileLocations.h"
#include "core/FormatString.h"
#include "gl/GLRenderTexture.h"
#include "gl/SaveTasks.h"
#include "present/GLPresenter.h"
#include "present/MessageOverlay.h"
#include "quality/AAManager.h"

#include <ctime>
#include <filesystem>
#include <string>

// Local time of the latest capture. Main thread only.
static char timeStamp[32];

static void takeTimeStamp()
{
    std::time_t now = std::time(nullptr);
    std::tm local;
    localtime_r(&now, &local);
    std::strftime(timeStamp, sizeof(timeStamp), "%Y-%m-%d_%H-%M-%S", &local);
}

void GLPresenter::captureScreenshot()
{
    // Before the first frame A holds nothing worth a file.
    if (!framePresented) {
        messageOverlay.addMessage("Screenshot not taken: no picture yet");
        return;
    }
    // Each pending file holds a frame's pixels: quick presses are refused
    // rather than piling them up.
    if (freeSaveSlots() < 1) {
        messageOverlay.addMessage("Screenshot not taken: earlier ones are still being written");
        return;
    }
    takeTimeStamp();
    // Without the folder the file would be lost. When it cannot be made (a
    // file of that name), the write fails and is reported like any other.
    const std::string& directory = fileLocations().screenshotDirectory;
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    // Two screenshots in one second: the second gets a number, not the first's file.
    // The folder may come from the environment: it is joined, never formatted.
    std::string fileName = unusedFileName(pathIn(directory, formatString("%s.png", timeStamp)));
    if (!frames->finishedFrame().saveToFile(fileName.c_str())) {
        messageOverlay.addMessage("Screenshot not taken: earlier ones are still being written");
        return;
    }
    messageOverlay.addMessage(formatString("Captured screenshot to %s", fileName.c_str()));
}

bool GLPresenter::testAA()
{
    static const char* const patterns[5] = {
        "%s__noaa.png", "%s__fxaa.png", "%s__pxaa.png", "%s__tpxaa.png", "%s__smaa.png",
    };
    if (!framePresented) {
        messageOverlay.addMessage("AA comparison not captured: no picture yet");
        return false;
    }
    if (freeSaveSlots() < 5) {
        messageOverlay.addMessage("AA comparison not captured: earlier files are still being written");
        return false;
    }
    takeTimeStamp();
    GLRenderTexture& source = frames->finishedFrame();
    const std::string& directory = fileLocations().comparisonDirectory;
    if (!directory.empty()) {
        std::error_code error;
        std::filesystem::create_directories(directory, error);
    }
    GLRenderTexture comparison(frames->width(), frames->height(), GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    int savedMode = frames->aaManager()->mode;
    for (int mode = AAManager::NONE; mode < AAManager::MODE_COUNT; ++mode) {
        frames->aaManager()->mode = mode;
        frames->aaManager()->apply(source, comparison);
        // A second run in the same second numbers its files like screenshots.
        std::string fileName = unusedFileName(pathIn(directory, formatString(patterns[mode], timeStamp)));
        comparison.saveToFile(fileName.c_str());
    }
    frames->aaManager()->mode = savedMode;
    return true;
}

void GLPresenter::reportFailedScreenshots()
{
    for (const std::string& fileName : takeFailedSaves())
        messageOverlay.addMessage(formatString("Could not write %s", fileName.c_str()));
}
