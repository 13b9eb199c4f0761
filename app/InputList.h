// The text of -list-inputs: every device as the arguments that open it.
#pragma once

#include "platform/media/InputDevices.h"

#include <string>
#include <vector>

// Every line that does not start with '#' is arguments to paste after "vexa";
// the '#' lines name the devices below them. Without devices it says so.
std::string inputListText(const std::vector<InputDevice>& devices);
