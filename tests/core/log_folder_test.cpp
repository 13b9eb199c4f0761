#include "core/LogFolder.h"

#include <gtest/gtest.h>
#include <string>

static std::string contents(FILE* file)
{
    std::fflush(file);
    std::string text;
    std::rewind(file);
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    return text;
}

static void write(LogFolder& folder, const std::string& text, int64_t at)
{
    folder.write(text.data(), text.size(), at);
}

// A sound buffer report eight times a second for a day: a steady flood is one
// count line every ten seconds, not 700,000 lines.
TEST(LogFolder, AFloodBecomesOneCountLineAWindow)
{
    FILE* file = std::tmpfile();
    LogFolder folder(file, 10000, 3);
    const int64_t day = 24LL * 3600 * 1000;
    for (int64_t at = 0; at < day; at += 125)
        write(folder, "---------- 2026-12-15_10-00-" + std::to_string(at % 60) + "\nAUDIO BUFFER OVERRUN: " +
                          std::to_string(14000 + at % 977) + " > (AUDIO_BUF_OVERRUN_LIMIT * 2)\n", at);
    folder.flush(day);
    std::string log = contents(file);
    std::fclose(file);

    size_t lines = 0;
    for (char c : log)
        lines += c == '\n';
    EXPECT_LT(lines, 10000u) << log.substr(0, 2000);
    EXPECT_LT(log.size(), 2000000u);
    // The first three in full, then the counts.
    EXPECT_EQ(0u, log.find("---------- 2026-12-15_10-00-0\nAUDIO BUFFER OVERRUN: 14000"));
    EXPECT_NE(std::string::npos, log.find("\n... repeated 77 times in the last 10 s, the last: ---------- "));
    EXPECT_NE(std::string::npos, log.find("\n... repeated 80 times in the last 10 s, the last: ---------- "));
}

TEST(LogFolder, OtherLinesPassAndAQuietShapeIsWrittenAgain)
{
    FILE* file = std::tmpfile();
    LogFolder folder(file, 10000, 1);
    write(folder, "Warning: Unknown action: a1\n", 0);
    write(folder, "Start-up line\n", 1);
    write(folder, "Warning: Unknown action: a2\n", 2);  // same shape: counted
    write(folder, "Warning: Unknown action: b\n", 3);   // another shape
    write(folder, "Warning: Unknown action: a3\n", 4);
    write(folder, "Warning: Unknown action: a4\n", 12000);  // quiet for a whole window: the count, then written
    write(folder, "Warning: Unknown action: a5\n", 13000);
    folder.flush(14000);
    EXPECT_EQ("Warning: Unknown action: a1\n"
              "Start-up line\n"
              "Warning: Unknown action: b\n"
              "... repeated 2 times in the last 12 s, the last: Warning: Unknown action: a3\n"
              "Warning: Unknown action: a4\n"
              "... repeated 1 times in the last 2 s, the last: Warning: Unknown action: a5\n",
              contents(file));
    std::fclose(file);
}

// More shapes than it follows: the one unused longest gives up its place,
// with its count written first.
TEST(LogFolder, AnEvictedShapeWritesItsCount)
{
    FILE* file = std::tmpfile();
    LogFolder folder(file, 10000, 1);
    write(folder, "first\n", 0);
    write(folder, "first\n", 1);
    const char* others[] = { "b\n", "c\n", "d\n", "e\n", "f\n", "g\n", "h\n", "i\n" };
    for (int i = 0; i < 8; ++i)
        write(folder, others[i], 2 + i);
    std::string log = contents(file);
    std::fclose(file);
    EXPECT_NE(std::string::npos, log.find("h\n... repeated 1 times in the last 1 s, the last: first\ni\n")) << log;
}
