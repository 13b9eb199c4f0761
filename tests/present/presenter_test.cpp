/*
 * Drives GLPresenter through a PresenterFixture and checks the results against GL, GLFW and X
 * queries: the window, the frame texture, the conversion uniforms, the viewport layout and
 * full-screen switching. Frames carry two bytes per pixel; greyFrame builds them, and they reach
 * the screen only through frameArrived followed by step. Window-system changes arrive later than
 * the calls that cause them, so tests that move or resize call settleWindowEvents before reading
 * anything back. The glfwGetVideoMode wrapper and its flag are shared by the whole test program,
 * so any test that sets the flag has to clear it again.
 */
#include "PresenterFixture.h"
#include "support/PrivateXServer.h"

#include "gl/GLFragmentProgram.h"
#include "present/MessageOverlay.h"

#include <GLFW/glfw3.h>
#include <sstream>
#include <gtest/gtest.h>
// Last: Xlib's macros would clash with names above.
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <unistd.h>

// Each pixel is the pair 128 then luma; the conversion tests show luma 16 coming out black and 235
// white in limited range.
static std::vector<unsigned char> greyFrame(int width, int height, unsigned char luma)
{
    std::vector<unsigned char> frame((size_t)width * height * 2);
    for (size_t i = 0; i < frame.size(); i += 2) {
        frame[i] = 128;
        frame[i + 1] = luma;
    }
    return frame;
}

// X reports moves and resizes some time after they are made.
static void settleWindowEvents()
{
    // Pumps events for at most ten 20 ms waits, giving the X server up to about 0.2 s to deliver
    // pending moves and resizes.
    for (int i = 0; i < 10; ++i)
        glfwWaitEventsTimeout(0.02);
}

// Precondition: the overlay holds at least one message, since back() is called without a check.
static std::string lastMessage(GLPresenter& presenter)
{
    return presenter.messages().messages().back().text;
}

TEST(GLPresenter, SetUpOpensTheWindowAsSpecifiedForTheFrame)
{
    PresenterFixture fixture(720, 576);
    GLPresenter& presenter = fixture.presenter();
    EXPECT_EQ(720, presenter.framePath().width());
    EXPECT_EQ(576, presenter.framePath().height());
    // The prelude starts with a GLSL version line and passes the frame size to shaders as
    // preprocessor defines.
    EXPECT_EQ("#version 450 compatibility\n#define FRAME_WIDTH 720\n#define FRAME_HEIGHT 576\n", presenter.prelude());
    EXPECT_DOUBLE_EQ(16.0 / 9.0, presenter.aspectRatio());
    // -1 is the starting one-to-N factor; the viewport cases below show that both it and 0 leave
    // scaling off.
    EXPECT_EQ(-1.0, presenter.oneToNFactor());
    EXPECT_FALSE(presenter.window().isFullscreen() || presenter.window().vsync() || presenter.framePath().isFullRange());
    EXPECT_TRUE(presenter.isRunning());

    int x = 0, y = 0, width = 0, height = 0;
    glfwGetWindowPos(presenter.window().handle(), &x, &y);
    glfwGetWindowSize(presenter.window().handle(), &width, &height);
    EXPECT_EQ(10, x);
    EXPECT_EQ(10, y);
    EXPECT_EQ(720, width);
    EXPECT_EQ(576, height);
    EXPECT_EQ(GLFW_OPENGL_COMPAT_PROFILE, glfwGetWindowAttrib(presenter.window().handle(), GLFW_OPENGL_PROFILE));
    std::string found;
    // Searches the windows of this process by exact title; an empty result means the title
    // differs.
    runCommand("xdotool search --all --pid " + std::to_string(getpid()) + " --name 'Vexa version 5.1734 built on 2013/10/06 12:52:19'", &found);
    EXPECT_FALSE(found.empty()) << "window title";

    // The frame texture: two pixels per texel, nearest, clamped.
    GLint texelsWide = 0, texelsHigh = 0, format = 0, filter = 0, wrap = 0;
    glBindTexture(GL_TEXTURE_2D, presenter.framePath().frameTexture());
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &texelsWide);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &texelsHigh);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    // 720 pixels become 360 texels: each RGBA8 texel holds four bytes, which is two pixels at two
    // bytes each.
    EXPECT_EQ(360, texelsWide);
    EXPECT_EQ(576, texelsHigh);
    EXPECT_EQ(GL_RGBA8, format);
    EXPECT_EQ(GL_NEAREST, filter);
    EXPECT_EQ(GL_CLAMP, wrap);
    EXPECT_EQ(720, presenter.framePath().renderTextureA()->width());
    EXPECT_EQ(576, presenter.framePath().renderTextureB()->height());

    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(0, viewport[0]);
    // A 720x576 window at 16:9 gives picture height 720 * 9 / 16 = 405; the bars are (576 - 405) /
    // 2 = 85.5 each, truncated to 85.
    EXPECT_EQ(85, viewport[1]) << "720x576 at 16:9: bars above and below";
    EXPECT_EQ(720, viewport[2]);
    EXPECT_EQ(405, viewport[3]);
    EXPECT_EQ((GLenum)GL_NO_ERROR, glGetError());
}

