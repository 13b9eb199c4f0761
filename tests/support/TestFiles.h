#pragma once

#include <string>

// A fresh directory under /tmp that becomes the working directory for the
// lifetime of the object, so files the code writes beside itself (error.log,
// vexa.log, captures/) do not meet those of other tests.
class ScopedWorkingDirectory {
public:
    ScopedWorkingDirectory();
    ~ScopedWorkingDirectory();
    const std::string& path() const { return directory; }

private:
    std::string directory;
    std::string previous;
};

std::string readWholeFile(const std::string& path);
void writeWholeFile(const std::string& path, const std::string& content);
bool fileExists(const std::string& path);

// How often `piece` stands in `text`, not overlapping.
int countOccurrences(const std::string& text, const std::string& piece);

// Runs a shell command, returns its exit status (or -1), and its output in *output when given.
int runCommand(const std::string& command, std::string* output = nullptr);

// Where the assembled program and its files are (build/dist).
std::string distDirectory();

// The program's shaders, tables and font linked into the working directory,
// as the folder beside the program holds them.
void linkProgramData();
