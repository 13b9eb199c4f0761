#include "app/CommandLine.h"

#include "core/Assert.h"
#include "platform/CaptureModes.h"

#include <cstring>

static bool startsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

CommandLine parseCommandLine(int argc, const char* const* argv)
{
    CommandLine commandLine = { &defaultCaptureMode(), false };
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (startsWith(argument, "-mode=")) {
            const CaptureMode* chosen = nullptr;
            for (const CaptureMode& mode : captureModes) {
                if (std::strstr(argument, mode.token)) {
                    chosen = &mode;
                    break;
                }
            }
            if (!chosen)
                RT_ASSERT(false, "Unknown capture mode.");
            commandLine.mode = chosen;
        } else if (startsWith(argument, "-disable-audio")) {
            commandLine.audioDisabled = true;
        } else {
            RT_ASSERT(false, "Unknown argument: " << argument);
        }
    }
    return commandLine;
}
