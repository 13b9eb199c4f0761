// The entry routine: the whole life of the process.
#include "capture/CaptureModes.h"
#include "core/Assert.h"
#include "core/CommandLine.h"
#include "core/Log.h"
#include "core/PowerGuard.h"
#include "core/ProcessExit.h"

#include <cstdio>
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
    raiseProcessPriority();

    PowerGuard powerGuard;
    addExitHook([&powerGuard] { powerGuard.restore(); });

    CommandLine commandLine = parseCommandLine(argc, argv);
    (void)commandLine;

    // The capture, the audio renderer and the presenter are created here in
    // that order, the capture streams started, and the presenter's loop step
    // run until it returns false.

    logWide(L"Final Shutdown.\n");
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
    }
}
