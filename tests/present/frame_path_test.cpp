#include "PresenterFixture.h"
#include "support/PrivateXServer.h"
#include "quality/AAManager.h"
#include "quality/IPManager.h"
#include "quality/ScalingManager.h"

#include <GLFW/glfw3.h>
#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <gtest/gtest.h>
// Last: Xlib's macros would clash with names above.
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

// A frame with detail in every pixel: studio-range codes from a fixed
// sequence, so each pair has its own luma and chroma.
static std::vector<unsigned char> detailedFrame(int width, int height)
{
    std::vector<unsigned char> frame((size_t)width * height * 2);
    uint32_t state = 12345;
    for (size_t i = 0; i < frame.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        bool luma = i % 2 == 1;
        frame[i] = (unsigned char)(16 + (state >> 24) % (luma ? 220 : 225));
    }
    return frame;
}

static void presentFrame(GLPresenter& presenter, const std::vector<unsigned char>& frame)
{
    presenter.frameArrived(frame.data());
    presenter.step();
}

// What the X server shows of the window: RGB, top row first.
static std::vector<unsigned char> windowPixels(GLPresenter& presenter)
{
    // The last swap drawn by the X server before another client reads it.
    glFinish();
    XSync(glfwGetX11Display(), False);
    int x = 0, y = 0;
    glfwGetWindowPos(presenter.window().handle(), &x, &y);
    std::string file = "shown.rgb";
    runCommand("import -window root -crop " + std::to_string(presenter.windowWidth()) + "x" +
               std::to_string(presenter.windowHeight()) + "+" + std::to_string(x) + "+" + std::to_string(y) +
               " -depth 8 rgb:" + file);
    std::ifstream input(file, std::ios::binary);
    std::vector<unsigned char> pixels((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    EXPECT_EQ((size_t)presenter.windowWidth() * presenter.windowHeight() * 3, pixels.size());
    return pixels;
}

// The same after one frame.
static std::vector<unsigned char> showFrame(GLPresenter& presenter, const std::vector<unsigned char>& frame)
{
    presentFrame(presenter, frame);
    return windowPixels(presenter);
}

static int largestDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, size_t from = 0)
{
    int largest = 0;
    for (size_t i = from; i < a.size() && i < b.size(); ++i)
        largest = std::max(largest, std::abs((int)a[i] - (int)b[i]));
    return largest;
}

// With nothing between conversion and display and the output rectangle at
// the frame's size, the frame goes from the frame texture straight into the
// window. The window must show what the general path (conversion into a
// render texture, then the scaling pass) shows.
TEST(FramePath, DirectPassShowsWhatTheGeneralPathShows)
{
    struct Case {
        const char* name;
        int scalingMode;
        bool fullRange;
        bool offsetRectangle;  // 1:1 in a larger window: the rectangle does not start at the corner
    };
    const Case cases[] = {
        { "bilinear", 0, false, false },
        { "nearest neighbour", 1, false, false },
        { "1:1 in a larger window", 0, false, true },
        { "full range", 0, true, false },  // last: its message stays on screen for the cases after it
    };
    PrivateXServer xServer;  // the screen shows no other test's window
    ASSERT_TRUE(xServer.started());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PresenterFixture fixture(320, 180);
        GLPresenter& presenter = fixture.presenter();
        presenter.framePath().scalingManager()->mode = c.scalingMode;
        if (c.fullRange)
            presenter.toggleRGBRange();
        if (c.offsetRectangle) {
            glfwSetWindowSize(presenter.window().handle(), 400, 240);
            presenter.setOneToNFactor(1.0);
            presenter.updateViewport(400, 240);
        }
        std::vector<unsigned char> frame = detailedFrame(320, 180);
        // Until the window has its new size and a message its place.
        for (int i = 0; i < 60; ++i)
            presentFrame(presenter, frame);

        ASSERT_TRUE(presenter.framePath().drawsDirect());
        std::vector<unsigned char> direct = showFrame(presenter, frame);
        presenter.framePath().allowDirectPath(false);
        ASSERT_FALSE(presenter.framePath().drawsDirect());
        std::vector<unsigned char> general = showFrame(presenter, frame);
        // Below the message band where the range change put its message: the
        // band moves and, on a slow machine, may expire between the two.
        size_t from = c.fullRange ? (size_t)80 * presenter.windowWidth() * 3 : 0;
        EXPECT_LE(largestDifference(direct, general, from), 1);
        // Not a blank window on both sides.
        EXPECT_GT(*std::max_element(direct.begin(), direct.end()), 200);

        // A screenshot taken after a direct frame holds that frame too.
        presenter.framePath().allowDirectPath(true);
        presentFrame(presenter, frame);
        GLRenderTexture& finished = presenter.framePath().finishedFrame();
        std::vector<unsigned char> fromDirect = readTextureRGBA(finished.texture(), 320, 180);
        presenter.framePath().allowDirectPath(false);
        presentFrame(presenter, frame);
        EXPECT_EQ(fromDirect, readTextureRGBA(presenter.framePath().finishedFrame().texture(), 320, 180));
    }
}

