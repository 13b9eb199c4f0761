// The entry routine: the whole life of the process.
#include "app/CommandLine.h"
#include "app/PowerGuard.h"
#include "audio/AudioRenderer.h"
#include "capture/DeckLinkCapture.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/ProcessExit.h"
#include "core/TerminationSignal.h"
#include "platform/CaptureModes.h"
#include "present/FrameStats.h"
#include "present/GLPresenter.h"
#include "present/MessageOverlay.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <sys/resource.h>

// Linux lets only privileged users raise their priority; an unprivileged run
// goes on at normal priority.
static void raiseProcessPriority()
{
    if (setpriority(PRIO_PROCESS, 0, -10) != 0)
        writeWarning("Could not set high process priority.");
}

static int runVexa(int argc, char** argv)
{
    openLogFile();
    installTerminationHandlers();
    raiseProcessPriority();

    PowerGuard powerGuard;
    addExitHook([&powerGuard] { powerGuard.restore(); });

    CommandLine commandLine = parseCommandLine(argc, argv);
    // Before the card's thread exists, which reads it from then on.
    startFrameStatsFromEnvironment();

    std::unique_ptr<DeckLinkCapture> capture(new DeckLinkCapture(commandLine.mode->displayMode, commandLine.audioDisabled, frameStats));
    std::unique_ptr<AudioRenderer> audioRenderer(new AudioRenderer(*capture, MessageOverlay::add));
    if (frameStats)
        frameStats->attachSound(&audioRenderer->statistics());
    std::unique_ptr<GLPresenter> presenter(new GLPresenter(capture.get(), commandLine.mode->width,
                                                           commandLine.mode->height, commandLine.mode->rate));
    capture->start();
    while (presenter->step()) {
    }

    // The presenter's shutdown has stopped the capture by now; stopping again
    // is harmless and makes sure no packet reaches the renderer as it goes.
    capture->stop();
    if (frameStats)
        frameStats->detachSound();
    audioRenderer.reset();
    logWide(L"Final Shutdown.\n");
    capture.reset();
    return 0;
}

int main(int argc, char** argv)
{
    try {
        return runVexa(argc, argv);
    } catch (const RTAssertException&) {
        // The report is written; the power guard has restored on the way out.
        std::fflush(stdout);
        return 1;
    } catch (const std::runtime_error& error) {
        // The capture's initialisation error; its assertion report is written.
        std::fprintf(stderr, "%s\n", error.what());
        std::fflush(stdout);
        return 1;
    }
}
