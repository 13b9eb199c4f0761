/*
 * Redirects file descriptor 1 into a file and back. The constructor flushes C stdio and swaps the
 * file in with dup2, keeping a copy of the old descriptor. restore swaps the old one back once,
 * and text reads the file by its path.
 */
#include "support/CaptureStdout.h"

#include "support/TestFiles.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

std::string captureStdout(const std::function<void()>& action)
{
    CapturedStdout output;
    action();
    // Restored before reading, so output after the action, and any test failure, goes back to the
    // real standard output.
    output.restore();
    return output.text();
}

CapturedStdout::CapturedStdout(const std::string& path) : path(path), temporary(path.empty())
{
    int file;
    if (temporary) {
        char pattern[] = "/tmp/vexa-stdout-XXXXXX";
        file = mkstemp(pattern);
        this->path = pattern;
    } else {
        file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    // Flushing first sends anything already buffered to the old destination, not into the file.
    std::fflush(stdout);
    savedStdout = dup(1);
    dup2(file, 1);
    // Descriptor 1 now holds the file open, so the descriptor from open or mkstemp is no longer
    // needed.
    close(file);
}

CapturedStdout::~CapturedStdout()
{
    restore();
    if (temporary)
        std::remove(path.c_str());
}

std::string CapturedStdout::text()
{
    std::fflush(stdout);
    return readWholeFile(path);
}

void CapturedStdout::restore()
{
    // savedStdout is −1 once restored, so later calls, the destructor's included, do nothing.
    if (savedStdout < 0)
        return;
    std::fflush(stdout);
    dup2(savedStdout, 1);
    close(savedStdout);
    savedStdout = -1;
}
