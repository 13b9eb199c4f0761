#pragma once

#include <string>

#include <climits>

// What keyCodeFromName gives for a name that stands for no key.
const int UNKNOWN_KEY_NAME = INT_MIN;

// The key code a key name of keys.ini stands for. The listed names are those
// of the GLFW 2 key constants and give GLFW's code for the same key; a single
// character that is a key's own (V, 5, ], ...) gives its character code; an
// empty name gives 0. Anything else is UNKNOWN_KEY_NAME.
int keyCodeFromName(const std::string& name);
