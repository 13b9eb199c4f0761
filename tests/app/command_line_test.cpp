/*
 * Checks how the program reads its arguments: the capture mode and audio switch, the source and
 * audio-input options, and the help, version and input-list requests. It also checks the
 * capture-mode table lookups. Refused arguments must throw RTAssertException and leave their
 * message in error.log. The entry-routine tests run the built program through the shell and check
 * its exit status, its terminal output and which files it leaves in the working directory.
 */
#include "platform/CaptureModes.h"
#include "core/Assert.h"
#include "app/CommandLine.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <vector>

// One argument list and its expected outcome; a null modeName makes the loop expect a refusal and
// look for message in error.log.
struct CommandLineCase {
    std::vector<const char*> arguments;
    const char* modeName;      // nullptr: the arguments are refused
    bool audioDisabled;
    const char* message;       // the assertion message when refused
};

TEST(CommandLine, ChoosesModeAndAudioSwitchOrRefuses)
{
    // The rows pin these rules: only single-dash options are known, -disable-audio may stand
    // before or after -mode, and the last -mode wins, so 720p50 followed by 1080p30 gives 1080p30.
    const CommandLineCase cases[] = {
        { {}, "720p 59.94Hz", false, nullptr },
        { { "-mode=NTSC" }, "NTSC progressive (720x480@59.94Hz)", false, nullptr },
        { { "-mode=PAL" }, "PAL progressive (720x576@50Hz)", false, nullptr },
        { { "-mode=1080i50" }, nullptr, false, "Unknown capture mode. -mode=1080i50 names none of: " },
        { { "-mode=720p60PAL" }, "720p 60Hz", false, nullptr },
        { { "-mode=xx1080p50" }, "1080p 50Hz", false, nullptr },
        { { "-disable-audio", "-mode=1080p25" }, "1080p 25Hz", true, nullptr },
        { { "-mode=1080p25", "-disable-audio" }, "1080p 25Hz", true, nullptr },
        { { "-mode=720p50", "-mode=1080p30" }, "1080p 30Hz", false, nullptr },
        { { "-disable-audioX" }, nullptr, false, "Unknown argument: -disable-audioX; see vexa --help" },
        { { "mode=720p60" }, nullptr, false, "Unknown argument: mode=720p60; see vexa --help" },
        { { "--mode=720p60" }, nullptr, false, "Unknown argument: --mode=720p60; see vexa --help" },
        { { "--helpme" }, nullptr, false, "Unknown argument: --helpme; see vexa --help" },
        { { "-mode=xx" }, nullptr, false, "Unknown capture mode. -mode=xx names none of: " },
    };
    for (const CommandLineCase& c : cases) {
        // Each case gets its own ScopedWorkingDirectory, so the error.log read below comes from
        // this case's refusal alone.
        ScopedWorkingDirectory workingDirectory;
        std::vector<const char*> argv = { "vexa" };
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        // The first argument labels a failing expectation, so the report shows which row broke.
        std::string label = c.arguments.empty() ? "(none)" : c.arguments[0];
        if (c.modeName) {
            CommandLine result = parseCommandLine((int)argv.size(), argv.data());
            EXPECT_STREQ(c.modeName, result.mode->name) << label;
            EXPECT_EQ(c.audioDisabled, result.audioDisabled) << label;
        } else {
            EXPECT_THROW(parseCommandLine((int)argv.size(), argv.data()), RTAssertException) << label;
            std::string report = readWholeFile("error.log");
            // The message is matched as a prefix: the unknown-mode rows stop at "none of: "
            // because the list of tokens follows, which the entry-routine test below checks in
            // full.
            EXPECT_NE(std::string::npos, report.find(std::string("# Check: false\n# Message: ") + c.message)) << report;
        }
    }
}

TEST(CommandLine, DefaultIsThe720p5994Row)
{
    const CaptureMode& mode = defaultCaptureMode();
    EXPECT_EQ(1280, mode.width);
    EXPECT_EQ(720, mode.height);
    EXPECT_EQ(59, mode.rate);
    // The display-mode code is compared as the exact number the table holds.
    EXPECT_EQ(0x68703539u, mode.displayMode);
}