// A source that stops sends no frames, but its messages are drawn: the window
// is drawn again from the last frame. After frames that went straight into
// the window, that picture must keep its colours, whether the redraw takes
// the direct pass again or converts the held frame for the general path.
TEST(FramePath, RedrawWithoutNewFramesKeepsThePicture)
{
    struct Case {
        const char* name;
        bool directRedraw;
        bool fullRange;
    };
    const Case cases[] = {
        { "direct pass again", true, false },
        { "general path after direct frames", false, false },
        { "general path after direct frames, full range", false, true },
    };
    PrivateXServer xServer;
    ASSERT_TRUE(xServer.started());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PresenterFixture fixture(320, 180);
        GLPresenter& presenter = fixture.presenter();
        if (c.fullRange)
            presenter.toggleRGBRange();
        std::vector<unsigned char> frame = detailedFrame(320, 180);
        for (int i = 0; i < 60; ++i)
            presentFrame(presenter, frame);
        ASSERT_TRUE(presenter.framePath().drawsDirect());
        std::vector<unsigned char> before = showFrame(presenter, frame);

        // No frame for a while, then the source's message.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        presenter.framePath().allowDirectPath(c.directRedraw);
        presenter.messages().addMessage("Source lost");
        for (int i = 0; i < 5; ++i)
            presenter.redraw();
        std::vector<unsigned char> held = windowPixels(presenter);
        // The bottom rows, well below the message band.
        size_t from = (size_t)150 * presenter.windowWidth() * 3;
        EXPECT_LE(largestDifference(before, held, from), 1);
        EXPECT_GT(*std::max_element(held.begin() + (ptrdiff_t)from, held.end()), 200);
    }
}

// Anti-aliasing, filters or a scaled rectangle take the general path.
TEST(FramePath, ProcessingOrScalingTakesTheGeneralPath)
{
    PresenterFixture fixture(320, 180);
    GLPresenter& presenter = fixture.presenter();
    EXPECT_TRUE(presenter.framePath().drawsDirect());
    presenter.framePath().aaManager()->mode = 1;
    EXPECT_FALSE(presenter.framePath().drawsDirect());
    presenter.framePath().aaManager()->mode = 0;
    presenter.framePath().ipManager()->toggleFilter(IPManager::GAMMA_CORRECTION);
    EXPECT_FALSE(presenter.framePath().drawsDirect());
    presenter.framePath().ipManager()->toggleFilter(IPManager::GAMMA_CORRECTION);
    presenter.framePath().scalingManager()->mode = 2;
    EXPECT_FALSE(presenter.framePath().drawsDirect());
    presenter.framePath().scalingManager()->mode = 0;
    presenter.updateViewport(640, 360);
    EXPECT_FALSE(presenter.framePath().drawsDirect()) << "enlarged";
    presenter.updateViewport(320, 180);
    EXPECT_TRUE(presenter.framePath().drawsDirect());
}
