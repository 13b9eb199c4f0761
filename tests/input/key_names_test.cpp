/*
 * Checks keyCodeFromName, which maps a key name as written in keys.ini to a GLFW key code. The
 * first test walks every name the function lists. The second covers single characters and names
 * the list lacks, which must give UNKNOWN_KEY_NAME.
 */
#include "input/KeyNames.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

TEST(KeyNames, EveryListedNameGivesGlfwCodeOfItsKey)
{
    struct Case {
        const char* name;
        int code;
    };
    // Several listed names are short forms of GLFW 3's constants, such as GLFW_KEY_ESC for
    // GLFW_KEY_ESCAPE, GLFW_KEY_LSHIFT for GLFW_KEY_LEFT_SHIFT and GLFW_KEY_KP_NUM_LOCK for
    // GLFW_KEY_NUM_LOCK. The name used in the file and the constant used in code can therefore
    // differ.
    const Case cases[] = {
        {"GLFW_KEY_SPACE", GLFW_KEY_SPACE}, {"GLFW_KEY_ESC", GLFW_KEY_ESCAPE},
        {"GLFW_KEY_F1", GLFW_KEY_F1}, {"GLFW_KEY_F2", GLFW_KEY_F2}, {"GLFW_KEY_F3", GLFW_KEY_F3},
        {"GLFW_KEY_F4", GLFW_KEY_F4}, {"GLFW_KEY_F5", GLFW_KEY_F5}, {"GLFW_KEY_F6", GLFW_KEY_F6},
        {"GLFW_KEY_F7", GLFW_KEY_F7}, {"GLFW_KEY_F8", GLFW_KEY_F8}, {"GLFW_KEY_F9", GLFW_KEY_F9},
        {"GLFW_KEY_F10", GLFW_KEY_F10}, {"GLFW_KEY_F11", GLFW_KEY_F11}, {"GLFW_KEY_F12", GLFW_KEY_F12},
        {"GLFW_KEY_F13", GLFW_KEY_F13}, {"GLFW_KEY_F15", GLFW_KEY_F15},
        {"GLFW_KEY_UP", GLFW_KEY_UP}, {"GLFW_KEY_DOWN", GLFW_KEY_DOWN},
        {"GLFW_KEY_LEFT", GLFW_KEY_LEFT}, {"GLFW_KEY_RIGHT", GLFW_KEY_RIGHT},
        {"GLFW_KEY_LSHIFT", GLFW_KEY_LEFT_SHIFT}, {"GLFW_KEY_RSHIFT", GLFW_KEY_RIGHT_SHIFT},
        {"GLFW_KEY_LCTRL", GLFW_KEY_LEFT_CONTROL}, {"GLFW_KEY_RCTRL", GLFW_KEY_RIGHT_CONTROL},
        {"GLFW_KEY_LALT", GLFW_KEY_LEFT_ALT}, {"GLFW_KEY_RALT", GLFW_KEY_RIGHT_ALT},
        {"GLFW_KEY_LSUPER", GLFW_KEY_LEFT_SUPER}, {"GLFW_KEY_RSUPER", GLFW_KEY_RIGHT_SUPER},
        {"GLFW_KEY_TAB", GLFW_KEY_TAB}, {"GLFW_KEY_ENTER", GLFW_KEY_ENTER},
        {"GLFW_KEY_BACKSPACE", GLFW_KEY_BACKSPACE}, {"GLFW_KEY_INSERT", GLFW_KEY_INSERT},
        {"GLFW_KEY_DEL", GLFW_KEY_DELETE}, {"GLFW_KEY_PAGEUP", GLFW_KEY_PAGE_UP},
        {"GLFW_KEY_PAGEDOWN", GLFW_KEY_PAGE_DOWN}, {"GLFW_KEY_HOME", GLFW_KEY_HOME},
        {"GLFW_KEY_END", GLFW_KEY_END},
        {"GLFW_KEY_KP_0", GLFW_KEY_KP_0}, {"GLFW_KEY_KP_1", GLFW_KEY_KP_1}, {"GLFW_KEY_KP_2", GLFW_KEY_KP_2},
        {"GLFW_KEY_KP_3", GLFW_KEY_KP_3}, {"GLFW_KEY_KP_4", GLFW_KEY_KP_4}, {"GLFW_KEY_KP_5", GLFW_KEY_KP_5},
        {"GLFW_KEY_KP_6", GLFW_KEY_KP_6}, {"GLFW_KEY_KP_7", GLFW_KEY_KP_7}, {"GLFW_KEY_KP_8", GLFW_KEY_KP_8},
        {"GLFW_KEY_KP_9", GLFW_KEY_KP_9},
        {"GLFW_KEY_KP_DIVIDE", GLFW_KEY_KP_DIVIDE}, {"GLFW_KEY_KP_MULTIPLY", GLFW_KEY_KP_MULTIPLY},
        {"GLFW_KEY_KP_SUBTRACT", GLFW_KEY_KP_SUBTRACT}, {"GLFW_KEY_KP_ADD", GLFW_KEY_KP_ADD},
        {"GLFW_KEY_KP_DECIMAL", GLFW_KEY_KP_DECIMAL}, {"GLFW_KEY_KP_EQUAL", GLFW_KEY_KP_EQUAL},
        {"GLFW_KEY_KP_ENTER", GLFW_KEY_KP_ENTER}, {"GLFW_KEY_KP_NUM_LOCK", GLFW_KEY_NUM_LOCK},
        {"GLFW_KEY_CAPS_LOCK", GLFW_KEY_CAPS_LOCK}, {"GLFW_KEY_SCROLL_LOCK", GLFW_KEY_SCROLL_LOCK},
        {"GLFW_KEY_PAUSE", GLFW_KEY_PAUSE}, {"GLFW_KEY_MENU", GLFW_KEY_MENU},
    };
    // The row count pins the table at 59 names, so a row dropped from it fails here instead of
    // going untested.
    EXPECT_EQ(59u, sizeof(cases) / sizeof(cases[0]));
    for (const Case& c : cases)
        EXPECT_EQ(c.code, keyCodeFromName(c.name)) << c.name;
}