TEST(CaptureModes, NamesByCode)
{
    EXPECT_STREQ("720p 59.94Hz", displayModeName(0x68703539));
    EXPECT_STREQ("PAL progressive (720x576@50Hz)", displayModeName(0x70616c70));
    // An unknown code yields a fixed name rather than a null pointer.
    EXPECT_STREQ("UNKNOWN MODE", displayModeName(0x12345678));
    const CaptureMode* ntsc = findCaptureMode(0x6e747370);
    // ASSERT_NE stops the test here, so the fields below are never read through a null pointer.
    ASSERT_NE(nullptr, ntsc);
    EXPECT_EQ(720, ntsc->width);
    EXPECT_EQ(480, ntsc->height);
    EXPECT_EQ(59, ntsc->rate);
}

TEST(EntryRoutine, UnknownModeLeavesReportAndLog)
{
    ScopedWorkingDirectory workingDirectory;
    std::string errors;
    // The binary's path is quoted for the shell, and 2>&1 merges standard error into the captured
    // text, so errors can be searched below.
    int status = runCommand("'" + distDirectory() + "/vexa' -mode=xx 2>&1", &errors);
    EXPECT_NE(0, status);
    // A refused mode still leaves the log, unlike the help and version runs below, which answer
    // before any log is opened.
    EXPECT_TRUE(fileExists("vexa.log"));
    std::string report = readWholeFile("error.log");
    // The report must begin with this header, at position 0.
    EXPECT_EQ(0u, report.find("Runtime assertion failed in CommandLine.cpp on line "));
    EXPECT_NE(std::string::npos, report.find("# Check: false\n# Message: Unknown capture mode. -mode=xx names none of: 720p60 720p5994 720p50 1080p60 1080p5994 1080p50 1080p30 1080p25 PAL NTSC\n"));
    EXPECT_NE(std::string::npos, errors.find("# Message: Unknown capture mode."));
}

// The source arguments: kept as given, repeatable options in order; arguments
// that would have no effect are refused, not ignored.
TEST(CommandLine, ReadsSourceArgumentsOrRefusesUnusedOnes)
{
    {
        const char* argv[] = { "vexa", "-input=/dev/video0", "-input-format=v4l2", "-input-option=input_format=mjpeg",
                               "-input-option=video_size=1920x1080", "-audio-input=hw:1,0", "-audio-input-format=alsa",
                               "-audio-input-option=sample_rate=48000" };
        // Repeated -input-option and -audio-input-option values keep their order of appearance.
        CommandLine result = parseCommandLine(8, argv);
        EXPECT_EQ("/dev/video0", result.input.url);
        EXPECT_EQ("v4l2", result.input.format);
        EXPECT_EQ((std::vector<std::string>{ "input_format=mjpeg", "video_size=1920x1080" }), result.input.options);
        EXPECT_EQ("hw:1,0", result.audioInput.url);
        EXPECT_EQ("alsa", result.audioInput.format);
        EXPECT_EQ(std::vector<std::string>{ "sample_rate=48000" }, result.audioInput.options);
        EXPECT_FALSE(result.modeGiven);
    }
    {
        // A single dash is an accepted URL.
        const char* argv[] = { "vexa", "-input=-", "-mode=PAL" };
        CommandLine result = parseCommandLine(3, argv);
        EXPECT_EQ("-", result.input.url);
        EXPECT_TRUE(result.modeGiven);
    }
    struct Refused {
        std::vector<const char*> arguments;
        const char* message;
    };
    const Refused cases[] = {
        { { "-input=" }, "Empty URL: -input=" },
        { { "-input=x", "-input-format=" }, "Empty format name: -input-format=" },
        { { "-input=x", "-input-option=novalue" }, "Option is not KEY=VALUE: -input-option=novalue" },
        { { "-input=x", "-input-option==1" }, "Option is not KEY=VALUE: -input-option==1" },
        { { "-input-format=v4l2" }, "-input-format and -input-option need -input=URL." },
        { { "-input-option=a=b" }, "-input-format and -input-option need -input=URL." },
        { { "-input=x", "-audio-input-format=alsa" }, "-audio-input-format and -audio-input-option need -audio-input=URL." },
        { { "-audio-input=hw:1" }, "-audio-input needs -input=URL: the software card has its own sound." },
        { { "-input=x", "-audio-input=hw:1", "-disable-audio" }, "-audio-input is not used with -disable-audio." },
        { { "-inputx=1" }, "Unknown argument: -inputx=1; see vexa --help" },
    };
    for (const Refused& c : cases) {
        ScopedWorkingDirectory workingDirectory;
        std::vector<const char*> argv = { "vexa" };
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_THROW(parseCommandLine((int)argv.size(), argv.data()), RTAssertException) << c.message;
        std::string report = readWholeFile("error.log");
        // The trailing newline requires the message to end exactly here, unlike the prefix match
        // in the first test.
        EXPECT_NE(std::string::npos, report.find(std::string("# Message: ") + c.message + "\n")) << report;
    }
}

