/*
 * Exercises the on-screen message font with a real GL context. drawLine renders one line into a
 * cleared offscreen RGBA target and reads it back, and litPixels turns that readback into a count,
 * so both helpers feed every check here. The tests compare a plain line with one full of skipped
 * bytes and load a set of damaged font files, checking each warning and that nothing gets drawn.
 * They also run a presenter without any font file for a few frames. Changing the target size or
 * the lit threshold shifts every expectation at once.
 */
#include "PresenterFixture.h"

#include "present/MessageOverlay.h"
#include "present/OverlayFont.h"

#include <gtest/gtest.h>

// One line drawn white over black into a 256 x 64 target whose reference
// size makes one overlay unit one pixel.
static std::vector<unsigned char> drawLine(const OverlayFont& font, const std::string& text)
{
    GLRenderTexture target(256, 64, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    target.bindAsTargetAndClear();
    // Blending is switched on only around the draw and off again before the readback, so the GL
    // state is back as it was for the next call.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    font.drawLine(text, 25.0f, 46.0f, 128, 32);
    glDisable(GL_BLEND);
    target.unbindAsTarget();
    return readTextureRGBA(target.texture(), 256, 64);
}

// Steps four bytes per RGBA pixel and counts only red above 128, so faint anti-aliased edges at
// half coverage or less do not count as lit.
static int litPixels(const std::vector<unsigned char>& pixels)
{
    int lit = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        lit += pixels[i] > 128;
    return lit;
}

TEST(OverlayFont, BakesTheFontAndSkipsBytesOutsideItsRange)
{
    ScopedWorkingDirectory workingDirectory;
    GLTestContext context;
    OverlayFont font;
    font.load(distFile("font.ttf").c_str());
    ASSERT_TRUE(font.isUsable());

    std::vector<unsigned char> plain = drawLine(font, "Vexa 5:4");
    EXPECT_GT(litPixels(plain), 100);
    // Line feeds and bytes above 127 draw nothing and take no room.
    EXPECT_EQ(plain, drawLine(font, "Ve\nxa\xc3\xa9 5:4\x80"));
    EXPECT_EQ(0, litPixels(drawLine(font, "\n\t\xff")));
    EXPECT_EQ((GLenum)GL_NO_ERROR, glGetError());
}

TEST(OverlayFont, UnusableFontFilesGiveAWarningAndNoText)
{
    ScopedWorkingDirectory workingDirectory;
    GLTestContext context;
    writeWholeFile("empty.ttf", "");
    writeWholeFile("garbage.ttf", std::string(4096, 'x'));
    // One byte over the limit named in the expected warning, so the size check is hit before any
    // parsing.
    writeWholeFile("huge.ttf", std::string(1048577, '\0'));
    // The shipped font with its first table moved far past the end: it once
    // crashed Vexa at the first message.
    std::string damaged = readWholeFile(distFile("font.ttf"));
    ASSERT_GT(damaged.size(), 28u);
    // In the TrueType layout a 12-byte header is followed by 16-byte table records (tag, checksum,
    // offset, length); bytes 20 to 23 are the offset of the first record, and table takes that
    // record's four-byte tag so the expected warning can name it.
    damaged.replace(12 + 8, 4, "\x7f\xff\xff\xf0");
    writeWholeFile("damaged.ttf", damaged);
    std::string table = damaged.substr(12, 4);
    // Keeping only 200 bytes leaves some table beyond the end, but which one depends on the
    // shipped font, so this case checks only the ending of the message.
    writeWholeFile("cut.ttf", readWholeFile(distFile("font.ttf")).substr(0, 200));
    struct Case {
        const char* file;
        std::string warning;  // empty: some part past the end
    };
    const Case cases[] = {
        { "missing.ttf", "Warning: Could not open font file \"missing.ttf\", on-screen messages are not shown.\n" },
        { "empty.ttf", "Warning: Font file \"empty.ttf\" could not be baked, on-screen messages are not shown. "
                       "(too short for a TrueType font)\n" },
        { "garbage.ttf", "Warning: Font file \"garbage.ttf\" could not be baked, on-screen messages are not shown. "
                         "(not a TrueType font)\n" },
        { "damaged.ttf", "Warning: Font file \"damaged.ttf\" could not be baked, on-screen messages are not shown. "
                         "(table " + table + " lies past the end of the file)\n" },
        { "cut.ttf", "" },
        { "huge.ttf", "Warning: Font file \"huge.ttf\" is longer than 1048576 bytes, on-screen messages are not shown.\n" },
    };
    for (const Case& c : cases) {
        OverlayFont font;
        std::string output = captureStdout([&] { font.load(c.file); });
        if (c.warning.empty())
            EXPECT_NE(std::string::npos, output.find("past the end of the file)\n")) << output;
        else
            EXPECT_EQ(c.warning, output);
        // A failed load still counts as loaded, which is how the presenter test below sees the
        // warning only once over three frames.
        EXPECT_TRUE(font.isLoaded()) << "tried once only";
        EXPECT_FALSE(font.isUsable());
        EXPECT_EQ(0, litPixels(drawLine(font, "Vexa")));
    }
}

// Without font.ttf the messages still animate and the band is drawn; only the
// text is missing, and the warning comes once.
TEST(OverlayFont, PresenterRunsWithoutFontFile)
{
    PresenterFixture fixture(64, 32, false);
    GLPresenter& presenter = fixture.presenter();
    presenter.messages().addMessage("no font");
    std::vector<unsigned char> frame((size_t)64 * 32 * 2, 128);
    std::string output = captureStdout([&] {
        for (int i = 0; i < 3; ++i) {
            presenter.frameArrived(frame.data());
            presenter.step();
        }
    });
    // All stdout of the three frames is captured, so any other print during presenting would also
    // fail this.
    EXPECT_EQ("Warning: Could not open font file \"font.ttf\", on-screen messages are not shown.\n", output);
    EXPECT_GT(presenter.messages().bandHeight(), 0.0f);
    EXPECT_EQ((GLenum)GL_NO_ERROR, glGetError());
}