TEST(GLPresenter, UploadsOnlyNewFramesAndOnlyTheNewest)
{
    PresenterFixture fixture(64, 32);
    GLPresenter& presenter = fixture.presenter();
    GLRenderTexture& a = *presenter.framePath().renderTextureA();

    // Marked, so a conversion would show.
    a.bindAsTargetAndClear();
    // After the clear the alpha byte is 0, so a non-zero alpha after step would mean a conversion
    // ran.
    a.unbindAsTarget();
    EXPECT_TRUE(presenter.step());
    EXPECT_EQ(0u, presenter.uploadedCount());
    EXPECT_EQ(0, readTextureRGBA(a.texture(), 64, 32)[3]) << "no frame, no conversion";

    std::vector<unsigned char> dark = greyFrame(64, 32, 16), bright = greyFrame(64, 32, 235);
    presenter.frameArrived(dark.data());
    presenter.frameArrived(bright.data());
    EXPECT_TRUE(presenter.step());
    // Two frames arrived before one step: uploadedCount reaches 2, yet the texture shows only the
    // later, brighter one.
    EXPECT_EQ(2u, presenter.uploadedCount());
    std::vector<unsigned char> pixels = readTextureRGBA(a.texture(), 64, 32);
    EXPECT_EQ(255, pixels[0]) << "the second frame is the one shown";
    // size() - 2 is the blue byte of the last RGBA pixel, so both ends of the picture are checked.
    EXPECT_EQ(255, pixels[pixels.size() - 2]);

    presenter.frameArrived(dark.data());
    EXPECT_TRUE(presenter.step());
    EXPECT_EQ(3u, presenter.uploadedCount());
    EXPECT_EQ(0, readTextureRGBA(a.texture(), 64, 32)[0]);

    std::string lines = captureStdout([&] { presenter.shutdown(); });
    EXPECT_EQ("Starting capture threads shutdown...\n"
              "Capture shutdown finished, OpenGL shutdown...\n"
              "OpenGL shutdown finished...\n",
              lines);
    // After shutdown no texture or program is held, frameArrived no longer counts, and step
    // returns false.
    EXPECT_EQ(nullptr, presenter.framePath().renderTextureA());
    EXPECT_EQ(nullptr, presenter.framePath().conversionProgram());
    EXPECT_EQ(0u, presenter.framePath().frameTexture());
    presenter.frameArrived(bright.data());
    EXPECT_EQ(3u, presenter.frameCount()) << "a frame after shutdown is dropped";
    EXPECT_FALSE(presenter.step());
    presenter.render();  // does nothing
}

