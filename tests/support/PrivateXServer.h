#pragma once

#include <string>

// A private Xvfb screen (1920x1080x24) for a test that runs Vexa and drives it
// with keys, the mouse or window messages: windows of tests running alongside
// can take neither its focus nor its input. DISPLAY points at it for this
// process and what it starts, until the object goes.
class PrivateXServer {
public:
    PrivateXServer();
    ~PrivateXServer();
    bool started() const { return !display.empty(); }

private:
    std::string display;
    std::string previousDisplay;
    std::string serverPid;
};
