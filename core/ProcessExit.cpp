/*
 * Keeps a mutex-guarded list of exit hooks and runs them newest first, then flushes both streams
 * and ends the process without unwinding.
 */
#include "core/ProcessExit.h"

#include "core/Log.h"

#include <cstdio>
#include <mutex>
#include <unistd.h>
#include <vector>

static std::mutex hooksMutex;
static std::vector<std::function<void()>>& exitHooks()
{
    static std::vector<std::function<void()>> hooks;
    return hooks;
}

void addExitHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(hooksMutex);
    exitHooks().push_back(std::move(hook));
}

void runExitHooks()
{
    for (;;) {
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> lock(hooksMutex);
            if (exitHooks().empty())
                return;
            // Each hook is removed under the lock but called outside it, so it runs once and may
            // itself add hooks.
            hook = std::move(exitHooks().back());
            exitHooks().pop_back();
        }
        hook();
    }
}

void endProcess(int status)
{
    runExitHooks();
    flushLog();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}