TEST(GLPresenter, ToggleRGBRangeSetsTheUniformsAndSaysSo)
{
    PresenterFixture fixture(64, 32);
    GLPresenter& presenter = fixture.presenter();
    GLuint program = presenter.framePath().conversionProgram()->handle();
    // A missing uniform gives location -1, and reading it raises a GL error without writing, so
    // the -1 start value keeps such a case from passing as 0.
    auto uniform = [program](const char* name) {
        GLfloat value = -1.0f;
        glGetUniformfv(program, glGetUniformLocation(program, name), &value);
        return value;
    };
    struct Range {
        bool fullRange;
        float lowB, scale1, scale2;
        const char* message;
    };
    // Limited range stretches luma 16..235 to 0..255 (255 / 219, as 235 - 16 = 219) and chroma by
    // 255 / 224 (240 - 16); full range uses offset 0 and scale 1. The first row checks the start
    // values without a toggle, and each later row toggles once more.
    const Range ranges[] = {
        { false, 16.0f / 255.0f, 255.0f / 219.0f, 255.0f / 224.0f, nullptr },  // the shader's own start values
        { true, 0.0f, 1.0f, 1.0f, "Full range RGB mode" },
        { false, 16.0f / 255.0f, 255.0f / 219.0f, 255.0f / 224.0f, "Limited range RGB mode" },
        { true, 0.0f, 1.0f, 1.0f, "Full range RGB mode" },
    };
    for (const Range& range : ranges) {
        if (range.message) {
            std::string output = captureStdout([&] { presenter.toggleRGBRange(); });
            EXPECT_EQ("", output) << "shown on screen only";
            EXPECT_EQ(range.message, lastMessage(presenter));
        }
        EXPECT_EQ(range.fullRange, presenter.framePath().isFullRange());
        EXPECT_FLOAT_EQ(range.lowB, uniform("lowB"));
        EXPECT_FLOAT_EQ(range.scale1, uniform("scale1"));
        EXPECT_FLOAT_EQ(range.scale2, uniform("scale2"));
    }

    // Full range passes the levels as they come: luma 16 is no longer black.
    std::vector<unsigned char> pixels = fixture.convert(greyFrame(64, 32, 16));
    // The red byte of the first pixel: under limited range luma 16 would come out as 0.
    EXPECT_EQ(16, pixels[0]);
}

TEST(GLPresenter, ViewportFollowsAspectAndOneToNScaling)
{
    PresenterFixture fixture(1280, 720);
    GLPresenter& presenter = fixture.presenter();
    struct Case {
        double aspect, factor;
        int windowWidth, windowHeight;
        int x, y, width, height;
        int overlayWidth, overlayHeight;
    };
    const double wide = 16.0 / 9.0, narrow = 4.0 / 3.0, off = -1.0;
    // Without a factor the picture fits the aspect inside the window and is centred. For example,
    // 1000x1000 at 16:9 gives height 1000 * 9 / 16 = 562.5, truncated to 562, and y = (1000 - 562)
    // / 2 = 219. In this case the overlay takes the whole window size.
    const Case cases[] = {
        { wide, off, 1280, 720, 0, 0, 1280, 720, 1280, 720 },
        { wide, off, 1280, 1024, 0, 152, 1280, 720, 1280, 1024 },
        { narrow, off, 1920, 1080, 240, 0, 1440, 1080, 1920, 1080 },
        { wide, off, 1000, 1000, 0, 219, 1000, 562, 1000, 1000 },        // 562.5 truncated
        { narrow, off, 1000, 700, 33, 0, 933, 700, 1000, 700 },          // 933.33 truncated, 67 / 2 truncated
        { wide, 2.0, 1920, 1080, -320, -180, 2560, 1440, 2560, 1440 },
        { wide, 1.0, 1920, 1080, 320, 180, 1280, 720, 1280, 720 },
        { narrow, 1.3, 1000, 700, -332, -118, 1664, 936, 1664, 936 },
        { wide, 0.5, 1281, 721, 320, 180, 640, 360, 640, 360 },          // halving truncates toward zero
        { wide, 0.0, 1280, 720, 0, 0, 1280, 720, 1280, 720 },            // factor 0 is off
        { wide, off, 0, 0, 0, 0, 0, 0, 0, 0 },                           // minimised
        { wide, off, 640, 0, 320, 0, 0, 0, 640, 0 },
        { wide, off, 0, 480, 0, 240, 0, 0, 0, 480 },
    };
    for (const Case& c : cases) {
        // With a factor the picture is the frame size times the factor, aspect ignored, and
        // centred even when larger than the window. For example, 1280 * 1.3 = 1664 in a 1000-wide
        // window gives x = (1000 - 1664) / 2 = -332. The overlay then takes the picture size.
        presenter.setAspectRatio(c.aspect);
        presenter.setOneToNFactor(c.factor);
        presenter.updateViewport(c.windowWidth, c.windowHeight);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        SCOPED_TRACE(testing::Message() << c.windowWidth << "x" << c.windowHeight << " aspect " << c.aspect
                                        << " factor " << c.factor);
        EXPECT_EQ(c.x, viewport[0]);
        EXPECT_EQ(c.y, viewport[1]);
        EXPECT_EQ(c.width, viewport[2]);
        EXPECT_EQ(c.height, viewport[3]);
        // The window size is stored even when it is 0, as in the minimised cases.
        EXPECT_EQ(c.windowWidth, presenter.windowWidth());
        EXPECT_EQ(c.windowHeight, presenter.windowHeight());
        EXPECT_EQ(c.overlayWidth, presenter.messages().width());
        EXPECT_EQ(c.overlayHeight, presenter.messages().height());
    }
    EXPECT_EQ((GLenum)GL_NO_ERROR, glGetError());
}

