#pragma once

#include <functional>
#include <string>
#include <vector>

// Where Vexa reads its data (shaders, SMAA tables, font) and the user's two
// files, and where it writes its logs and pictures.
//
// Two cases. A portable folder (build/dist, or a copy of it anywhere) holds
// the data beside the program; keys.ini, startup.ini, the logs and captures/
// are in the working directory, as they have always been, except that a
// keys.ini or startup.ini missing there is taken from beside the program. An
// installed program (bin/vexa with share/vexa/) reads the user's files from
// $XDG_CONFIG_HOME/vexa/ (installed defaults otherwise), logs into
// $XDG_STATE_HOME/vexa/ and writes pictures into $XDG_PICTURES_DIR/Vexa.
struct FileLocations {
    // Searched in order for each data file; empty: the working directory.
    std::vector<std::string> dataDirectories;
    std::string keysFile = "keys.ini";
    std::string startupFile = "startup.ini";
    std::string logFile = "vexa.log";
    std::string errorLogFile = "error.log";
    std::string logDirectory;         // made at start-up when not empty
    std::string screenshotDirectory = "captures";
    std::string comparisonDirectory;  // testAA's five files; empty: the working directory
    bool installed = false;
};

// The locations in force. Until the entry routine sets others, the working
// directory's (data and user files by their bare names). Set once at start-up,
// before any thread but the main one exists; read-only afterwards.
const FileLocations& fileLocations();
void setFileLocations(const FileLocations& locations);

// The path of a data file named relative to the data folder, e.g.
// "shaders/gamma.glsl": the first data directory that holds it. When none
// does, the report names every place looked at (RTAssertException). Without
// data directories the name itself, read from the working directory.
std::string dataFilePath(const std::string& name);
// The same, but an empty string instead of the report.
std::string findDataFile(const std::string& name);
// Every path dataFilePath looks at for a name, one a line, for messages.
std::string dataFilePlaces(const std::string& name);

// A name in a directory; an empty directory is the working directory.
std::string pathIn(const std::string& directory, const std::string& name);

// Reads one environment variable; null when unset.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The locations for a program at executablePath, from the environment
// (HOME, XDG_CONFIG_HOME, XDG_STATE_HOME, XDG_PICTURES_DIR, and
// user-dirs.dirs in the configuration folder). Relative XDG paths are
// ignored, as the XDG base directory rules ask. Looks at files; changes nothing.
FileLocations findFileLocations(const std::string& executablePath, const EnvironmentLookup& environment);

// The running program's own path (/proc/self/exe), or argv0 when that fails.
std::string executablePath(const char* argv0);

// Lines naming the files in use: data, keys, start-up commands, logs, screenshots.
std::string describeFileLocations(const FileLocations& locations);
