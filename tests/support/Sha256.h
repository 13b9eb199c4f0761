#pragma once

#include <string>

// SHA-256 of a byte string, as 64 lower-case hexadecimal digits.
std::string sha256Hex(const std::string& bytes);