TEST(GLPresenter, FullScreenAndBackRestoresPositionAndClientSize)
{
    PresenterFixture fixture(640, 360);
    GLPresenter& presenter = fixture.presenter();
    // This position and client size are what the return to windowed mode has to bring back.
    glfwSetWindowPos(presenter.window().handle(), 200, 150);
    glfwSetWindowSize(presenter.window().handle(), 800, 500);
    settleWindowEvents();

    presenter.toggleFullscreen();
    settleWindowEvents();
    EXPECT_TRUE(presenter.window().isFullscreen());
    EXPECT_EQ("Fullscreen Mode", lastMessage(presenter));
    // Full screen is expected at 0,0, at the primary monitor's current mode size and without
    // decorations.
    const GLFWvidmode* mode = glfwGetVideoMode(glfwGetPrimaryMonitor());
    int x = -1, y = -1, width = 0, height = 0;
    glfwGetWindowPos(presenter.window().handle(), &x, &y);
    glfwGetWindowSize(presenter.window().handle(), &width, &height);
    EXPECT_EQ(0, x);
    EXPECT_EQ(0, y);
    EXPECT_EQ(mode->width, width);
    EXPECT_EQ(mode->height, height);
    EXPECT_EQ(GLFW_FALSE, glfwGetWindowAttrib(presenter.window().handle(), GLFW_DECORATED));
    EXPECT_EQ(mode->width, presenter.windowWidth());
    EXPECT_EQ(mode->height, presenter.windowHeight());

    presenter.toggleFullscreen();
    settleWindowEvents();
    EXPECT_FALSE(presenter.window().isFullscreen());
    EXPECT_EQ("Windowed Mode", lastMessage(presenter));
    glfwGetWindowPos(presenter.window().handle(), &x, &y);
    glfwGetWindowSize(presenter.window().handle(), &width, &height);
    EXPECT_EQ(200, x);
    EXPECT_EQ(150, y);
    EXPECT_EQ(800, width);
    EXPECT_EQ(500, height);
    EXPECT_EQ(GLFW_TRUE, glfwGetWindowAttrib(presenter.window().handle(), GLFW_DECORATED));
    EXPECT_EQ(800, presenter.windowWidth());
    EXPECT_EQ(500, presenter.windowHeight());
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(0, viewport[0]);
    // 800x500 at the default 16:9 gives height 800 * 9 / 16 = 450 and y = (500 - 450) / 2 = 25.
    EXPECT_EQ(25, viewport[1]);
    EXPECT_EQ(800, viewport[2]);
    EXPECT_EQ(450, viewport[3]);
}

// A start-up resizeTo is laid out at once, not at the first size event.
TEST(GLPresenter, StartUpResizeIsLaidOutBeforeTheFirstPoll)
{
    // With resizeTo(360) a 1280x720 frame gives a 640x360 window, and the viewport is expected to
    // match before any event is polled.
    PresenterFixture fixture(1280, 720, true, "resizeTo(360)\n");
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(640, fixture.presenter().windowWidth());
    EXPECT_EQ(360, fixture.presenter().windowHeight());
    EXPECT_EQ(640, viewport[2]);
    EXPECT_EQ(360, viewport[3]);
}

