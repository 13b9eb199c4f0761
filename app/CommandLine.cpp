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

// Reads -PREFIX=URL, -PREFIX-format=NAME and -PREFIX-option=KEY=VALUE; false
// when the argument is none of them.
static bool readInputArgument(const char* argument, const std::string& prefix, InputArguments* input)
{
    std::string urlPrefix = prefix + "=", formatPrefix = prefix + "-format=", optionPrefix = prefix + "-option=";
    if (startsWith(argument, urlPrefix.c_str())) {
        input->url = argument + urlPrefix.size();
        RT_ASSERT(!input->url.empty(), "Empty URL: " << argument);
    } else if (startsWith(argument, formatPrefix.c_str())) {
        input->format = argument + formatPrefix.size();
        RT_ASSERT(!input->format.empty(), "Empty format name: " << argument);
    } else if (startsWith(argument, optionPrefix.c_str())) {
        std::string option = argument + optionPrefix.size();
        size_t equals = option.find('=');
        RT_ASSERT(equals != std::string::npos && equals > 0, "Option is not KEY=VALUE: " << argument);
        input->options.push_back(option);
    } else {
        return false;
    }
    return true;
}

// Arguments that would have no effect are refused rather than ignored.
static void checkInputArguments(const CommandLine& commandLine)
{
    const InputArguments& input = commandLine.input;
    const InputArguments& audioInput = commandLine.audioInput;
    RT_ASSERT(!input.url.empty() || (input.format.empty() && input.options.empty()),
              "-input-format and -input-option need -input=URL.");
    RT_ASSERT(!audioInput.url.empty() || (audioInput.format.empty() && audioInput.options.empty()),
              "-audio-input-format and -audio-input-option need -audio-input=URL.");
    RT_ASSERT(audioInput.url.empty() || !input.url.empty(),
              "-audio-input needs -input=URL: the software card has its own sound.");
    RT_ASSERT(audioInput.url.empty() || !commandLine.audioDisabled, "-audio-input is not used with -disable-audio.");
}

CommandLine parseCommandLine(int argc, const char* const* argv)
{
    CommandLine commandLine = { &defaultCaptureMode(), false, false, {}, {} };
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (readInputArgument(argument, "-input", &commandLine.input) ||
            readInputArgument(argument, "-audio-input", &commandLine.audioInput)) {
            continue;
        } else if (startsWith(argument, "-mode=")) {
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
            commandLine.modeGiven = true;
        } else if (std::strcmp(argument, "-disable-audio") == 0) {
            commandLine.audioDisabled = true;
        } else {
            RT_ASSERT(false, "Unknown argument: " << argument);
        }
    }
    checkInputArguments(commandLine);
    return commandLine;
}
