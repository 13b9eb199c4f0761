/*
 * Formats printf-style into a stack buffer; an error or an empty result gives an empty string.
 */
#include "core/FormatString.h"

#include <cstdarg>
#include <cstdio>

std::string formatString(const char* format, ...)
{
    enum { MAX_LENGTH = 16384 };
    char buffer[MAX_LENGTH + 1];
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (written <= 0)
        return std::string();
    // vsnprintf reports the untruncated length, so it is clamped to what the buffer holds.
    return std::string(buffer, written < MAX_LENGTH ? written : MAX_LENGTH);
}
