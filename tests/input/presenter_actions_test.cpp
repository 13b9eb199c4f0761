/*
 * Drives PresenterActions against a real GLPresenter from PresenterFixture. It checks both the
 * on-screen messages each action produces and the state that results in the window, viewport and
 * quality managers. messagesOf runs one action and returns only the message texts it added, so
 * each expectation sees exactly that action's output. Window sizes are read back through GLFW
 * after settleWindowEvents has pumped events. Most tests pass a null audio renderer; the sound
 * tests build a DeckLinkCapture and an AudioRenderer on SDL's dummy driver and tear them down in
 * reverse order.
 */
#include "present/PresenterFixture.h"

#include "audio/AudioRenderer.h"
#include "capture/DeckLinkCapture.h"
#include "core/FormatString.h"
#include "input/PresenterActions.h"
#include "present/MessageOverlay.h"
#include "quality/AAManager.h"
#include "quality/IPManager.h"
#include "quality/ScalingManager.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

// Runs one action and returns the messages it put on screen.
template <typename Action>
static std::vector<std::string> messagesOf(GLPresenter& presenter, Action action)
{
    // Only messages added after this index belong to the action, so earlier ones, such as those
    // from set-up, are left out.
    size_t first = presenter.messages().messages().size();
    action();
    std::vector<std::string> texts;
    const auto& messages = presenter.messages().messages();
    for (size_t i = first; i < messages.size(); ++i)
        texts.push_back(messages[i].text);
    return texts;
}

static std::vector<std::string> one(const std::string& text)
{
    return std::vector<std::string>{text};
}

// X reports resizes some time after they are made.
static void settleWindowEvents()
{
    // Ten waits of up to 20 ms each give pending resize events up to about 200 ms to reach GLFW
    // before any size is read.
    for (int i = 0; i < 10; ++i)
        glfwWaitEventsTimeout(0.02);
}

struct WindowSize {
    int width, height;
    bool operator==(const WindowSize& other) const { return width == other.width && height == other.height; }
};

static WindowSize windowSize(GLPresenter& presenter)
{
    WindowSize size = {0, 0};
    glfwGetWindowSize(presenter.window().handle(), &size.width, &size.height);
    return size;
}

static std::vector<int> viewport()
{
    // GL_VIEWPORT gives x, y, width and height in that order, which is the order the expected
    // vectors use.
    GLint box[4] = {};
    glGetIntegerv(GL_VIEWPORT, box);
    return std::vector<int>(box, box + 4);
}

// The width follows the height at 16:9 and is truncated: 480 * 16 / 9 is 853.33, giving 853x480,
// while 576 gives 1024 exactly. From full screen, the window is first made windowed, which adds
// its own message before the resize message.
TEST(PresenterActions, ResizeToGivesA16By9WindowAndLeavesFullScreenFirst)
{
    PresenterFixture fixture(1280, 720);
    GLPresenter& presenter = fixture.presenter();
    PresenterActions actions(presenter, nullptr);

    EXPECT_EQ(one("Resized to 853x480"), messagesOf(presenter, [&] { actions.resizeTo(480); }));
    settleWindowEvents();
    EXPECT_EQ((WindowSize{853, 480}), windowSize(presenter));

    presenter.toggleFullscreen();
    settleWindowEvents();
    EXPECT_EQ((std::vector<std::string>{"Windowed Mode", "Resized to 1024x576"}),
              messagesOf(presenter, [&] { actions.resizeTo(576); }));
    settleWindowEvents();
    EXPECT_FALSE(presenter.window().isFullscreen());
    EXPECT_EQ((WindowSize{1024, 576}), windowSize(presenter));
}

