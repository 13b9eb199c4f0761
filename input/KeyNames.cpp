#include "input/KeyNames.h"

#include <GLFW/glfw3.h>

struct KeyName {
    const char* name;
    int code;
};

// The names keys.ini has always used, in the order they are tested, with the
// GLFW 3 code of the key each stands for.
static const KeyName keyNames[] = {
    {"GLFW_KEY_SPACE", GLFW_KEY_SPACE},
    {"GLFW_KEY_ESC", GLFW_KEY_ESCAPE},
    {"GLFW_KEY_F1", GLFW_KEY_F1},
    {"GLFW_KEY_F2", GLFW_KEY_F2},
    {"GLFW_KEY_F3", GLFW_KEY_F3},
    {"GLFW_KEY_F4", GLFW_KEY_F4},
    {"GLFW_KEY_F5", GLFW_KEY_F5},
    {"GLFW_KEY_F6", GLFW_KEY_F6},
    {"GLFW_KEY_F7", GLFW_KEY_F7},
    {"GLFW_KEY_F8", GLFW_KEY_F8},
    {"GLFW_KEY_F9", GLFW_KEY_F9},
    {"GLFW_KEY_F10", GLFW_KEY_F10},
    {"GLFW_KEY_F11", GLFW_KEY_F11},
    {"GLFW_KEY_F12", GLFW_KEY_F12},
    {"GLFW_KEY_F13", GLFW_KEY_F13},
    {"GLFW_KEY_F15", GLFW_KEY_F15},
    {"GLFW_KEY_UP", GLFW_KEY_UP},
    {"GLFW_KEY_DOWN", GLFW_KEY_DOWN},
    {"GLFW_KEY_LEFT", GLFW_KEY_LEFT},
    {"GLFW_KEY_RIGHT", GLFW_KEY_RIGHT},
    {"GLFW_KEY_LSHIFT", GLFW_KEY_LEFT_SHIFT},
    {"GLFW_KEY_RSHIFT", GLFW_KEY_RIGHT_SHIFT},
    {"GLFW_KEY_LCTRL", GLFW_KEY_LEFT_CONTROL},
    {"GLFW_KEY_RCTRL", GLFW_KEY_RIGHT_CONTROL},
    {"GLFW_KEY_LALT", GLFW_KEY_LEFT_ALT},
    {"GLFW_KEY_RALT", GLFW_KEY_RIGHT_ALT},
    {"GLFW_KEY_LSUPER", GLFW_KEY_LEFT_SUPER},
    {"GLFW_KEY_RSUPER", GLFW_KEY_RIGHT_SUPER},
    {"GLFW_KEY_TAB", GLFW_KEY_TAB},
    {"GLFW_KEY_ENTER", GLFW_KEY_ENTER},
    {"GLFW_KEY_BACKSPACE", GLFW_KEY_BACKSPACE},
    {"GLFW_KEY_INSERT", GLFW_KEY_INSERT},
    {"GLFW_KEY_DEL", GLFW_KEY_DELETE},
    {"GLFW_KEY_PAGEUP", GLFW_KEY_PAGE_UP},
    {"GLFW_KEY_PAGEDOWN", GLFW_KEY_PAGE_DOWN},
    {"GLFW_KEY_HOME", GLFW_KEY_HOME},
    {"GLFW_KEY_END", GLFW_KEY_END},
    {"GLFW_KEY_KP_0", GLFW_KEY_KP_0},
    {"GLFW_KEY_KP_1", GLFW_KEY_KP_1},
    {"GLFW_KEY_KP_2", GLFW_KEY_KP_2},
    {"GLFW_KEY_KP_3", GLFW_KEY_KP_3},
    {"GLFW_KEY_KP_4", GLFW_KEY_KP_4},
    {"GLFW_KEY_KP_5", GLFW_KEY_KP_5},
    {"GLFW_KEY_KP_6", GLFW_KEY_KP_6},
    {"GLFW_KEY_KP_7", GLFW_KEY_KP_7},
    {"GLFW_KEY_KP_8", GLFW_KEY_KP_8},
    {"GLFW_KEY_KP_9", GLFW_KEY_KP_9},
    {"GLFW_KEY_KP_DIVIDE", GLFW_KEY_KP_DIVIDE},
    {"GLFW_KEY_KP_MULTIPLY", GLFW_KEY_KP_MULTIPLY},
    {"GLFW_KEY_KP_SUBTRACT", GLFW_KEY_KP_SUBTRACT},
    {"GLFW_KEY_KP_ADD", GLFW_KEY_KP_ADD},
    {"GLFW_KEY_KP_DECIMAL", GLFW_KEY_KP_DECIMAL},
    {"GLFW_KEY_KP_EQUAL", GLFW_KEY_KP_EQUAL},
    {"GLFW_KEY_KP_ENTER", GLFW_KEY_KP_ENTER},
    {"GLFW_KEY_KP_NUM_LOCK", GLFW_KEY_NUM_LOCK},
    {"GLFW_KEY_CAPS_LOCK", GLFW_KEY_CAPS_LOCK},
    {"GLFW_KEY_SCROLL_LOCK", GLFW_KEY_SCROLL_LOCK},
    {"GLFW_KEY_PAUSE", GLFW_KEY_PAUSE},
    {"GLFW_KEY_MENU", GLFW_KEY_MENU},
};

// Single characters that stand for a key: GLFW's printable keys, whose codes
// are their upper-case ASCII characters.
static bool isKeyCharacter(char c)
{
    return c == ' ' || c == '\'' || (c >= ',' && c <= '9') || c == ';' || c == '=' || (c >= 'A' && c <= ']') ||
           c == '`';
}

int keyCodeFromName(const std::string& name)
{
    for (const KeyName& key : keyNames)
        if (name == key.name)
            return key.code;
    if (name.empty())
        return 0;
    // Only a single character stands for its own key: the first character of
    // a longer name (GLFW_KEY_ESCAPE) would bind some unrelated key.
    if (name.size() == 1 && isKeyCharacter(name[0]))
        return (signed char)name[0];
    return UNKNOWN_KEY_NAME;
}
