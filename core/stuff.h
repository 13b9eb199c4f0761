#pragma once

// Whole-file text reading, for shader sources.

// Size of the named file in bytes, from stat() without opening it.
int fileSize(const char* name);

// Reads the file in text mode into buffer (at least fileSize(path) + 1 bytes)
// and ends the text with a NUL. A carriage return before a line feed is dropped.
void readTextFile(const char* path, char* buffer);