TEST(PresenterActions, ResizeToRefusesHeightsNoWindowCanHave)
{
    PresenterFixture fixture(1280, 720);
    GLPresenter& presenter = fixture.presenter();
    PresenterActions actions(presenter, nullptr);
    presenter.toggleFullscreen();
    settleWindowEvents();
    WindowSize before = windowSize(presenter);

    // Zero or negative sizes would end the process inside Xlib or GLFW.
    const int heights[] = {0, -1, -720, INT_MIN, 9217, 1 << 27, INT_MAX};
    // A refused height changes nothing and the window stays full screen, so the height is checked
    // before full screen is left. 9217 is refused along with the non-positive heights.
    for (int height : heights) {
        EXPECT_EQ(one(formatString("Invalid window height %d requested", height)),
                  messagesOf(presenter, [&] { actions.resizeTo(height); }));
        EXPECT_TRUE(presenter.window().isFullscreen()) << height;
    }
    settleWindowEvents();
    EXPECT_EQ(before, windowSize(presenter));

    // The smallest window is taken.
    presenter.toggleFullscreen();
    // A height of 1 gives 16 / 9 = 1.78, which is truncated to a width of 1.
    EXPECT_EQ(one("Resized to 1x1"), messagesOf(presenter, [&] { actions.resizeTo(1); }));
    settleWindowEvents();
    EXPECT_EQ((WindowSize{1, 1}), windowSize(presenter));
}

// switchAspect keeps the window size and lays out the viewport again. At 4:3 in a 1280x720 window
// the picture is 720 * 4 / 3 = 960 wide and centred at x = (1280 - 960) / 2 = 160. Back at 16:9 it
// fills the window again.
TEST(PresenterActions, SwitchAspectKeepsTheWindowSizeAndLaysOutAgain)
{
    PresenterFixture fixture(1280, 720);
    GLPresenter& presenter = fixture.presenter();
    PresenterActions actions(presenter, nullptr);
    settleWindowEvents();

    EXPECT_EQ(one("Set 4:3 aspect ratio"), messagesOf(presenter, [&] { actions.switchAspect(); }));
    settleWindowEvents();
    EXPECT_DOUBLE_EQ(4.0 / 3.0, presenter.aspectRatio());
    EXPECT_EQ((WindowSize{1280, 720}), windowSize(presenter));
    EXPECT_EQ((std::vector<int>{160, 0, 960, 720}), viewport());

    EXPECT_EQ(one("Set 16:9 aspect ratio"), messagesOf(presenter, [&] { actions.switchAspect(); }));
    settleWindowEvents();
    EXPECT_DOUBLE_EQ(16.0 / 9.0, presenter.aspectRatio());
    EXPECT_EQ((WindowSize{1280, 720}), windowSize(presenter));
    EXPECT_EQ((std::vector<int>{0, 0, 1280, 720}), viewport());

    // A window too small to shrink by a pixel is laid out directly.
    actions.resizeTo(1);
    settleWindowEvents();
    EXPECT_EQ(one("Set 4:3 aspect ratio"), messagesOf(presenter, [&] { actions.switchAspect(); }));
    settleWindowEvents();
    EXPECT_EQ((WindowSize{1, 1}), windowSize(presenter));
}

// The 1:N viewport is the window size times the factor, centred on the window. Factor 2 gives
// 2560x1440 at (1280 - 2560) / 2 = -640 and (720 - 1440) / 2 = -360. Factor 0.5 gives 640x360 at
// 320, 180. oneToNFactor reads -1 while scaling is off.
TEST(PresenterActions, OneToNScalingTogglesAndRefusesFactorsWithoutAViewport)
{
    PresenterFixture fixture(1280, 720);
    GLPresenter& presenter = fixture.presenter();
    PresenterActions actions(presenter, nullptr);
    settleWindowEvents();

    EXPECT_EQ(one("Enabled 1:2.0 scaling"), messagesOf(presenter, [&] { actions.toggleOneToNScaling(2.0f); }));
    EXPECT_EQ(2.0, presenter.oneToNFactor());
    EXPECT_EQ((std::vector<int>{-640, -360, 2560, 1440}), viewport());
    // Whatever the factor, a second toggle switches it off.
    EXPECT_EQ(one("Disabled 1:N scaling"), messagesOf(presenter, [&] { actions.toggleOneToNScaling(NAN); }));
    EXPECT_EQ(-1.0, presenter.oneToNFactor());
    EXPECT_EQ((std::vector<int>{0, 0, 1280, 720}), viewport());

    // Each refused factor is echoed with %g, leaves scaling off and leaves the viewport at the
    // full window. The list covers zero, negatives, NaN and infinity, and also very small and very
    // large positive values.
    const float refused[] = {0.0f, -1.0f, -2.0f, 0.0001f, NAN, INFINITY, 1e30f, 2e6f};
    for (float factor : refused) {
        EXPECT_EQ(one(formatString("Invalid 1:N scaling factor %g requested", factor)),
                  messagesOf(presenter, [&] { actions.toggleOneToNScaling(factor); }));
        EXPECT_EQ(-1.0, presenter.oneToNFactor()) << factor;
    }
    EXPECT_EQ((std::vector<int>{0, 0, 1280, 720}), viewport());

    EXPECT_EQ(one("Enabled 1:0.5 scaling"), messagesOf(presenter, [&] { actions.toggleOneToNScaling(0.5f); }));
    EXPECT_EQ((std::vector<int>{320, 180, 640, 360}), viewport());
}

