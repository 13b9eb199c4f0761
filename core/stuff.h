#pragma once

#include <string>

// Whole-file text reading, for shader sources.

// Size of the named file in bytes, from stat() without opening it.
int fileSize(const char* name);

// Reads the file in text mode to its end. A carriage return before a line
// feed is dropped.
std::string readTextFile(const char* path);
