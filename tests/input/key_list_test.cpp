#include "present/PresenterFixture.h"

#include "input/KeyBindings.h"
#include "input/PresenterActions.h"
#include "input/RecordingHandlers.h"
#include "present/MessageOverlay.h"

#include <GLFW/glfw3.h>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>

// Every binding, in the order of the keys file (a rebound key keeps its
// place), with the key as the file names it and the action's value.
TEST(KeyList, EveryBindingInFileOrderWithItsValue)
{
    ScopedWorkingDirectory workingDirectory;
    RecordingHandlers handlers;
    KeyBindings keys(handlers);
    for (const char* line : { "toggleVSync = V", "exit = GLFW_KEY_ESC", "setAA(4) = GLFW_KEY_F9", "toggleKeyList=K",
                              "changeAA = V", "bad line here", "toggleSound = GLFW_KEY_NOPE" })
        keys.parseKeyBinding(line);
    OverlayPanel::Rows expected = {
        { "V", "changeAA", "value of changeAA" },
        { "ESC", "exit", "value of exit" },
        { "F9", "setAA(4)", "value of setAA(4)" },
        { "K", "toggleKeyList", "value of toggleKeyList" },
    };
    EXPECT_EQ(expected, keys.keyList());
}

// The same unbound key released twice in a row shows the key list; another
// key, a bound key or a press between starts over; modifiers never count.
TEST(KeyList, AnUnboundKeyTwiceShowsIt)
{
    ScopedWorkingDirectory workingDirectory;
    struct Case {
        std::vector<int> releases;
        size_t shown;  // showKeyListBriefly calls
    };
    const int X = 'X', Y = 'Y', V = 'V';
    const Case cases[] = {
        { { X, X }, 1 },
        { { X }, 0 },
        { { X, Y }, 0 },
        { { X, Y, Y }, 1 },
        { { X, V, X }, 0 },
        { { X, X, X }, 1 },
        { { X, X, X, X }, 2 },
        { { GLFW_KEY_LEFT_SHIFT, GLFW_KEY_LEFT_SHIFT }, 0 },
        { { X, GLFW_KEY_LEFT_CONTROL, X }, 1 },
    };
    for (const Case& c : cases) {
        RecordingHandlers handlers;
        KeyBindings keys(handlers);
        keys.parseKeyBinding("toggleVSync = V");
        std::string label;
        for (int key : c.releases) {
            keys.onKey(key, GLFW_PRESS);
            keys.onKey(key, GLFW_REPEAT);
            keys.onKey(key, GLFW_RELEASE);
            label += std::to_string(key) + " ";
        }
        size_t shown = std::count(handlers.calls.begin(), handlers.calls.end(), "showKeyListBriefly");
        EXPECT_EQ(c.shown, shown) << label;
    }
}

// In the program: the key list and the statistics are actions of the files,
// and the list shows each action's value as it is now.
TEST(KeyList, ShowsTheValuesOfThePresenterAndFollowsThem)
{
    PresenterFixture fixture(320, 180, true, "setAA(4)\ntoggleVSync\ntoggleKeyList\ntoggleStatistics\n",
                             "setAA(4) = GLFW_KEY_F9\ntoggleVSync = V\ntoggleRGBRange = R\nswitchAspect = W\n"
                             "toggleSound = M\ntoggleStatistics = I\ntoggleKeyList = K\nexit = GLFW_KEY_ESC\n");
    GLPresenter& presenter = fixture.presenter();
    EXPECT_TRUE(presenter.keyListOverlay().isVisible());
    EXPECT_TRUE(presenter.statisticsOverlay().isVisible());
    OverlayPanel::Rows expected = {
        { "F9", "setAA(4)", "SMAA" },        { "V", "toggleVSync", "on" },
        { "R", "toggleRGBRange", "limited range" }, { "W", "switchAspect", "16:9" },
        { "M", "toggleSound", "no sound" },  { "I", "toggleStatistics", "on" },
        { "K", "toggleKeyList", "on" },      { "ESC", "exit", "" },
    };
    EXPECT_EQ(expected, presenter.keyListOverlay().rows());

    // The window's keys, as the presenter's key input takes them (the start-up
    // commands ran once already: this file has none left to run).
    std::remove("startup.ini");
    PresenterActions actions(presenter, nullptr);
    KeyBindings keys(actions);
    auto release = [&keys](int key) { keys.onKey(key, GLFW_RELEASE); };

    // A key pressed while the list shows: its value is read again.
    release('R');
    presenter.keyListOverlay().refresh();
    EXPECT_EQ("full range", presenter.keyListOverlay().rows()[2][2]);
    release('K');
    EXPECT_FALSE(presenter.keyListOverlay().isVisible());
    EXPECT_EQ("Key list hidden", presenter.messages().messages().back().text);

    // Shown for a few seconds by an unbound key twice; a toggle then hides it.
    release('Q');
    EXPECT_FALSE(presenter.keyListOverlay().isVisible());
    release('Q');
    EXPECT_TRUE(presenter.keyListOverlay().isVisible());
    release('K');
    EXPECT_FALSE(presenter.keyListOverlay().isVisible());
    release('I');
    EXPECT_FALSE(presenter.statisticsOverlay().isVisible());
    EXPECT_EQ("Statistics hidden", presenter.messages().messages().back().text);
}