// The fixture's window starts with VSYNC off, so the first toggle enables it.
TEST(PresenterActions, VSyncTogglesWithItsMessages)
{
    PresenterFixture fixture(640, 360);
    GLPresenter& presenter = fixture.presenter();
    PresenterActions actions(presenter, nullptr);
    EXPECT_EQ(one("Enabled VSYNC"), messagesOf(presenter, [&] { actions.toggleVSync(); }));
    EXPECT_TRUE(presenter.window().vsync());
    EXPECT_EQ(one("Disabled VSYNC"), messagesOf(presenter, [&] { actions.toggleVSync(); }));
    EXPECT_FALSE(presenter.window().vsync());
}

// changeAA and changeScaling step to the next mode, and stepping past the last mode wraps to the
// start. setAA and setScaling take an index and refuse one out of range, leaving the mode as the
// last valid call set it.
TEST(PresenterActions, ModeStepsWrapAndOutOfRangeModesChangeNothing)
{
    PresenterFixture fixture(1280, 720);
    GLPresenter& presenter = fixture.presenter();
    AAManager& aa = *presenter.framePath().aaManager();
    ScalingManager& scaling = *presenter.framePath().scalingManager();
    PresenterActions actions(presenter, nullptr);

    aa.mode = 3;
    EXPECT_EQ(one("AA mode set to SMAA"), messagesOf(presenter, [&] { actions.changeAA(); }));
    EXPECT_EQ(one("AA mode set to None"), messagesOf(presenter, [&] { actions.changeAA(); }));
    EXPECT_EQ(one("AA mode set to PXAA"), messagesOf(presenter, [&] { actions.setAA(2); }));
    EXPECT_EQ(one("Invalid AA mode 5 requested"), messagesOf(presenter, [&] { actions.setAA(5); }));
    EXPECT_EQ(one("Invalid AA mode -1 requested"), messagesOf(presenter, [&] { actions.setAA(-1); }));
    EXPECT_EQ(2, aa.mode);

    scaling.mode = 2;
    EXPECT_EQ(one("Scaling mode set to Adaptive Lanczos"), messagesOf(presenter, [&] { actions.changeScaling(); }));
    EXPECT_EQ(one("Scaling mode set to Bilinear"), messagesOf(presenter, [&] { actions.changeScaling(); }));
    EXPECT_EQ(one("Scaling mode set to Nearest Neighbour"), messagesOf(presenter, [&] { actions.setScaling(1); }));
    EXPECT_EQ(one("Invalid scaling mode 4 requested"), messagesOf(presenter, [&] { actions.setScaling(4); }));
    EXPECT_EQ(one("Invalid scaling mode -1 requested"), messagesOf(presenter, [&] { actions.setScaling(-1); }));
    EXPECT_EQ(1, scaling.mode);
}

