/*
 * Checks how KeyBindings reads keys.ini and startup.ini from the working directory while it is
 * being constructed, and checks the static helpers that split an action text into its name and
 * arguments. Each case writes its files into a fresh ScopedWorkingDirectory, builds KeyBindings
 * over RecordingHandlers and captures stdout around the constructor, which is where the warnings
 * are printed. Bindings come back from allBindings as a key-code-to-action map, and start-up
 * commands come back as the handlers' recorded call list, so the two files are checked separately.
 * A failed argument lookup must throw RTAssertException and write one report to both stderr and
 * error.log.
 */
#include "input/KeyBindings.h"
#include "input/RecordingHandlers.h"
#include "support/TestFiles.h"

#include "core/Assert.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Whitespace is accepted around the equals sign but not at the start of a line or before a
// trailing comment. The warning for 'toggleVSync=V # vertical sync' keeps the blank, which shows
// the comment is cut off before the line is checked. Doubled equals signs with only blanks between
// them pass, while a second value after them makes the line malformed.
TEST(KeyBindingsFile, LinesGiveBindingsOrWarnings)
{
    struct Case {
        std::string keysFile;
        std::map<int, std::string> bindings;
        std::string output;
    };
    // A later line that binds the same key replaces the earlier action, so V ends up on changeAA.
    // Unknown-key warnings quote the whole original line, blanks included. Lower-case letters and
    // GLFW 3's own GLFW_KEY_ESCAPE are not accepted as key names.
    const Case cases[] = {
        {"", {}, ""},
        {"\n\n", {}, ""},
        {"# only a comment\n", {}, ""},
        {"#toggleVSync=V\n", {}, ""},
        {"toggleVSync=V\n", {{GLFW_KEY_V, "toggleVSync"}}, ""},
        {"toggleVSync = V\n", {{GLFW_KEY_V, "toggleVSync"}}, ""},
        {"toggleVSync==V\n", {{GLFW_KEY_V, "toggleVSync"}}, ""},
        {"toggleVSync =\t= V\n", {{GLFW_KEY_V, "toggleVSync"}}, ""},
        {"toggleVSync=V# vertical sync\n", {{GLFW_KEY_V, "toggleVSync"}}, ""},
        {"toggleVSync=V # vertical sync\n", {}, "Warning: Malformed keybinding: toggleVSync=V \n"},
        {" toggleVSync=V\n", {}, "Warning: Malformed keybinding:  toggleVSync=V\n"},
        {"\ttoggleVSync=V\n", {}, "Warning: Malformed keybinding: \ttoggleVSync=V\n"},
        {"toggleVSync\n", {}, "Warning: Malformed keybinding: toggleVSync\n"},
        {"toggleVSync=V=W\n", {}, "Warning: Malformed keybinding: toggleVSync=V=W\n"},
        {"adjustPredicate(0.1, 0.2)=P\n", {}, "Warning: Malformed keybinding: adjustPredicate(0.1, 0.2)=P\n"},
        {"   \n", {{0, ""}}, ""},
        {"   # blanks before a comment\n", {{0, ""}}, ""},
        {"toggleVSync=v\n", {}, "Warning: Unknown key: v (keybinding skipped: toggleVSync=v)\n"},
        {"exit=GLFW_KEY_ESCAPE\n", {}, "Warning: Unknown key: GLFW_KEY_ESCAPE (keybinding skipped: exit=GLFW_KEY_ESCAPE)\n"},
        {"exit = q\n", {}, "Warning: Unknown key: q (keybinding skipped: exit = q)\n"},
        {"changeAA=]\nchangeScaling=[\n", {{GLFW_KEY_RIGHT_BRACKET, "changeAA"}, {GLFW_KEY_LEFT_BRACKET, "changeScaling"}}, ""},
        {"exit=\x01\xff\n", {}, "Warning: Unknown key: \\x01\\xff (keybinding skipped: exit=\\x01\\xff)\n"},
        // What is not printable reaches the log escaped; a NUL once cut the line.
        {std::string("a\0b c d\n", 8), {}, "Warning: Malformed keybinding: a\\x00b c d\n"},
        {"\xc3\xa9t\xe9 x y\n", {}, "Warning: Malformed keybinding: \xc3\xa9t\\xe9 x y\n"},
        {"captureScreenshot=GLFW_KEY_SPACE\n", {{GLFW_KEY_SPACE, "captureScreenshot"}}, ""},
        {"toggleVSync=V\nchangeAA=V\n", {{GLFW_KEY_V, "changeAA"}}, ""},
        // Not examined while the file is read: these fail only when run.
        {"resizeTo=R\nnoSuchAction=N\n", {{GLFW_KEY_R, "resizeTo"}, {GLFW_KEY_N, "noSuchAction"}}, ""},
        // A carriage return before the line feed belongs to the line end, and a
        // last line needs no line feed.
        {"toggleFullscreen=GLFW_KEY_F11\r\nexit=GLFW_KEY_ESC", {{GLFW_KEY_F11, "toggleFullscreen"}, {GLFW_KEY_ESCAPE, "exit"}}, ""},
        {"a\nb=B\nc d e\n", {{GLFW_KEY_B, "b"}}, "Warning: Malformed keybinding: a\nWarning: Malformed keybinding: c d e\n"},
    };
    for (const Case& c : cases) {
        // A fresh directory for each case keeps one case's keys.ini out of the next. Since no
        // startup.ini is written, the handlers must record no calls.
        ScopedWorkingDirectory workingDirectory;
        writeWholeFile("keys.ini", c.keysFile);
        RecordingHandlers handlers;
        // Capture must begin before construction, because the file is read and its warnings are
        // printed inside the KeyBindings constructor.
        CaptureStdout();
        KeyBindings keyBindings(handlers);
        std::string output = GetCapturedStdout();
        EXPECT_EQ(c.bindings, keyBindings.allBindings()) << c.keysFile;
        EXPECT_EQ(c.output, output) << c.keysFile;
        EXPECT_TRUE(handlers.calls.empty());
    }
}

