/*
 * Tests screenshots and AA comparison captures taken through GLPresenter on a PresenterFixture. A
 * screenshot queues an upright copy of render texture A as a PNG under captures/, named by a time
 * stamp, with _N added when the name is already taken. The on-screen message names the file at
 * once, while the file itself is written later. For that reason, every test calls
 * finishPendingSaves before it reads a file, and write failures surface through stdout,
 * reportFailedScreenshots and takeFailedSaves. testAA writes one file per AA mode into the working
 * directory, under one stamp, and leaves the AA mode as it was.
 */
#include "PresenterFixture.h"

#include "gl/SaveTasks.h"
#include "present/MessageOverlay.h"
#include "quality/AAManager.h"
#include "support/PngFiles.h"

#include <algorithm>
#include <filesystem>
#include <cctype>
#include <gtest/gtest.h>

// The newest overlay message, or an empty string when there is none.
static std::string lastMessage(GLPresenter& presenter)
{
    const std::vector<MessageOverlay::Message>& messages = presenter.messages().messages();
    return messages.empty() ? std::string() : messages.back().text;
}

// A render texture as an upright image shows it.
static std::vector<unsigned char> uprightRGB(GLRenderTexture& texture)
{
    int width = texture.width(), height = texture.height();
    // Hands the texture's own size to the byte-level overload, so results compare directly with
    // what readPNG returns.
    return uprightRGB(readTextureRGBA(texture.texture(), width, height), width, height);
}

// Puts a picture into render texture A that differs between top and bottom,
// left and right, in every channel.
static void fillRenderTextureA(GLPresenter& presenter)
{
    GLRenderTexture& a = *presenter.framePath().renderTextureA();
    // The size_t cast keeps the product from being computed in int.
    std::vector<unsigned char> pixels((size_t)a.width() * a.height() * 4);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            unsigned char* p = &pixels[((size_t)y * a.width() + x) * 4];
            // Red rises from left to right: at a width of 1280, x = 1279 gives 1279 * 255 / 1280 =
            // 254.
            p[0] = (unsigned char)(x * 255 / a.width());
            p[1] = (unsigned char)(y * 255 / a.height());
            // Blue is a checkerboard of 16-pixel squares, either 0 or 200, which gives the hard
            // edges that FXAA later changes.
            p[2] = (unsigned char)(((x / 16 + y / 16) % 2) * 200);
            p[3] = 255;
        }
    glBindTexture(GL_TEXTURE_2D, a.texture());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, a.width(), a.height(), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    presenter.markPictureShown();  // as after a frame's conversion
}

// True when text begins with a time stamp: "YYYY-MM-DD_hh-mm-ss".
static bool startsWithStamp(const std::string& text)
{
    // 'd' marks a position that must hold a digit, and every other character must match exactly;
    // the stamp is 19 characters long.
    static const char shape[] = "dddd-dd-dd_dd-dd-dd";
    if (text.size() < 19)
        return false;
    for (int i = 0; i < 19; ++i)
        if (shape[i] == 'd' ? !std::isdigit((unsigned char)text[i]) : text[i] != shape[i])
            return false;
    return true;
}

// True for ".png" and for "_N.png" with a number N.
static bool isPNGEnding(const std::string& rest)
{
    if (rest == ".png")
        return true;
    // "_N.png" has at least 6 characters, so "_.png" fails here. "_x.png" passes this test but
    // fails the digit loop below.
    if (rest.size() < 6 || rest[0] != '_' || rest.compare(rest.size() - 4, 4, ".png") != 0)
        return false;
    for (size_t i = 1; i < rest.size() - 4; ++i)
        if (!std::isdigit((unsigned char)rest[i]))
            return false;
    return true;
}

// The file name of a "Captured screenshot to ..." message, or "".
static std::string capturedFile(const std::string& message)
{
    const std::string prefix = "Captured screenshot to ";
    if (message.compare(0, prefix.size(), prefix) != 0)
        return "";
    std::string name = message.substr(prefix.size());
    // 9 is the length of "captures/", and 28 is 9 plus the 19-character stamp, so what follows the
    // stamp must be ".png" or "_N.png".
    if (name.compare(0, 9, "captures/") != 0 || !startsWithStamp(name.substr(9)) || !isPNGEnding(name.substr(28)))
        return "";
    return name;
}

