/*
 * Starts the program through a background shell that writes its process number to `pid` and, once
 * it ends, its exit status to `status`; the status goes to status.part first and is then renamed,
 * so a reader never sees a half-written file. The other methods poll those files in the current
 * directory or act on the recorded number, so they depend on the constructor having run there.
 * sendDeleteWindow reaches the X display directly.
 */
#include "support/VexaProcess.h"

#include "support/TestFiles.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <X11/Xlib.h>

static void sleepMilliseconds(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

static std::string firstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

VexaProcess::VexaProcess(const std::string& commandLine, const std::string& outputFile)
{
    // A run before this one in the same directory left its files.
    runCommand("rm -f pid status");
    runCommand("(" + commandLine + " & echo $! > pid; wait $!; echo $? > status.part; mv status.part status) >'" +
               outputFile + "' 2>&1 &");
    // Polls every 50 ms up to 100 times, about five seconds, before leaving the number empty.
    for (int i = 0; i < 100 && readWholeFile("pid").empty(); ++i)
        sleepMilliseconds(50);
    processId = firstLine(readWholeFile("pid"));
}

std::string VexaProcess::window() const
{
    if (processId.empty())
        return "";
    std::string found;
    // --all: xdotool's default is any one of the conditions, which finds
    // other tests' Vexa windows on a shared display.
    runCommand("xdotool search --sync --all --pid " + processId + " --name '^Vexa' 2>/dev/null | head -n1", &found);
    return firstLine(found);
}

void VexaProcess::signal(const std::string& name) const
{
    if (!processId.empty())
        runCommand("kill -" + name + " " + processId);
}

bool VexaProcess::waitForEnd(int seconds) const
{
    // Ten checks a second, so waitForEnd(3) makes up to 30 polls of 100 ms.
    for (int i = 0; i < seconds * 10 && !fileExists("status"); ++i)
        sleepMilliseconds(100);
    if (fileExists("status"))
        return true;
    signal("KILL");
    return false;
}

std::string VexaProcess::status() const
{
    return firstLine(readWholeFile("status"));
}

void sendDeleteWindow(const std::string& window)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    XEvent event = {};
    event.xclient.type = ClientMessage;
    // Parses the decimal number that window() returns; text with no digits gives window 0.
    event.xclient.window = std::strtoul(window.c_str(), nullptr, 10);
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
}
