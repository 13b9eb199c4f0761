#pragma once

#include <string>

// Loudest sample of the first or the last quarter second of a recording made
// by SDL's disk driver (48 kHz 5.1 float frames); of all of it when shorter.
float loudestInAQuarterSecond(const std::string& recording, bool atTheEnd);