// Some window systems give GLFW no video mode for the monitor. The test
// program links with glfwGetVideoMode wrapped, so a test can take it away.
static bool videoModeTakenAway = false;
// __real_ and __wrap_ follow the GNU linker's --wrap naming: calls to glfwGetVideoMode reach the
// wrapper, which reaches the library through __real_.
extern "C" const GLFWvidmode* __real_glfwGetVideoMode(GLFWmonitor* monitor);
extern "C" const GLFWvidmode* __wrap_glfwGetVideoMode(GLFWmonitor* monitor)
{
    return videoModeTakenAway ? nullptr : __real_glfwGetVideoMode(monitor);
}

TEST(GLPresenter, FullScreenWithoutAVideoModeStaysWindowedAndSaysSo)
{
    PresenterFixture fixture(640, 360);
    GLPresenter& presenter = fixture.presenter();
    videoModeTakenAway = true;
    std::string log = captureStdout([&] { presenter.toggleFullscreen(); });
    // The flag is cleared straight after the toggle and before any check, so a failing expectation
    // cannot leave later tests without a video mode.
    videoModeTakenAway = false;
    EXPECT_FALSE(presenter.window().isFullscreen());
    EXPECT_EQ("Full screen not available", lastMessage(presenter));
    EXPECT_EQ(GLFW_TRUE, glfwGetWindowAttrib(presenter.window().handle(), GLFW_DECORATED));
    EXPECT_NE(std::string::npos, log.find("Warning: Full screen is not available")) << log;
    presenter.toggleFullscreen();  // with a mode again, it works
    EXPECT_TRUE(presenter.window().isFullscreen());
}

// The bars around the picture are black, not what an earlier layout left there.
TEST(GLPresenter, BarsAroundThePictureAreCleared)
{
    // The screen is read where the window is: no window of a test running
    // alongside may lie over it there.
    PrivateXServer xServer;
    // The capture reads the root window, so it relies on a server that only this test's window
    // draws to.
    ASSERT_TRUE(xServer.started());
    PresenterFixture fixture(160, 90);
    GLPresenter& presenter = fixture.presenter();
    std::vector<unsigned char> white = greyFrame(160, 90, 235);
    for (int i = 0; i < 2; ++i) {  // both buffers of the window show the 16:9 picture
        presenter.frameArrived(white.data());
        presenter.step();
    }
    // At 4:3 a 160x90 window narrows the picture to 90 * 4 / 3 = 120 wide, placed at x = (160 -
    // 120) / 2 = 20. That leaves 20-pixel side strips which had shown white picture in the two
    // frames before.
    presenter.setAspectRatio(4.0 / 3.0);
    presenter.updateViewport(160, 90);
    presenter.frameArrived(white.data());
    presenter.step();

    // What the X server shows of the window, once it has drawn the last swap.
    XSync(glfwGetX11Display(), False);
    std::string shown;
    // Captures the window's region at 10,10 from the root window as raw 8-bit RGB, printed three
    // decimal values per line, rows from the top.
    runCommand("import -window root -crop 160x90+10+10 -depth 8 rgb:- | od -An -v -tu1 -w3", &shown);
    std::istringstream rows(shown);
    std::vector<int> values;
    for (int value; rows >> value;)
        values.push_back(value);
    ASSERT_EQ(160u * 90u * 3u, values.size());
    // Rows are indexed from the top, as in the capture, unlike the bottom-up y of a GL viewport.
    auto pixel = [&](int x, int yFromTop) { return &values[((size_t)yFromTop * 160 + x) * 3]; };
    const int* left = pixel(5, 45);  // the viewport starts at x = 20
    const int* centre = pixel(80, 60);
    EXPECT_EQ(0, left[0] + left[1] + left[2]);
    // White, or white under the messages' band of earlier tests.
    EXPECT_GT(centre[1], 150);
}