// A start-up line is one action call, run through the handlers in file order. Blanks anywhere make
// the line malformed, including a line of only blanks or a trailing tab. A malformed line is
// skipped and later lines still run. Names are checked against the known actions, so a wrong
// capital letter gives an Unknown action warning instead.
TEST(KeyBindingsFile, StartupLinesRunInOrderOrGiveWarnings)
{
    struct Case {
        std::string startupFile;
        std::vector<std::string> calls;
        std::string output;
    };
    const Case cases[] = {
        {"", {}, ""},
        {"# resizeTo(720)\n\n", {}, ""},
        {"toggleVSync\n", {"toggleVSync"}, ""},
        {"toggleVSync# comment\n", {"toggleVSync"}, ""},
        {"toggleVSync # comment\n", {}, "Warning: Malformed startup command: toggleVSync \n"},
        {" toggleVSync\n", {}, "Warning: Malformed startup command:  toggleVSync\n"},
        {"toggleVSync\t\n", {}, "Warning: Malformed startup command: toggleVSync\t\n"},
        {"   \n", {}, "Warning: Malformed startup command:    \n"},
        {"toggleVSync=V\n", {}, "Warning: Malformed startup command: toggleVSync=V\n"},
        {"resizeTo(720)\r\nsetAA(2)\r\nchangeScaling", {"resizeTo(720)", "setAA(2)", "changeScaling"}, ""},
        {"toggleSound\nno such\nadjustVolume(-0.1)\n", {"toggleSound", "adjustVolume(-0.1)"},
         "Warning: Malformed startup command: no such\n"},
        {"ToggleSound\n", {}, "Warning: Unknown action: ToggleSound\n"},
    };
    for (const Case& c : cases) {
        ScopedWorkingDirectory workingDirectory;
        writeWholeFile("startup.ini", c.startupFile);
        RecordingHandlers handlers;
        CaptureStdout();
        KeyBindings keyBindings(handlers);
        std::string output = GetCapturedStdout();
        // Calls are compared as a vector, so both order and repeats count. Each recorded call is
        // the whole command text, arguments included.
        EXPECT_EQ(c.calls, handlers.calls) << c.startupFile;
        EXPECT_EQ(c.output, output) << c.startupFile;
        EXPECT_TRUE(keyBindings.allBindings().empty());
    }
}

