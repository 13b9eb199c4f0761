#pragma once

#include <string>
#include <vector>

struct CaptureMode;

// A source named on the command line: -input=URL, -input-format=NAME and
// -input-option=KEY=VALUE (or the same with -audio- in front).
struct InputArguments {
    std::string url;  // empty: not given
    std::string format;
    std::vector<std::string> options;  // "KEY=VALUE"
};

struct CommandLine {
    const CaptureMode* mode;
    bool audioDisabled;
    bool modeGiven;
    InputArguments input;
    InputArguments audioInput;
};

// Reads the arguments after the program name; a bad one fails a runtime assertion.
CommandLine parseCommandLine(int argc, const char* const* argv);