// The information arguments are found wherever they stand; the first wins.
TEST(CommandLine, FindsHelpAndVersionRequests)
{
    struct Case {
        std::vector<const char*> arguments;
        InformationRequest request;
    };
    // Matching is exact and case-sensitive, so -helpme, -Help and -list-input are no requests, and
    // the earliest request wins: --version before -h gives version. An invalid -mode before --help
    // does not hide the request, since only the information arguments are looked at.
    const Case cases[] = {
        { {}, InformationRequest::none },
        { { "-mode=PAL", "-disable-audio" }, InformationRequest::none },
        { { "-help" }, InformationRequest::help },
        { { "--help" }, InformationRequest::help },
        { { "-h" }, InformationRequest::help },
        { { "-mode=xx", "--help" }, InformationRequest::help },
        { { "-version" }, InformationRequest::version },
        { { "--version", "-h" }, InformationRequest::version },
        { { "-helpme" }, InformationRequest::none },
        { { "-Help" }, InformationRequest::none },
        { { "-list-inputs" }, InformationRequest::listInputs },
        { { "-list-inputs", "-help" }, InformationRequest::listInputs },
        { { "-list-input" }, InformationRequest::none },
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = { "vexa" };
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(c.request, findInformationRequest((int)argv.size(), argv.data())) << argv.size();
    }
}

// The program answers -help and -version on standard output with status 0,
// before it opens its log; unknown arguments point at the help.
TEST(EntryRoutine, HelpAndVersionAnswerOnTheTerminal)
{
    ScopedWorkingDirectory workingDirectory;
    writeWholeFile("keys.ini", "exit=Q\n");
    std::string help, version, helpAndMode;
    EXPECT_EQ(0, runCommand("'" + distDirectory() + "/vexa' --help 2>&1", &help));
    EXPECT_EQ(0, runCommand("'" + distDirectory() + "/vexa' -mode=xx -h 2>&1", &helpAndMode));
    // The invalid -mode before -h changes nothing, so both runs print the same text.
    EXPECT_EQ(help, helpAndMode);
    EXPECT_EQ(0u, help.find("Usage: vexa [-mode=TOKEN] [-disable-audio]\n")) << help;
    for (const char* piece : { "-mode=TOKEN", "720p60, 720p5994, 720p50, 1080p60", "-disable-audio", "-version",
                               "-input=URL", "-input-format=NAME", "-input-option=KEY=VALUE", "-audio-input=URL",
                               "-audio-input-format=NAME", "-audio-input-option=KEY=VALUE", "-list-inputs",
                               "Data files: " VEXA_DIST_DIR "\n" })
        EXPECT_NE(std::string::npos, help.find(piece)) << piece << "\n" << help;
    // The key, log and screenshot paths are reported under the working directory the program was
    // started in.
    EXPECT_NE(std::string::npos, help.find("Key bindings: " + workingDirectory.path() + "/keys.ini\n")) << help;
    EXPECT_NE(std::string::npos, help.find("Log: " + workingDirectory.path() + "/vexa.log\n")) << help;
    EXPECT_NE(std::string::npos, help.find("Screenshots: " + workingDirectory.path() + "/captures\n")) << help;

    EXPECT_EQ(0, runCommand("'" + distDirectory() + "/vexa' -version 2>&1", &version));
    // The binary's output must equal what versionText() returns in the test's own build.
    EXPECT_EQ(version, versionText());
    EXPECT_EQ(0u, version.find("Vexa 5.1734")) << version;
    EXPECT_EQ('\n', version.back());
    // Neither help nor version may leave a log or an error report behind.
    EXPECT_FALSE(fileExists("vexa.log"));
    EXPECT_FALSE(fileExists("error.log"));

    std::string errors;
    // A near miss of --version is refused with a nonzero status and a pointer to the help.
    EXPECT_NE(0, runCommand("'" + distDirectory() + "/vexa' --versions 2>&1", &errors));
    EXPECT_NE(std::string::npos, errors.find("# Message: Unknown argument: --versions; see vexa --help\n")) << errors;
}
