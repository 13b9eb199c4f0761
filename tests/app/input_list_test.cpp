/*
 * Checks that inputListText turns a list of input devices into lines a user can paste as
 * command-line arguments, and that the program's -list-inputs option prints exactly that text. The
 * first test runs fixed device lists through inputListText and compares the result with whole
 * expected texts. The second runs the built program in a scratch directory and compares its
 * combined output with inputListText over the devices found on this machine. It also checks that
 * every output line has an allowed shape and that no log file is written.
 */
#include "app/InputList.h"
#include "platform/media/InputDevices.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <sstream>

// The list is arguments to paste: every line not starting with '#' opens a
// device, names from drivers are quoted for the shell and kept to one line.
TEST(InputList, EveryDeviceAsTheArgumentsThatOpenIt)
{
    // The third format has an empty first field, so it gets a "#" line saying the input cannot
    // read it, not an argument line.
    InputDevice stick{ "v4l2", "/dev/video0", "USB3 HDMI Capture", false,
                       { { "mjpeg", "MJPG", "Motion-JPEG", { "1920x1080", "1280x720" }, "" },
                         { "yuyv422", "YUYV", "YUYV 4:2:2", { "1920x1080" }, "" },
                         { "", "M420", "YUV 4:2:0 (M420)", { "640x480" }, "" } } };
    // The newline in the name comes out as a space. The non-empty last field adds an "any size
    // from" line before the sized argument line.
    InputDevice ranged{ "v4l2", "/dev/video2", "Line\ntwo", false,
                        { { "nv12", "NV12", "Y/CbCr 4:2:0", { "3840x2160" }, "64x64 to 3840x2160" } } };
    // With an empty name the heading falls back to the path; with no formats only the plain
    // argument line is printed.
    InputDevice bare{ "v4l2", "/dev/video4", "", false, {} };
    InputDevice alsa{ "alsa", "hw:CARD=MS2109,DEV=0", "MS2109, USB Audio", true, {} };
    // The apostrophe forces shell quoting of the whole argument, in the '\'' form.
    InputDevice pulse{ "pulse", "odd source's name", "Odd", true, {} };
    struct Case {
        std::vector<InputDevice> devices;
        const char* text;
    };
    // An empty list gives a single line that does not start with '#'.
    const Case cases[] = {
        { {}, "No capture devices or sound sources found.\n" },
        { { stick },
          "# Capture devices\n"
          "# USB3 HDMI Capture\n"
          "-input=/dev/video0 -input-format=v4l2\n"
          "-input=/dev/video0 -input-format=v4l2 -input-option=input_format=mjpeg -input-option=video_size=1920x1080\n"
          "-input=/dev/video0 -input-format=v4l2 -input-option=input_format=mjpeg -input-option=video_size=1280x720\n"
          "-input=/dev/video0 -input-format=v4l2 -input-option=input_format=yuyv422 -input-option=video_size=1920x1080\n"
          "#   M420 (YUV 4:2:0 (M420)): a format FFmpeg's v4l2 input does not read\n"
          "# No sound sources found.\n" },
        { { ranged, bare },
          "# Capture devices\n"
          "# Line two\n"
          "-input=/dev/video2 -input-format=v4l2\n"
          "#   Y/CbCr 4:2:0: any size from 64x64 to 3840x2160\n"
          "-input=/dev/video2 -input-format=v4l2 -input-option=input_format=nv12 -input-option=video_size=3840x2160\n"
          "# /dev/video4\n"
          "-input=/dev/video4 -input-format=v4l2\n"
          "# No sound sources found.\n" },
        { { alsa, pulse },
          "# No capture devices found.\n"
          "# Sound sources, added to a capture device's -input\n"
          "# alsa: MS2109, USB Audio\n"
          "-audio-input=hw:CARD=MS2109,DEV=0 -audio-input-format=alsa\n"
          "# pulse: Odd\n"
          "'-audio-input=odd source'\\''s name' -audio-input-format=pulse\n" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, inputListText(c.devices));
}

// The program answers on the terminal with what FFmpeg's device layer sees
// here (this machine has no devices: the "none" line), opens no log, ends 0.
TEST(EntryRoutine, ListInputsAnswersOnTheTerminal)
{
    ScopedWorkingDirectory workingDirectory;
    std::string output;
    // Standard error is merged into the output, so any stray message would break the comparison.
    EXPECT_EQ(0, runCommand("'" + distDirectory() + "/vexa' -list-inputs 2>&1", &output));
    // The test lists the devices itself, so the comparison holds whatever devices this machine
    // has.
    std::vector<InputDevice> devices = listInputDevices();
    EXPECT_EQ(inputListText(devices), output);
    if (devices.empty()) {
        EXPECT_EQ("No capture devices or sound sources found.\n", output);
    }
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // The accepted shapes are comments, plain or quoted arguments, and "No ..." notices.
        bool shaped = line[0] == '#' || line.rfind("-input=", 0) == 0 || line.rfind("-audio-input=", 0) == 0 ||
                      line.rfind("'-", 0) == 0 || line.rfind("No ", 0) == 0;
        EXPECT_TRUE(shaped) << line;
    }
    EXPECT_FALSE(fileExists("vexa.log"));
    EXPECT_FALSE(fileExists("error.log"));
}
