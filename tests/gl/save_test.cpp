#include "gl/GLRenderTexture.h"
#include "gl/SaveTasks.h"
#include "support/CaptureStdout.h"
#include "support/GLTestContext.h"
#include "support/PngFiles.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

// RGBA8 bytes, bottom row first, different in every pixel and channel.
static std::vector<unsigned char> patternRGBA(int width, int height, int seed)
{
    std::vector<unsigned char> pixels((size_t)width * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &pixels[((size_t)y * width + x) * 4];
            p[0] = (unsigned char)(x * 7 + seed);
            p[1] = (unsigned char)(y * 11 + seed * 3);
            p[2] = (unsigned char)((x ^ y) * 5 + seed * 7);
            p[3] = 255;
        }
    return pixels;
}

TEST(SaveToFile, WritesUprightPNGOfTexturePixels)
{
    GLTestContext context(64, 48);
    ScopedWorkingDirectory directory;
    struct Size {
        int width, height;
        bool boundBefore;
    };
    // 45 and 7 pixels give rows that are not a multiple of four bytes.
    const Size sizes[] = { { 64, 32, false }, { 45, 22, false }, { 7, 5, true }, { 1280, 720, true } };
    for (const Size& size : sizes) {
        GLRenderTexture texture(size.width, size.height, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
        std::vector<unsigned char> pattern = patternRGBA(size.width, size.height, size.width);
        writeTextureRGBA(texture, pattern);
        if (size.boundBefore)
            texture.bindAsTarget();
        std::string fileName = "texture_" + std::to_string(size.width) + ".png";
        texture.saveToFile(fileName.c_str());

        EXPECT_FALSE(texture.isBound());
        GLint viewport[4], framebuffer = -1;
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        EXPECT_EQ(64, viewport[2]);
        EXPECT_EQ(48, viewport[3]);
        EXPECT_EQ(0, framebuffer);

        ASSERT_TRUE(finishPendingSaves(PENDING_SAVE_LIMIT));
        int width = 0, height = 0;
        std::vector<unsigned char> file = readPNG(fileName, &width, &height);
        EXPECT_EQ(size.width, width);
        EXPECT_EQ(size.height, height);
        EXPECT_TRUE(file == uprightRGB(pattern, size.width, size.height)) << fileName;
    }
    EXPECT_TRUE(takeFailedSaves().empty());
    EXPECT_EQ(GL_NO_ERROR, glGetError());
}

TEST(SaveTasks, TakenNamesGetANumberBeforeTheExtension)
{
    ScopedWorkingDirectory directory;
    ASSERT_EQ(0, runCommand("mkdir captures && touch a.png a_2.png b.png captures/c.png c.png.d/x 2>/dev/null; mkdir -p c.png.d; touch noext"));
    struct Case {
        const char* wanted;
        const char* given;
    };
    const Case cases[] = {
        { "free.png", "free.png" },
        { "a.png", "a_3.png" },
        { "b.png", "b_2.png" },
        { "captures/c.png", "captures/c_2.png" },
        { "captures/d.png", "captures/d.png" },
        { "noext", "noext_2" },
        { "c.png.d/x", "c.png.d/x" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.given, unusedFileName(c.wanted)) << c.wanted;
}

TEST(SaveTasks, NameOfAPendingWriteIsTaken)
{
    ScopedWorkingDirectory directory;
    std::vector<unsigned char> pixels(4 * 4 * 3, 100);
    std::string first, second;
    {
        // While the mutex is held no task can write, so the first file does not exist yet.
        std::lock_guard<std::mutex> lock(saveMutex);
        first = unusedFileName("same.png");
        startSaveTask(pixels, 4, 4, first);
        second = unusedFileName("same.png");
        startSaveTask(pixels, 4, 4, second);
        EXPECT_FALSE(fileExists("same.png"));
    }
    EXPECT_EQ("same.png", first);
    EXPECT_EQ("same_2.png", second);
    ASSERT_TRUE(finishPendingSaves(PENDING_SAVE_LIMIT));
    EXPECT_TRUE(fileExists("same.png"));
    EXPECT_TRUE(fileExists("same_2.png"));
    EXPECT_TRUE(takeFailedSaves().empty());
}

TEST(SaveTasks, FailedWritesAreWarnedAndReported)
{
    ScopedWorkingDirectory directory;
    // Tests may run as root, where permissions stop nothing: a directory that
    // is a file, and a name that exists, fail for everyone.
    writeWholeFile("blocker", "not a directory");
    writeWholeFile("existing.png", "keep me");
    std::vector<unsigned char> pixels(8 * 8 * 3, 50);
    std::string output = captureStdout([&] {
        startSaveTask(pixels, 8, 8, "blocker/shot.png");
        startSaveTask(pixels, 8, 8, "existing.png");
        startSaveTask(pixels, 8, 8, "fine.png");
        finishPendingSaves(PENDING_SAVE_LIMIT);
    });
    EXPECT_NE(std::string::npos, output.find("Warning: Could not write image file blocker/shot.png (Not a directory).\n")) << output;
    EXPECT_NE(std::string::npos, output.find("Warning: Could not write image file existing.png (File exists).\n")) << output;
    EXPECT_EQ(std::string::npos, output.find("fine.png")) << output;
    EXPECT_EQ("keep me", readWholeFile("existing.png"));
    EXPECT_TRUE(fileExists("fine.png"));
    std::string left;
    runCommand("ls -A", &left);
    EXPECT_EQ("blocker\nexisting.png\nfine.png\n", left) << "no temporary file is left";

    std::vector<std::string> failed = takeFailedSaves();
    std::sort(failed.begin(), failed.end());
    EXPECT_EQ((std::vector<std::string>{ "blocker/shot.png", "existing.png" }), failed);
    EXPECT_TRUE(takeFailedSaves().empty());
}

TEST(SaveTasks, FinishingPendingSavesWritesEveryQueuedFile)
{
    ScopedWorkingDirectory directory;
    // Noisy frames take PNG compression a while each.
    const int width = 1280, height = 720;
    std::vector<unsigned char> pixels((size_t)width * height * 3);
    srand(3);
    for (unsigned char& byte : pixels)
        byte = (unsigned char)(rand() & 255);
    for (int i = 0; i < 3; ++i)
        startSaveTask(pixels, width, height, "frame" + std::to_string(i) + ".png");
    // One writer at a time: the last of them cannot have begun yet.
    EXPECT_FALSE(fileExists("frame0.png") && fileExists("frame1.png") && fileExists("frame2.png"));

    ASSERT_TRUE(finishPendingSaves(PENDING_SAVE_LIMIT));
    for (int i = 0; i < 3; ++i) {
        int w = 0, h = 0;
        std::vector<unsigned char> file = readPNG("frame" + std::to_string(i) + ".png", &w, &h);
        EXPECT_EQ(width, w) << i;
        EXPECT_EQ(height, h) << i;
        EXPECT_FALSE(file.empty()) << i;
    }
}

TEST(SaveTasks, WaitingAtExitIsBounded)
{
    ScopedWorkingDirectory directory;
    std::vector<unsigned char> pixels(4 * 4 * 3, 9);
    std::unique_lock<std::mutex> lock(saveMutex);
    startSaveTask(pixels, 4, 4, "stuck.png");
    std::string output = captureStdout([] { EXPECT_FALSE(finishPendingSaves(std::chrono::milliseconds(100))); });
    EXPECT_EQ("Warning: Image file stuck.png was not finished before exit.\n", output);
    lock.unlock();
    EXPECT_TRUE(finishPendingSaves(PENDING_SAVE_LIMIT));
    EXPECT_TRUE(fileExists("stuck.png"));
}

// A disk that fills up part way through the file (a file-size limit stands in
// for it, so the test needs no privileges): no cut file is left behind, and
// the failure is reported instead of the file being taken as written.
TEST(SaveTasks, AWriteCutShortLeavesNoFileAndIsReported)
{
    ScopedWorkingDirectory directory;
    const int width = 256, height = 256;
    std::vector<unsigned char> pixels((size_t)width * height * 3);
    srand(5);
    for (unsigned char& byte : pixels)
        byte = (unsigned char)(rand() & 255);

    struct rlimit before;
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &before));
    struct rlimit small = { 16384, before.rlim_max };
    std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending the process
    bool written = true;
    CapturedStdout output;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
    written = savePixels(pixels, width, height, "full.png");
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, SIG_DFL);
    output.restore();

    EXPECT_FALSE(written);
    EXPECT_EQ("Warning: Could not write image file full.png (File too large).\n", output.text());
    std::string left;
    runCommand("ls -A", &left);
    EXPECT_EQ("", left);
}

// One writer with a bounded queue: a run of quick requests holds at most
// MAX_PENDING_SAVES frames, the rest are refused, and all taken are written.
TEST(SaveTasks, PendingWritesAreBounded)
{
    ScopedWorkingDirectory directory;
    std::vector<unsigned char> pixels(16 * 16 * 3, 77);
    int started = 0;
    {
        std::lock_guard<std::mutex> lock(saveMutex);  // the writer cannot finish any
        for (int i = 0; i < 30; ++i)
            started += startSaveTask(pixels, 16, 16, "shot" + std::to_string(i) + ".png");
        EXPECT_EQ(0, freeSaveSlots());
    }
    EXPECT_EQ(MAX_PENDING_SAVES, started);
    ASSERT_TRUE(finishPendingSaves(PENDING_SAVE_LIMIT));
    EXPECT_EQ(MAX_PENDING_SAVES, freeSaveSlots());
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(i < MAX_PENDING_SAVES, fileExists("shot" + std::to_string(i) + ".png")) << i;
    EXPECT_TRUE(takeFailedSaves().empty());
}
