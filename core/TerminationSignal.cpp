#include "core/TerminationSignal.h"

#include <csignal>

static volatile std::sig_atomic_t requested = 0;

static void onTerminationSignal(int)
{
    requested = 1;
}

void installTerminationHandlers()
{
    std::signal(SIGTERM, onTerminationSignal);
    std::signal(SIGINT, onTerminationSignal);
    std::signal(SIGHUP, onTerminationSignal);
}

bool terminationRequested()
{
    return requested != 0;
}