TEST(Screenshot, FileIsUprightCopyOfRenderTextureA)
{
    PresenterFixture fixture(1280, 720);
    GLPresenter& presenter = fixture.presenter();
    fillRenderTextureA(presenter);
    // The window's layout does not matter: the file has the frame's size.
    presenter.updateViewport(400, 300);
    // The fixture's directory starts without captures/, and the capture itself creates it.
    ASSERT_FALSE(fileExists("captures"));

    presenter.captureScreenshot();
    std::string fileName = capturedFile(lastMessage(presenter));
    ASSERT_FALSE(fileName.empty()) << lastMessage(presenter);
    EXPECT_TRUE(fileExists("captures"));

    // An orderly end finishes the file before the process goes.
    ASSERT_TRUE(finishPendingSaves(PENDING_SAVE_LIMIT));
    int width = 0, height = 0;
    std::vector<unsigned char> file = readPNG(fileName, &width, &height);
    EXPECT_EQ(1280, width);
    EXPECT_EQ(720, height);
    // The file equals texture A turned upright, at the frame's size and not at the window's.
    EXPECT_TRUE(file == uprightRGB(*presenter.framePath().renderTextureA()));
}

TEST(Screenshot, TwoInOneSecondAreBothKept)
{
    PresenterFixture fixture(720, 480);
    GLPresenter& presenter = fixture.presenter();
    fillRenderTextureA(presenter);

    // Retried, from an empty folder, when the clock's second turns between the two.
    std::string first, second;
    // At most three tries. A matching pair usually comes on the first try.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Earlier saves are finished before the folder is removed, so that no writer is still
        // working in it.
        ASSERT_TRUE(finishPendingSaves(PENDING_SAVE_LIMIT));
        runCommand("rm -rf captures");
        presenter.captureScreenshot();
        first = capturedFile(lastMessage(presenter));
        presenter.captureScreenshot();
        second = capturedFile(lastMessage(presenter));
        // Equal first 28 characters mean that both names carry the same stamp.
        if (first.substr(0, 28) == second.substr(0, 28))
            break;
    }
    ASSERT_FALSE(first.empty());
    // The second name has "_2" before ".png" and is otherwise the first name.
    EXPECT_EQ(first.substr(0, first.size() - 4) + "_2.png", second);
    ASSERT_TRUE(finishPendingSaves(PENDING_SAVE_LIMIT));
    for (const std::string& fileName : { first, second }) {
        int width = 0, height = 0;
        EXPECT_FALSE(readPNG(fileName, &width, &height).empty()) << fileName;
        EXPECT_EQ(720, width);
    }
}

TEST(Screenshot, FailedWriteIsShownOnScreenAndLogged)
{
    PresenterFixture fixture(720, 480);
    GLPresenter& presenter = fixture.presenter();
    // captures cannot be made: a file has its name.
    writeWholeFile("captures", "in the way");
    // Marked as shown without any fill, so the capture is not refused as "no picture yet" and
    // reaches the failing write.
    presenter.markPictureShown();

    std::string output = captureStdout([&] {
        presenter.captureScreenshot();
        finishPendingSaves(PENDING_SAVE_LIMIT);
    });
    // The message still names the file, because the write fails only later, in the save task.
    std::string fileName = capturedFile(lastMessage(presenter));
    ASSERT_FALSE(fileName.empty()) << lastMessage(presenter);
    EXPECT_NE(std::string::npos, output.find("Warning: Could not write image file " + fileName)) << output;

    presenter.reportFailedScreenshots();
    EXPECT_EQ("Could not write " + fileName, lastMessage(presenter));
    size_t count = presenter.messages().messages().size();
    // A failure is reported once; the second call adds no message.
    presenter.reportFailedScreenshots();
    EXPECT_EQ(count, presenter.messages().messages().size());
}

// Before the first frame A is black: nothing is written, and the screen
// says so instead of "Captured screenshot to ...". A run of presses beyond
// what the writer holds is refused the same way.
TEST(Screenshot, RefusedBeforeTheFirstFrameAndWhenTooManyArePending)
{
    PresenterFixture fixture(320, 180);
    GLPresenter& presenter = fixture.presenter();
    presenter.captureScreenshot();
    EXPECT_EQ("Screenshot not taken: no picture yet", lastMessage(presenter));
    // testAA is refused for the same reason and returns false.
    EXPECT_FALSE(presenter.testAA());
    EXPECT_EQ("AA comparison not captured: no picture yet", lastMessage(presenter));
    EXPECT_FALSE(fileExists("captures"));

    std::vector<unsigned char> frame(320 * 180 * 2, 128);
    fixture.convert(frame);
    int captured = 0, refused = 0;
    {
        // While the test holds saveMutex, the queued saves stay pending. Once MAX_PENDING_SAVES
        // are waiting, every further press is refused.
        std::lock_guard<std::mutex> lock(saveMutex);
        for (int i = 0; i < 20; ++i) {
            presenter.captureScreenshot();
            captured += !capturedFile(lastMessage(presenter)).empty();
            refused += lastMessage(presenter) == "Screenshot not taken: earlier ones are still being written";
        }
    }
    EXPECT_EQ(MAX_PENDING_SAVES, captured);
    EXPECT_EQ(20 - MAX_PENDING_SAVES, refused);
    // Releasing the lock lets the pending saves finish.
    ASSERT_TRUE(finishPendingSaves(PENDING_SAVE_LIMIT));
    std::string count;
    runCommand("ls captures | wc -l", &count);
    // The folder holds exactly the accepted captures; wc prints the count followed by a newline.
    EXPECT_EQ(std::to_string(MAX_PENDING_SAVES) + "\n", count);
}

