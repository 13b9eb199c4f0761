#pragma once

struct CaptureMode;

struct CommandLine {
    const CaptureMode* mode;
    bool audioDisabled;
};

// Reads the arguments after the program name; a bad one fails a runtime assertion.
CommandLine parseCommandLine(int argc, const char* const* argv);
