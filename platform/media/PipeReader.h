#pragma once

extern "C" {
#include <libavformat/avio.h>
}

#include <string>

// Reads a FIFO or standard input for FFmpeg without ever blocking where a stop
// cannot reach it: opening does not wait for a writer (O_NONBLOCK), and every
// read waits in short polls that look at the stop request. A FIFO whose writer
// has gone reads as the end of the stream; opened again, it waits for the next
// writer's data.
class PipeReader {
public:
    // path "-" reads standard input.
    PipeReader(const std::string& path, AVIOInterruptCB interrupt);
    ~PipeReader();
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    // 0 or a negative FFmpeg error code.
    int open();
    void close();
    AVIOContext* context() const { return avio; }

private:
    std::string path;
    AVIOInterruptCB interrupt;
    int fd;
    bool ownsFd;
    AVIOContext* avio;

    static int readPacket(void* opaque, uint8_t* buffer, int size);
};