// A single character stands for its key; a longer name not in the list, or
// a character that is no key, stands for none (once, its first character
// bound an unrelated key: GLFW_KEY_ESCAPE made G quit).
TEST(KeyNames, SingleKeyCharactersBindOtherNamesAreUnknown)
{
    // name is a std::string so that the case holding a single NUL keeps its length of one.
    struct Case {
        std::string name;
        int code;
    };
    // A single upper-case letter, digit, blank or punctuation mark that has its own GLFW key gives
    // that key's code. The empty name gives 0, not UNKNOWN_KEY_NAME. Lower-case letters,
    // punctuation without a key, control bytes, non-ASCII bytes and longer names the list lacks,
    // such as 'Vexa', all give UNKNOWN_KEY_NAME.
    const Case cases[] = {
        {"V", GLFW_KEY_V},
        {"5", GLFW_KEY_5},
        {"]", GLFW_KEY_RIGHT_BRACKET},
        {"[", GLFW_KEY_LEFT_BRACKET},
        {"'", GLFW_KEY_APOSTROPHE},
        {"`", GLFW_KEY_GRAVE_ACCENT},
        {" ", GLFW_KEY_SPACE},
        {"", 0},
        {"v", UNKNOWN_KEY_NAME},                 // no key reports lower case
        {"q", UNKNOWN_KEY_NAME},
        {"Vexa", UNKNOWN_KEY_NAME},
        {"GLFW_KEY_ESCAPE", UNKNOWN_KEY_NAME},   // GLFW 3's own name is not in the list
        {"glfw_key_esc", UNKNOWN_KEY_NAME},
        {"GLFW_KEY_F14", UNKNOWN_KEY_NAME},      // the list skips F14
        {"!", UNKNOWN_KEY_NAME},
        {"\x7f", UNKNOWN_KEY_NAME},
        {"\x80", UNKNOWN_KEY_NAME},
        {"\xc3\xa9", UNKNOWN_KEY_NAME},           // UTF-8 e acute
        {std::string("\0", 1), UNKNOWN_KEY_NAME},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.code, keyCodeFromName(c.name)) << c.name;
}
