#include "core/TerminationSignal.h"

#include "core/EndRequest.h"

#include <csignal>
#include <ctime>
#include <unistd.h>

// Signals within this time of the first are the same request delivered
// twice: `timeout` and process managers signal the program and then its
// whole group, so one request arrives as two signals microseconds apart.
static const long long REPEAT_NANOSECONDS = 1000000000LL;

static volatile std::sig_atomic_t signalsSeen = 0;
static long long firstSignalNanoseconds = 0;  // written once, before signalsSeen is set

static long long monotonicNanoseconds()
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

// Only async-signal-safe calls here.
static void onTerminationSignal(int)
{
    if (signalsSeen) {
        if (monotonicNanoseconds() - firstSignalNanoseconds < REPEAT_NANOSECONDS)
            return;
        static const char text[] = "Second termination signal: ending at once.\n";
        ssize_t ignored = write(STDERR_FILENO, text, sizeof text - 1);
        (void)ignored;
        _exit(1);
    }
    firstSignalNanoseconds = monotonicNanoseconds();
    signalsSeen = 1;
    requestEnd(0);
}

void installTerminationHandlers()
{
    std::signal(SIGTERM, onTerminationSignal);
    std::signal(SIGINT, onTerminationSignal);
    std::signal(SIGHUP, onTerminationSignal);
}
