#include "core/stuff.h"

#include "core/Assert.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>

int fileSize(const char* name)
{
    struct stat fileStats;
    RT_ASSERT(stat(name, &fileStats) == 0,
              "Could not 'stat' shader file \"" << name << "\" to determine its size.");
    return (int)fileStats.st_size;
}

// Text mode as on the platforms that translate line ends: CR LF becomes LF.
static size_t dropCarriageReturns(char* text, size_t length)
{
    size_t out = 0;
    for (size_t in = 0; in < length; ++in) {
        if (text[in] == '\r' && in + 1 < length && text[in + 1] == '\n')
            continue;
        text[out++] = text[in];
    }
    return out;
}

std::string readTextFile(const char* path)
{
    FILE* file = std::fopen(path, "r");
    RT_ASSERT(file != NULL, "Could not open file \"" << path << "\".");
    // To the end, whatever size the file had a moment ago: it may be growing,
    // or be no regular file at all.
    std::string text;
    char chunk[16384];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, got);
    std::fclose(file);
    text.resize(dropCarriageReturns(&text[0], text.size()));
    return text;
}
