#include "support/CaptureStdout.h"

#include <cstdio>
#include <unistd.h>

std::string captureStdout(const std::function<void()>& action)
{
    std::fflush(stdout);
    std::FILE* capture = std::tmpfile();
    int saved = dup(fileno(stdout));
    dup2(fileno(capture), fileno(stdout));
    action();
    std::fflush(stdout);
    dup2(saved, fileno(stdout));
    close(saved);
    std::rewind(capture);
    std::string text;
    char buffer[1024];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), capture)) > 0)
        text.append(buffer, n);
    std::fclose(capture);
    return text;
}
