#include "core/stuff.h"

#include "core/Assert.h"

#include <cstdio>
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

void readTextFile(const char* path, char* buffer)
{
    FILE* file = std::fopen(path, "r");
    RT_ASSERT(file != NULL, "Could not open file \"" << path << "\".");
    int size = fileSize(path);
    size_t bytesRead = size > 0 ? std::fread(buffer, 1, (size_t)size, file) : 0;
    // A CR at the very end of one read and an LF beyond it cannot occur: the whole file is read at once.
    bytesRead = dropCarriageReturns(buffer, bytesRead);
    buffer[bytesRead] = '\0';
    std::fclose(file);
}