TEST(KeyBindingsFile, MissingFilesAreEmptyAndKeysComeBeforeStartup)
{
    {
        ScopedWorkingDirectory workingDirectory;
        RecordingHandlers handlers;
        CaptureStdout();
        KeyBindings keyBindings(handlers);
        EXPECT_EQ("", GetCapturedStdout());
        EXPECT_TRUE(keyBindings.allBindings().empty());
        EXPECT_TRUE(handlers.calls.empty());
    }
    {
        // Warnings of keys.ini all come before the first start-up command runs.
        ScopedWorkingDirectory workingDirectory;
        writeWholeFile("keys.ini", "one\ntwo\n");
        writeWholeFile("startup.ini", "unknownOne\n");
        RecordingHandlers handlers;
        CaptureStdout();
        KeyBindings keyBindings(handlers);
        EXPECT_EQ("Warning: Malformed keybinding: one\nWarning: Malformed keybinding: two\n"
                  "Warning: Unknown action: unknownOne\n",
                  GetCapturedStdout());
    }
}

// A file that is there but cannot be read is reported, not taken as empty
// in silence. (Permissions cannot show it: the suite may run as root.)
TEST(KeyBindingsFile, UnreadableFilesAreReported)
{
    ScopedWorkingDirectory workingDirectory;
    // keys.ini becomes a directory and startup.ini becomes a symbolic link to itself, so both
    // names exist yet neither can be read.
    runCommand("mkdir keys.ini && ln -s startup.ini startup.ini");
    RecordingHandlers handlers;
    CaptureStdout();
    KeyBindings keyBindings(handlers);
    // Each warning names the file and carries the system's reason for the failure, one line per
    // file in reading order.
    EXPECT_EQ("Warning: Could not read keys.ini: it is a directory\n"
              "Warning: Could not read startup.ini: Too many levels of symbolic links\n",
              GetCapturedStdout());
    EXPECT_TRUE(keyBindings.allBindings().empty());
}

// isCall compares the text before the first '(' (or the whole text when there is none) with the
// name, exactly. Case matters, a longer or shorter name fails, and an empty name part never
// matches.
TEST(ActionText, IsCallComparesTheNameBeforeTheFirstParenthesis)
{
    EXPECT_TRUE(KeyBindings::isCall("resizeTo(720)", "resizeTo"));
    EXPECT_TRUE(KeyBindings::isCall("resizeTo", "resizeTo"));
    EXPECT_TRUE(KeyBindings::isCall("resizeTo()", "resizeTo"));
    EXPECT_TRUE(KeyBindings::isCall("resizeTo(1)(2)", "resizeTo"));
    EXPECT_FALSE(KeyBindings::isCall("resizeTo2(720)", "resizeTo"));
    EXPECT_FALSE(KeyBindings::isCall("resize(720)", "resizeTo"));
    EXPECT_FALSE(KeyBindings::isCall("ResizeTo(720)", "resizeTo"));
    EXPECT_FALSE(KeyBindings::isCall("(720)", "resizeTo"));
    EXPECT_FALSE(KeyBindings::isCall("", "resizeTo"));
}

