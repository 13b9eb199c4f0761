/*
 * File, directory and shell helpers for tests: a scoped temporary working directory, whole-file
 * reads and writes, and runCommand. The other helpers use runCommand for shell work such as
 * removing and linking.
 */
#include "support/TestFiles.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

ScopedWorkingDirectory::ScopedWorkingDirectory()
{
    char cwd[4096];
    // Falls back to "." when getcwd fails.
    previous = getcwd(cwd, sizeof(cwd)) ? cwd : ".";
    char pattern[] = "/tmp/vexa-test-XXXXXX";
    directory = mkdtemp(pattern);
    if (chdir(directory.c_str()) != 0)
        std::abort();
}

ScopedWorkingDirectory::~ScopedWorkingDirectory()
{
    // The directory is deleted only after leaving it; if the way back fails, it is left in place.
    if (chdir(previous.c_str()) != 0)
        return;
    runCommand("rm -rf '" + directory + "'");
}

std::string readWholeFile(const std::string& path)
{
    // A missing file reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeWholeFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
}

bool fileExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

int countOccurrences(const std::string& text, const std::string& piece)
{
    int count = 0;
    // Searching resumes after each match, so matches never overlap: "aa" occurs once in "aaa".
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
        ++count;
    return count;
}

int runCommand(const std::string& command, std::string* output)
{
    // Only the command's standard output is captured; its stderr goes wherever the command sends
    // it.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        text.append(buffer, n);
    int status = pclose(pipe);
    if (output)
        *output = text;
    // The command's exit code, or −1 when popen fails or the command did not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string distDirectory()
{
    // The environment variable overrides the directory built in at compile time.
    const char* fromEnvironment = std::getenv("VEXA_DIST_DIR");
    return fromEnvironment ? fromEnvironment : VEXA_DIST_DIR;
}

void linkProgramData()
{
    std::string dist = distDirectory();
    // Links dist's shaders, textures and font into the current directory. Because of &&, the first
    // failed link stops the rest.
    runCommand("ln -s '" + dist + "/shaders' shaders && ln -s '" + dist + "/textures' textures && ln -s '" + dist +
               "/font.ttf' font.ttf");
}
