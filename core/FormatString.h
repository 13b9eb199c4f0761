#pragma once

#include <string>

// printf-style formatting into a string, cut at 16384 characters.
std::string formatString(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
