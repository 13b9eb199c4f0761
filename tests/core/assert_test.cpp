/*
 * Checks the runtime assertion macro and the reports it writes to error.log, formatString and its
 * length cap, readTextFile, and the Timer. The tests that touch files run under a
 * ScopedWorkingDirectory and read error.log by its relative name, so each one reads the report its
 * own failing check wrote.
 */
#include "core/Assert.h"
#include "core/FormatString.h"
#include "core/Timer.h"
#include "core/stuff.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <thread>

// The report names the file and line of the check that failed, the check and
// the message: three lines in error.log.
TEST(RuntimeAssertion, WritesThreeLineReportToErrorLogAndThrows)
{
    ScopedWorkingDirectory workingDirectory;
    const char* name = "missing.glsl";
    int line = 0;
    try {
        // __LINE__ sits on the same line as RT_ASSERT, so the recorded number is the line the
        // report must name; moving the check to its own line would put the expectation off by one.
        line = __LINE__; RT_ASSERT(fileExists(name), "Could not find \"" << name << "\".");
        FAIL() << "no assertion";
    } catch (const RTAssertException& e) {
        EXPECT_STREQ("RT Assertion failed.", e.what());
    }
    // Only the base name of the source file appears, as ReportLayoutOfBothKinds shows with
    // "/x/y/Vexa.cpp" reported as "Vexa.cpp".
    EXPECT_EQ("Runtime assertion failed in assert_test.cpp on line " + std::to_string(line) +
                  "\n# Check: fileExists(name)\n# Message: Could not find \"missing.glsl\".\n",
              readWholeFile("error.log"));

    // The same from a check inside the library.
    EXPECT_THROW(fileSize("missing.glsl"), RTAssertException);
    std::string report = readWholeFile("error.log");
    // A match at position 0 means the report begins the file, so this failure rewrote error.log
    // rather than appending to the earlier report.
    EXPECT_EQ(0u, report.find("Runtime assertion failed in stuff.cpp on line "));
    EXPECT_NE(std::string::npos, report.find("\n# Check: stat(name, &fileStats) == 0\n"
                                             "# Message: Could not 'stat' shader file \"missing.glsl\" to determine its size.\n"));
}

TEST(RuntimeAssertion, ErrorLogHoldsOnlyTheLatestReport)
{
    ScopedWorkingDirectory workingDirectory;
    // RT_ASSERT throws RTAssertException instead of ending the process, which is what lets
    // EXPECT_THROW catch it.
    EXPECT_THROW(RT_ASSERT(1 == 2, "first " << 1), RTAssertException);
    EXPECT_THROW(RT_ASSERT(false, "second"), RTAssertException);
    std::string report = readWholeFile("error.log");
    EXPECT_EQ(std::string::npos, report.find("first"));
    EXPECT_NE(std::string::npos, report.find("# Check: false\n# Message: second\n"));
}

TEST(RuntimeAssertion, MessagePiecesAreOnlyBuiltOnFailure)
{
    int evaluated = 0;
    auto piece = [&] { ++evaluated; return "x"; };
    // piece() would raise evaluated to 1; the message expression is only run when the check fails,
    // so side effects inside a message never happen on success.
    RT_ASSERT(true, piece());
    EXPECT_EQ(0, evaluated);
}

TEST(RuntimeAssertion, ReportLayoutOfBothKinds)
{
    // A message with a line feed is written as it is after "# Message: ", and the report ends with
    // one more line feed.
    EXPECT_EQ("Runtime assertion failed in Vexa.cpp on line 12\n# Check: a == b\n# Message: two\nlines\n",
              rtAssertReport("/x/y/Vexa.cpp", 12, "a == b", "two\nlines"));
    // The GL form carries an "# OpenGL error string:" line where the plain form has its "# Check:"
    // line.
    EXPECT_EQ("Runtime GL assertion failed in GLFragmentProgram.cpp on line 7\n# OpenGL error string: invalid enumerant\n# Message: m\n",
              rtGLAssertReport("gl/GLFragmentProgram.cpp", 7, "invalid enumerant", "m"));
}

TEST(FormatString, FormatsAndCutsAt16384Characters)
{
    EXPECT_EQ("Set 50Hz mode", formatString("Set %dHz mode", 50));
    EXPECT_EQ("", formatString("%s", ""));
    std::string longText(20000, 'a');
    // The formatted text would be 20001 characters; it is cut to the first 16384, so the trailing
    // "b" is lost.
    std::string result = formatString("%s%s", longText.c_str(), "b");
    EXPECT_EQ(16384u, result.size());
    EXPECT_EQ(std::string(16384, 'a'), result);
}

TEST(ReadTextFile, TextModeDropsCarriageReturnsBeforeLineFeeds)
{
    ScopedWorkingDirectory workingDirectory;
    writeWholeFile("crlf.txt", "a\r\nb\r\nc\rd\r\n");
    // fileSize counts raw bytes: eight visible characters plus three carriage returns make 11.
    EXPECT_EQ(11, fileSize("crlf.txt"));
    // The lone CR before d stays; only a CR directly followed by LF is dropped.
    EXPECT_EQ("a\nb\nc\rd\n", readTextFile("crlf.txt"));

    writeWholeFile("empty.txt", "");
    EXPECT_EQ(0, fileSize("empty.txt"));
    EXPECT_EQ("", readTextFile("empty.txt"));

    // Beyond one read's chunk, with a CR LF across the chunk boundary.
    std::string big(16383, 'x');
    // The CR is the 16384th byte and the LF the 16385th.
    writeWholeFile("big.txt", big + "\r\n" + big);
    EXPECT_EQ(big + "\n" + big, readTextFile("big.txt"));
}

// The text is read to its end, not to a size taken before: a file that grows
// meanwhile once overran the buffer sized for it. A FIFO's size is 0 whatever
// comes through it.
TEST(ReadTextFile, ReadsToTheEndWhateverTheSizeWas)
{
    ScopedWorkingDirectory workingDirectory;
    ASSERT_EQ(0, runCommand("mkfifo growing.glsl"));
    std::string text(100000, 'g');
    // Opening a FIFO for writing blocks until a reader opens it, so the writer needs its own
    // thread, and readTextFile is that reader.
    std::thread writer([&text] { writeWholeFile("growing.glsl", text); });
    EXPECT_EQ(0, fileSize("growing.glsl"));
    std::string read = readTextFile("growing.glsl");
    writer.join();
    EXPECT_EQ(text.size(), read.size());
    EXPECT_EQ(text, read);
}

TEST(ReadTextFile, MissingFileNamesThePath)
{
    ScopedWorkingDirectory workingDirectory;
    EXPECT_THROW(readTextFile("shaders/none.glsl"), RTAssertException);
    std::string report = readWholeFile("error.log");
    EXPECT_NE(std::string::npos, report.find("# Check: file != NULL\n# Message: Could not open file \"shaders/none.glsl\".\n"));
}

TEST(Timer, MeasuresElapsedMicroseconds)
{
    Timer first;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Timer second;
    double a = first.elapsedMicroseconds(), b = second.elapsedMicroseconds();
    // second started at least 50 ms after first, so the difference is at least 50000 microseconds.
    EXPECT_GE(a - b, 50000.0);
    EXPECT_GE(b, 0.0);
}
