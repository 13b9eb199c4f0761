#pragma once

#include <string>

// The key code a key name of keys.ini stands for. The listed names are those
// of the GLFW 2 key constants and give GLFW's code for the same key; any other
// name gives the code of its first character as a signed 8-bit value (so bytes
// from 128 up give negative codes, which no key produces), an empty name 0.
int keyCodeFromName(const std::string& name);
