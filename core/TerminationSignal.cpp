#include "core/TerminationSignal.h"

#include "core/EndRequest.h"

#include <csignal>
#include <unistd.h>

static volatile std::sig_atomic_t signalsSeen = 0;

// Only async-signal-safe calls here.
static void onTerminationSignal(int)
{
    if (signalsSeen) {
        static const char text[] = "Second termination signal: ending at once.\n";
        ssize_t ignored = write(STDERR_FILENO, text, sizeof text - 1);
        (void)ignored;
        _exit(1);
    }
    signalsSeen = 1;
    requestEnd(0);
}

void installTerminationHandlers()
{
    std::signal(SIGTERM, onTerminationSignal);
    std::signal(SIGINT, onTerminationSignal);
    std::signal(SIGHUP, onTerminationSignal);
}
