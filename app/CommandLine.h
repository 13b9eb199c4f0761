#pragma once

#include <string>
#include <vector>

struct CaptureMode;
struct FileLocations;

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

// Arguments that ask for information instead of a run; answered before the
// log is opened, on standard output, and the program ends with status 0.
enum class InformationRequest { none, help, version, listInputs };

// The first -help, --help, -h, -version, --version or -list-inputs among the arguments,
// wherever it stands: "vexa -mode=xx --help" shows the help.
InformationRequest findInformationRequest(int argc, const char* const* argv);

// The arguments, the keys file in use and where logs and screenshots go.
std::string helpText(const FileLocations& locations);
// "Vexa <version>", with the git commit when the build knew it.
std::string versionText();
