/*
 * Turns the program's arguments into a CommandLine and produces the help and version texts.
 * runVexa asks findInformationRequest first, so -help, -version and -list-inputs are answered
 * before parseCommandLine runs. parseCommandLine then reads each argument in turn, with
 * readInputArgument taking the -input and -audio-input families, and checks their combinations
 * only once all have been read. An argument it does not know, or a malformed one, fails a runtime
 * assertion rather than being skipped.
 */
#include "app/CommandLine.h"

#include "core/Assert.h"
#include "core/FileLocations.h"
#include "core/Version.h"
#include "platform/CaptureModes.h"

#include <cstring>
#include <string>

// Compares only as many characters as the prefix has, so an empty prefix matches any text.
static bool startsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Each token comes after a space, so the list reads well after the colon of the unknown-mode
// message.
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
    // The three prefixes cannot overlap because the character after prefix is '=' or '-'. So
    // -input-format=x is not taken as an -input URL, and -audio-input=x never starts with -input
    // at all.
    std::string urlPrefix = prefix + "=", formatPrefix = prefix + "-format=", optionPrefix = prefix + "-option=";
    if (startsWith(argument, urlPrefix.c_str())) {
        // A repeated -input= replaces the earlier URL; options, below, accumulate instead.
        input->url = argument + urlPrefix.size();
        RT_ASSERT(!input->url.empty(), "Empty URL: " << argument);
    } else if (startsWith(argument, formatPrefix.c_str())) {
        input->format = argument + formatPrefix.size();
        RT_ASSERT(!input->format.empty(), "Empty format name: " << argument);
    } else if (startsWith(argument, optionPrefix.c_str())) {
        // The option is kept whole, e.g. video_size=1920x1080 from
        // -input-option=video_size=1920x1080; an empty key such as =x is refused.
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

static bool isHelpArgument(const char* argument)
{
    return std::strcmp(argument, "-help") == 0 || std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
}

static bool isVersionArgument(const char* argument)
{
    return std::strcmp(argument, "-version") == 0 || std::strcmp(argument, "--version") == 0;
}

static bool isListInputsArgument(const char* argument)
{
    return std::strcmp(argument, "-list-inputs") == 0;
}

CommandLine parseCommandLine(int argc, const char* const* argv)
{
    // Starts from the default mode with audio on and modeGiven false, so runVexa can tell a chosen
    // mode from the default.
    CommandLine commandLine = { &defaultCaptureMode(), false, false, {}, {} };
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (readInputArgument(argument, "-input", &commandLine.input) ||
            readInputArgument(argument, "-audio-input", &commandLine.audioInput)) {
            continue;
        } else if (startsWith(argument, "-mode=")) {
            const CaptureMode* chosen = nullptr;
            for (const CaptureMode& mode : captureModes) {
                // A mode is chosen when its token appears anywhere in the argument, so the
                // earliest mode in captureModes whose token the argument holds wins. A later
                // -mode= argument overrides an earlier one.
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
        } else if (isHelpArgument(argument) || isVersionArgument(argument) || isListInputsArgument(argument)) {
            // Answered by findInformationRequest before a run starts.
        } else {
            // Unrecognised arguments stop the run instead of being ignored.
            RT_ASSERT(false, "Unknown argument: " << argument << "; see vexa --help");
        }
    }
    // Combinations are checked after the loop because the arguments may come in any order, e.g.
    // -input-format=v4l2 before -input=URL.
    checkInputArguments(commandLine);
    return commandLine;
}

InformationRequest findInformationRequest(int argc, const char* const* argv)
{
    // Every argument is tested against all three kinds in turn, so the first information argument
    // decides: vexa -version -help prints the version.
    for (int i = 1; i < argc; ++i) {
        if (isHelpArgument(argv[i]))
            return InformationRequest::help;
        if (isVersionArgument(argv[i]))
            return InformationRequest::version;
        if (isListInputsArgument(argv[i]))
            return InformationRequest::listInputs;
    }
    return InformationRequest::none;
}

std::string helpText(const FileLocations& locations)
{
    std::string tokens;
    for (const CaptureMode& mode : captureModes) {
        // No separator goes before the first token, and ", " goes before most others. Before the
        // sixth token the separator is a comma, a line break and 23 spaces that line it up with
        // the description column.
        tokens += tokens.empty() ? "" : (&mode == &captureModes[5] ? ",\n                       " : ", ");
        tokens += mode.token;
    }
    std::string files = describeFileLocations(locations);
    // Indents the file list by two spaces: each pass inserts at a line's start and then moves past
    // the next newline.
    for (size_t at = 0; at < files.size(); at = files.find('\n', at) + 1)
        files.insert(at, "  ");
    std::string text;
    text += "Usage: vexa [-mode=TOKEN] [-disable-audio]\n";
    text += "            [-input=URL [-input-format=NAME] [-input-option=KEY=VALUE]...]\n";
    text += "            [-audio-input=URL [-audio-input-format=NAME] [-audio-input-option=KEY=VALUE]...]\n";
    text += "       vexa -help | -version | -list-inputs\n";
    text += "\n";
    text += "Shows the picture of a capture card in a window and plays its sound, with as\n";
    text += "little delay as possible. Without -input, a software card shows a test pattern.\n";
    text += "\n";
    text += "Arguments:\n";
    text += "  -mode=TOKEN          capture mode: the first of these that the argument holds:\n";
    text += "                       " + tokens + "\n";
    // The default is named from defaultCaptureMode, the same mode parseCommandLine starts from.
    text += "                       (default " + std::string(defaultCaptureMode().token) + "; a later -mode= wins)\n";
    text += "  -disable-audio       do not enable the card's audio input\n";
    text += "  -input=URL           show a real source through FFmpeg instead of the software\n";
    text += "                       card: a device (/dev/video0), a file, a network URL\n";
    text += "                       (udp://127.0.0.1:5000), a FIFO, or - for standard input\n";
    text += "  -input-format=NAME   the source's FFmpeg input format (v4l2, mpegts, lavfi, ...);\n";
    text += "                       probed when absent\n";
    text += "  -input-option=KEY=VALUE\n";
    text += "                       an option of that format (video_size=1920x1080,\n";
    text += "                       input_format=mjpeg, framerate=60); repeatable\n";
    text += "  -audio-input=URL     the sound from a separate device (ALSA hw:1,0, a PulseAudio\n";
    text += "                       source); without it the source's own sound\n";
    text += "  -audio-input-format=NAME, -audio-input-option=KEY=VALUE\n";
    text += "                       the same for the sound device (alsa, pulse)\n";
    text += "  -list-inputs         list the capture devices and sound sources FFmpeg sees, as\n";
    text += "                       the arguments that open them\n";
    text += "  -help, --help, -h    show this text\n";
    text += "  -version, --version  show the version\n";
    text += "\n";
    text += "Files in use:\n";
    text += files;
    text += "\n";
    text += "Keys are bound to actions in the key bindings file (one \"action = KEY\" a line);\n";
    text += "the start-up commands file lists actions run once at start. Escape ends Vexa.\n";
    text += "More in vexa(1).\n";
    return text;
}

std::string versionText()
{
    std::string text = std::string("Vexa ") + vexaVersion;
    // An empty commit string leaves the text as "Vexa <version>" followed by a newline.
    if (vexaCommit[0] != '\0')
        text += std::string(" (git ") + vexaCommit + ")";
    return text + "\n";
}