// The comparison files in the working directory, by name.
static std::vector<std::string> comparisonFiles()
{
    std::vector<std::string> names;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(".")) {
        std::string name = entry.path().filename().string();
        // A comparison name is a stamp, "__" at positions 19 and 20, a mode name, and then a PNG
        // ending.
        if (!startsWithStamp(name) || name.compare(19, 2, "__") != 0)
            continue;
        std::string rest = name.substr(21);
        for (std::string mode : { "noaa", "fxaa", "pxaa", "tpxaa", "smaa" })
            if (rest.compare(0, mode.size(), mode) == 0 && isPNGEnding(rest.substr(mode.size())))
                names.push_back(name);
    }
    // Sorting by name gives fxaa, noaa, pxaa, smaa, tpxaa, which is the order of the suffixes
    // below.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ComparisonCaptures, FiveModesWithOneStampAndTheModeKept)
{
    PresenterFixture fixture(720, 480);
    GLPresenter& presenter = fixture.presenter();
    fillRenderTextureA(presenter);
    std::vector<unsigned char> before = uprightRGB(*presenter.framePath().renderTextureA());
    // Any mode other than 0 shows whether testAA puts the mode back.
    presenter.framePath().aaManager()->mode = 2;

    presenter.testAA();
    EXPECT_EQ(2, presenter.framePath().aaManager()->mode);
    // A is only read; a screenshot now equals the comparison file of mode None.
    EXPECT_TRUE(before == uprightRGB(*presenter.framePath().renderTextureA()));
    presenter.captureScreenshot();
    std::string screenshot = capturedFile(lastMessage(presenter));
    ASSERT_TRUE(finishPendingSaves(PENDING_SAVE_LIMIT));

    std::vector<std::string> names = comparisonFiles();
    ASSERT_EQ(5u, names.size());
    std::string stamp = names[0].substr(0, 19);
    const char* const suffixes[5] = { "__fxaa.png", "__noaa.png", "__pxaa.png", "__smaa.png", "__tpxaa.png" };
    std::vector<std::vector<unsigned char>> files;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(stamp + suffixes[i], names[i]);
        int width = 0, height = 0;
        files.push_back(readPNG(names[i], &width, &height));
        EXPECT_EQ(720, width) << names[i];
        EXPECT_EQ(480, height) << names[i];
    }
    int width = 0, height = 0;
    // files[1] is noaa in sorted order.
    EXPECT_TRUE(files[1] == readPNG(screenshot, &width, &height)) << "noaa equals the screenshot";
    EXPECT_TRUE(files[1] == before) << "noaa is a plain copy";
    EXPECT_FALSE(files[0] == files[1]) << "fxaa changed the checkered edges";
    // No save in this run failed.
    EXPECT_TRUE(takeFailedSaves().empty());
}

TEST(ComparisonCaptures, SecondRunKeepsBothSets)
{
    PresenterFixture fixture(720, 480);
    GLPresenter& presenter = fixture.presenter();
    fillRenderTextureA(presenter);
    presenter.testAA();
    presenter.testAA();
    ASSERT_TRUE(finishPendingSaves(PENDING_SAVE_LIMIT));

    std::vector<std::string> names = comparisonFiles();
    ASSERT_EQ(10u, names.size());
    // In one second the second set is numbered; across a second turn it has its own stamp.
    std::string firstStamp = names.front().substr(0, 19), lastStamp = names.back().substr(0, 19);
    for (const char* mode : { "noaa", "fxaa", "pxaa", "tpxaa", "smaa" }) {
        std::string first = firstStamp + "__" + mode + ".png";
        std::string second = firstStamp == lastStamp ? firstStamp + "__" + mode + "_2.png" : lastStamp + "__" + mode + ".png";
        EXPECT_TRUE(std::find(names.begin(), names.end(), first) != names.end()) << first;
        EXPECT_TRUE(std::find(names.begin(), names.end(), second) != names.end()) << second;
    }
}