// adjustLocalContrast, adjustGamma, adjustPredicate (either bound) and adjustVolume refuse NaN and
// both infinities, naming the value as %g prints it, so no such value is stored in a setting.
TEST(PresenterActions, NumbersThatWouldStickInASettingAreRefused)
{
    PresenterFixture fixture(640, 360);
    GLPresenter& presenter = fixture.presenter();
    AAManager& aa = *presenter.framePath().aaManager();
    IPManager& ip = *presenter.framePath().ipManager();
    PresenterActions actions(presenter, nullptr);
    // The settings are read first so the checks after the loop can show that none of the refused
    // calls changed them.
    float contrast = ip.contrastIncrease(), gamma = ip.gamma();
    float fac = aa.predicateFac(), facN = aa.predicateFacN();

    for (float bad : {NAN, INFINITY, -INFINITY}) {
        std::string text = formatString("%g", bad);
        EXPECT_EQ(one("Invalid argument " + text + " for adjustLocalContrast ignored"),
                  messagesOf(presenter, [&] { actions.adjustLocalContrast(bad); }));
        EXPECT_EQ(one("Invalid argument " + text + " for adjustGamma ignored"),
                  messagesOf(presenter, [&] { actions.adjustGamma(bad); }));
        EXPECT_EQ(one("Invalid argument " + text + " for adjustPredicate ignored"),
                  messagesOf(presenter, [&] { actions.adjustPredicate(0.01f, bad); }));
        EXPECT_EQ(one("Invalid argument " + text + " for adjustPredicate ignored"),
                  messagesOf(presenter, [&] { actions.adjustPredicate(bad, 0.01f); }));
        // Refused before the audio renderer is asked for.
        EXPECT_EQ(one("Invalid argument " + text + " for adjustVolume ignored"),
                  messagesOf(presenter, [&] { actions.adjustVolume(bad); }));
    }
    EXPECT_EQ(contrast, ip.contrastIncrease());
    EXPECT_EQ(gamma, ip.gamma());
    EXPECT_EQ(fac, aa.predicateFac());
    EXPECT_EQ(facN, aa.predicateFacN());

    // Finite values are handed on as they are.
    EXPECT_EQ(one("Adjusted predicate range to: 0.08 - 0.13"), messagesOf(presenter, [&] { actions.adjustPredicate(-0.02f, 0.01f); }));
}

// The renderer reads from a DeckLinkCapture and shows its messages through the presenter. Volume
// moves by the given step from the renderer's start, from 75% up to 85% and back. boostAudioLevels
// reports the resulting factor, which is 3 after a step of 2. With the largest and smallest int
// steps the factor ends at 65535 and 1.
TEST(PresenterActions, SoundActionsReachTheRendererAndTheBoostStepIsHeld)
{
    PresenterFixture fixture(640, 360);
    GLPresenter& presenter = fixture.presenter();
    // The dummy driver is chosen before the renderer is built, because SDL reads it when audio
    // starts.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::unique_ptr<DeckLinkCapture> capture(new DeckLinkCapture(bmdModeHD720p5994, false));
    std::unique_ptr<AudioRenderer> renderer(new AudioRenderer(*capture, presenter.messages().showMessage()));
    PresenterActions actions(presenter, renderer.get());

    EXPECT_EQ(one("Volume: 85%"), messagesOf(presenter, [&] { actions.adjustVolume(0.1f); }));
    EXPECT_EQ(one("Volume: 75%"), messagesOf(presenter, [&] { actions.adjustVolume(-0.1f); }));
    EXPECT_EQ(one("Boosting audio levels by factor: 3 -- may cause clipping"),
              messagesOf(presenter, [&] { actions.boostAudioLevels(2); }));
    // Steps the renderer's own sum would overflow on.
    EXPECT_EQ(one("Boosting audio levels by factor: 65535 -- may cause clipping"),
              messagesOf(presenter, [&] { actions.boostAudioLevels(INT_MAX); }));
    EXPECT_EQ(one("Boosting audio levels by factor: 1 -- may cause clipping"),
              messagesOf(presenter, [&] { actions.boostAudioLevels(INT_MIN); }));

    // The renderer is destroyed before the capture it was given by reference, so the capture still
    // exists while the renderer is torn down.
    renderer.reset();
    capture.reset();
}

// Keys made without an audio renderer (the presenter alone) answer the sound
// actions with a message instead of reaching for a renderer that is not there.
TEST(PresenterActions, SoundActionsWithoutARendererSaySo)
{
    PresenterFixture fixture(320, 180);
    GLPresenter& presenter = fixture.presenter();
    PresenterActions actions(presenter, nullptr);
    // All six sound actions are tried, and each must give the same single message.
    const std::function<void()> soundActions[] = {
        [&] { actions.toggleSound(); },       [&] { actions.toggleExpandStereo(); },
        [&] { actions.toggleDTSDecoding(); }, [&] { actions.toggleDDDecoding(); },
        [&] { actions.adjustVolume(0.1f); },  [&] { actions.boostAudioLevels(1); },
    };
    for (const auto& action : soundActions)
        EXPECT_EQ(one("Sound is not available"), messagesOf(presenter, action));
}
