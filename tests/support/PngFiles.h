#pragma once

#include <string>
#include <vector>

// A PNG file's pixels as RGB, top row first, as any viewer shows them; empty
// when it cannot be read. Read with stb_image, so files are checked by other
// code than the code that wrote them.
std::vector<unsigned char> readPNG(const std::string& fileName, int* width, int* height);

// RGBA8 bytes of a texture (bottom row first) as RGB the way an upright image
// shows them: the texture's last row first.
std::vector<unsigned char> uprightRGB(const std::vector<unsigned char>& rgba, int width, int height);
