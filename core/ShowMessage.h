#pragma once

#include <functional>
#include <string>

// Shows a short confirmation to the user. A room below the presentation gets
// one from its owner at construction (in the program it puts the text on
// screen) and never learns where the text goes.
using ShowMessage = std::function<void(const std::string& text)>;
