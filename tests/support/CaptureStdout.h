#pragma once

#include <functional>
#include <string>

// What the action writes to standard output (the log, in the program) while it runs.
std::string captureStdout(const std::function<void()>& action);
