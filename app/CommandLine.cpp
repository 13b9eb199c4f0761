#include "app/CommandLine.h"

#include "core/Assert.h"
#include "platform/CaptureModes.h"

#include <cstring>
#include <string>

static bool startsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

static std::string modeTokens()
{
    std::string tokens;
    for (const CaptureMode& mode : captureModes)
        tokens += std::string(" ") + mode.token;
    return tokens;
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
                RT_ASSERT(false, "Unknown capture mode. " << argument << " names none of:" << modeTokens());
            commandLine.mode = chosen;
        } else if (std::strcmp(argument, "-disable-audio") == 0) {
            commandLine.audioDisabled = true;
        } else {
            RT_ASSERT(false, "Unknown argument: " << argument);
        }
    }
    return commandLine;
}
