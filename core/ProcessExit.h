#pragma once

#include <functional>

// Work that must be done on every way the process ends (restoring the screen
// saver, finishing pending files, writing statistics). Hooks run once, newest first.
void addExitHook(std::function<void()> hook);

// Runs the exit hooks that have not run yet; safe to call more than once.
void runExitHooks();

// Ends the process at once with this status after the exit hooks and a flush of
// standard output. Objects still alive are reclaimed with the process.
[[noreturn]] void endProcess(int status);
