/*
 * Starts Xvfb in the background through the shell, learns its display number from the file Xvfb
 * writes to descriptor 3, and points DISPLAY at it. The destructor kills the server by its PID and
 * restores the earlier DISPLAY.
 */
#include "support/PrivateXServer.h"

#include "support/TestFiles.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>

PrivateXServer::PrivateXServer()
{
    if (const char* current = std::getenv("DISPLAY"))
        previousDisplay = current;
    std::string displayFile = "/tmp/vexa-xvfb-" + std::to_string(getpid());
    runCommand("Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>'" + displayFile +
                   "' >/dev/null 2>&1 & echo $!",
               &serverPid);
    // The shell's echo ends the PID with a newline, which is stripped here.
    serverPid.erase(serverPid.find_last_not_of("\n") + 1);
    // Until it is ready: a few tenths of a second, far longer on a loaded machine.
    for (int i = 0; i < 600; ++i) {
        std::string number = readWholeFile(displayFile);
        // The number counts as complete only once its newline has arrived. After 600 waits of 50
        // ms (30 seconds), the loop gives up, leaving display empty and DISPLAY unchanged.
        if (!number.empty() && number.back() == '\n') {
            number.pop_back();
            display = ":" + number;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The file is removed whether or not a number was read.
    unlink(displayFile.c_str());
    if (started())
        setenv("DISPLAY", display.c_str(), 1);
}

PrivateXServer::~PrivateXServer()
{
    if (!serverPid.empty())
        runCommand("kill " + serverPid + " 2>/dev/null");
    if (previousDisplay.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", previousDisplay.c_str(), 1);
}