// argument returns the raw text between the opening parenthesis (or the index-th comma) and the
// next comma or ')', without trimming, so ' 1' keeps its blank. An unclosed list still works for
// an argument that a comma ends, as with index 1 of 'a(1,2,3'.
TEST(ActionText, ArgumentsBetweenParenthesesAndCommas)
{
    struct Case {
        const char* action;
        unsigned index;
        const char* argument;
    };
    const Case cases[] = {
        {"resizeTo(720)", 0, "720"},
        {"adjustPredicate(0.05,-0.05)", 0, "0.05"},
        {"adjustPredicate(0.05,-0.05)", 1, "-0.05"},
        {"setAA(1,2)", 0, "1"},
        {"setAA(x)", 0, "x"},
        {"setAA( 1)", 0, " 1"},
        {"a(1,2,3)", 2, "3"},
        {"a(1,2,3", 1, "2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.argument, KeyBindings::argument(c.action, c.index)) << c.action << " " << c.index;
}

// rest is the text left once the argument's opening delimiter has been consumed. For index 1 of
// 'adjustPredicate(0.1)', the '(' is passed and no comma follows in '0.1)', so the first check
// fails. An empty argument, as before ')' in 'setAA()', or one with no closing delimiter, as in
// 'setAA(1', fails the second check.
TEST(ActionText, InvalidCallsAreReportedWithTheUnconsumedText)
{
    struct Case {
        const char* action;
        unsigned index;
        const char* check;
        const char* rest;
    };
    // The report quotes the failed check as written, so these strings must match it character for
    // character.
    const char* missingOpening = "lpos != action.npos";
    const char* missingArgument = "rpos != action.npos && rpos-lpos-1 > 0";
    const Case cases[] = {
        {"resizeTo", 0, missingOpening, "resizeTo"},
        {"setAA()", 0, missingArgument, ")"},
        {"adjustPredicate(0.1)", 1, missingOpening, "0.1)"},
        {"adjustPredicate(0.1,)", 1, missingArgument, ")"},
        {"adjustPredicate(,0.1)", 0, missingArgument, ",0.1)"},
        {"setAA(1", 0, missingArgument, "1"},
        {"setAA(", 0, missingArgument, ""},
        {"", 0, missingOpening, ""},
    };
    for (const Case& c : cases) {
        // The assertion writes error.log into the working directory, so each case gets its own
        // directory and reads back only its own report.
        ScopedWorkingDirectory workingDirectory;
        testing::internal::CaptureStderr();
        EXPECT_THROW(KeyBindings::argument(c.action, c.index), RTAssertException) << c.action;
        std::string errorOutput = testing::internal::GetCapturedStderr();
        std::string report = readWholeFile("error.log");
        EXPECT_EQ(report, errorOutput);
        // The report must start at offset 0, and the argument number in its message is 1-based:
        // the index plus one.
        EXPECT_EQ(0u, report.find("Runtime assertion failed in KeyBindings.cpp on line ")) << report;
        EXPECT_NE(std::string::npos, report.find(std::string("\n# Check: ") + c.check + "\n# Message: "
                                                 "Invalid keybinding/autostart function call: " + c.rest +
                                                 " (argument " + std::to_string(c.index + 1) + " of " + c.action +
                                                 ")\n"))
            << report;
    }
}

// Arguments are read the way atoi and atof read them. Leading blanks and a sign are taken, reading
// stops at the first character that cannot continue the number, and text with no number gives 0.
// So 'f(2.9)' gives 2 as an int and 'f(12abc)' gives 12. Floats beyond the range become HUGE_VALF
// with their sign.
TEST(ActionText, NumberArgumentsReadAsAtoiAndAtofDo)
{
    struct IntCase {
        const char* action;
        int value;
    };
    const IntCase intCases[] = {
        {"f(720)", 720}, {"f(-1)", -1}, {"f(+5)", 5}, {"f( 7)", 7}, {"f(12abc)", 12},
        {"f(x)", 0}, {"f(2.9)", 2}, {"f(-)", 0},
        {"f(2147483647)", 2147483647}, {"f(-2147483648)", -2147483647 - 1},
        // Beyond the int range atoi's result is undefined; here it is held at the ends.
        {"f(99999999999999999999)", 2147483647}, {"f(-99999999999)", -2147483647 - 1},
    };
    for (const IntCase& c : intCases)
        EXPECT_EQ(c.value, KeyBindings::intArgument(c.action, 0)) << c.action;

    struct FloatCase {
        const char* action;
        float value;
    };
    const FloatCase floatCases[] = {
        {"f(0.1)", 0.1f}, {"f(-0.05)", -0.05f}, {"f(2)", 2.0f}, {"f(1e2)", 100.0f},
        {"f(.5x)", 0.5f}, {"f(x)", 0.0f}, {"f( 3)", 3.0f},
        {"f(1e300)", HUGE_VALF}, {"f(-1e300)", -HUGE_VALF}, {"f(inf)", HUGE_VALF},
    };
    for (const FloatCase& c : floatCases)
        EXPECT_EQ(c.value, KeyBindings::floatArgument(c.action, 0)) << c.action;
    // NaN never compares equal, not even to itself, so it is checked with isnan instead of through
    // the table.
    EXPECT_TRUE(std::isnan(KeyBindings::floatArgument("f(nan)", 0)));
}
