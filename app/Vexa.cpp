// The entry routine: the whole life of the process.
#include "app/CommandLine.h"
#include "app/InputList.h"
#include "app/PowerGuard.h"
#include "audio/AudioRenderer.h"
#include "capture/DeckLinkCapture.h"
#include "capture/SourceMode.h"
#include "core/Assert.h"
#include "core/EndRequest.h"
#include "core/FileLocations.h"
#include "core/Log.h"
#include "core/TerminationSignal.h"
#include "gl/SaveTasks.h"
#include "input/PresenterKeys.h"
#include "platform/CaptureModes.h"
#include "platform/media/MediaDriver.h"
#include "present/FrameStats.h"
#include "present/GLPresenter.h"
#include "present/MessageOverlay.h"
#include "present/PostedMessages.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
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

// Long enough for the sound queued at the end (under 100 ms) to play out.
static const std::chrono::milliseconds AUDIO_DRAIN_LIMIT(250);

static MediaInputSettings mediaInputSettingsOf(const InputArguments& arguments)
{
    return MediaInputSettings{ arguments.url, arguments.format, arguments.options };
}

// Opens the sources named with -input and -audio-input before anything else
// starts; one that cannot be opened ends start-up with FFmpeg's reason.
static std::unique_ptr<MediaDriver> openMediaSources(const CommandLine& commandLine, MediaNotices* notices)
{
    MediaSettings settings{ mediaInputSettingsOf(commandLine.input), mediaInputSettingsOf(commandLine.audioInput) };
    std::unique_ptr<MediaDriver> driver;
    std::string failure;
    try {
        driver.reset(new MediaDriver(settings, notices));
    } catch (const MediaOpenError& error) {
        failure = error.what();
    }
    RT_ASSERT(failure.empty(), failure);
    std::string description = driver->description();
    std::printf("%s\n", description.c_str());
    notices->showNotice(description);
    return driver;
}

static int runVexa(int argc, char** argv)
{
    FileLocations locations =
        findFileLocations(executablePath(argv[0]), [](const char* name) { return (const char*)std::getenv(name); });
    setFileLocations(locations);

    // Answered on the terminal, before the log takes standard output.
    switch (findInformationRequest(argc, argv)) {
    case InformationRequest::help:
        std::fputs(helpText(locations).c_str(), stdout);
        return 0;
    case InformationRequest::version:
        std::fputs(versionText().c_str(), stdout);
        return 0;
    case InformationRequest::listInputs:
        std::fputs(inputListText(listInputDevices()).c_str(), stdout);
        return 0;
    case InformationRequest::none:
        break;
    }

    if (!locations.logDirectory.empty()) {
        std::error_code error;
        std::filesystem::create_directories(locations.logDirectory, error);
    }
    openLogFile(locations.logFile);
    std::fputs(describeFileLocations(locations).c_str(), stdout);
    // The shaders and tables are looked up as they load; the font only at the
    // first message, so its absence is reported here, at start-up.
    dataFilePath("font.ttf");
    installTerminationHandlers();
    raiseProcessPriority();

    // Restores the screen saver and power settings when it goes, at the end
    // of this function, whichever way it is left.
    PowerGuard powerGuard;

    CommandLine commandLine = parseCommandLine(argc, argv);
    // Before the card's thread exists, which writes into them from then on;
    // they outlive the capture and the presenter. Without a summary the
    // statistics overlay still has its figures.
    std::unique_ptr<FrameStats> frameStats = frameStatsFromEnvironment();

    // A real source through FFmpeg takes the software card's place; without
    // -mode its own size and rate choose the mode.
    // The confirmations on screen; the presenter draws them, every room that
    // must say something is handed them.
    MessageOverlay messageOverlay;
    PostedMessages postedMessages;
    std::unique_ptr<MediaDriver> mediaDriver;
    const CaptureMode* mode = commandLine.mode;
    if (!commandLine.input.url.empty()) {
        mediaDriver = openMediaSources(commandLine, &postedMessages);
        MediaDriver* driver = mediaDriver.get();
        installDeckLinkDriver([driver] { return driver->createIterator(); });
        if (!commandLine.modeGiven)
            mode = &nativeModeOfFirstCard();
    }

    std::unique_ptr<DeckLinkCapture> capture(new DeckLinkCapture(mode->displayMode, commandLine.audioDisabled, frameStats.get()));
    std::unique_ptr<AudioRenderer> audioRenderer(new AudioRenderer(*capture, messageOverlay.showMessage()));
    frameStats->attachSound(&audioRenderer->statistics());
    std::unique_ptr<GLPresenter> presenter(
        new GLPresenter(capture.get(), mode->width, mode->height, mode->rate, messageOverlay, *frameStats,
                        PresenterKeys::factory(audioRenderer.get())));
    std::string source = commandLine.input.url.empty() ? capture->model() : commandLine.input.url;
    if (!commandLine.audioInput.url.empty())
        source += " with sound from " + commandLine.audioInput.url;
    presenter->statisticsOverlay().setSource(source + ", " + mode->name);
    // An exit among the start-up commands ends the run before the card starts.
    if (!endRequested())
        capture->start();
    while (presenter->step()) {
        // The card's notices; drawn again even when no frame comes, since a
        // lost source sends none.
        if (postedMessages.showPosted(messageOverlay))
            presenter->redraw();
    }

    // The one way out: every request to end arrives here, and the teardown
    // runs in this order.
    // 1. The card: the hand-over stops and the streams stop, so no frame or
    //    packet arrives from here on.
    presenter->shutdown();
    capture->stop();
    capture->audioListener = nullptr;
    // 2. The sound: what is queued plays out, then the device is closed; the
    //    statistics keep its figures.
    audioRenderer->drain(AUDIO_DRAIN_LIMIT);
    frameStats->detachSound();
    audioRenderer.reset();
    // 3. Screenshots still being written are finished.
    finishPendingSaves(PENDING_SAVE_LIMIT);
    frameStats->writeSummary();
    logWide(L"Final Shutdown.\n");
    // 4. The window and its GL context.
    presenter.reset();
    capture.reset();
    return endStatus();
}

// A live source's reader allocates every frame's packet (4 MiB at 1080p in
// UYVY) and the card's thread frees it a frame later. By default the C
// library hands such blocks back to the system as they are freed, so every
// frame paid a page fault per 4 KiB and the kernel's zeroing of the whole
// block: at 1080p the reader fell behind the source. Frames up to 64 MiB
// (4K in 4:2:2 with room) stay in the heap, and the heap keeps what it has.
static void keepFrameSizedBlocks()
{
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

int main(int argc, char** argv)
{
    keepFrameSizedBlocks();
    try {
        return runVexa(argc, argv);
    } catch (const RTAssertException&) {
        // A failed check: the report is written, and unwinding has destroyed
        // what was made, the power guard last.
        std::fflush(stdout);
        return 1;
    } catch (const std::runtime_error& error) {
        // The capture's initialisation error; its assertion report is written.
        std::fprintf(stderr, "%s\n", error.what());
        std::fflush(stdout);
        return 1;
    }
}
