// readTextFile on arbitrary bytes: the bytes go to a file, and the text read
// must be the bytes with each CR of a CR LF pair dropped.

#include "core/stuff.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

// In the working directory, which tools/fuzz.sh makes a fresh temporary one.
static char path[] = "read_text_file_XXXXXX";

static void removeFile()
{
    unlink(path);
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    int fd = mkstemp(path);
    if (fd < 0)
        std::abort();
    close(fd);
    std::atexit(removeFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    FILE* file = std::fopen(path, "wb");
    if (!file || std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);

    std::string expected;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n')
            continue;
        expected += (char)data[i];
    }

    int fileBytes = fileSize(path);
    if (fileBytes != (int)size)
        std::abort();
    if (readTextFile(path) != expected)
        std::abort();
    return 0;
}
