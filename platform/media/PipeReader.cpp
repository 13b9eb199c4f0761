/*
 * Feeds FFmpeg from a FIFO or standard input through a custom AVIOContext whose read callback
 * never blocks for longer than one short poll. open() makes the descriptor and the context, and
 * close() frees both and can be called again. The context hands the reader itself to readPacket as
 * opaque, so the reader must outlive any format context that uses it.
 */
#include "platform/media/PipeReader.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {
const int BUFFER_BYTES = 1 << 16;
const int POLL_MILLISECONDS = 50;
}

PipeReader::PipeReader(const std::string& path, AVIOInterruptCB interrupt)
    : path(path), interrupt(interrupt), fd(-1), ownsFd(false), avio(nullptr)
{
}

PipeReader::~PipeReader()
{
    close();
}

int PipeReader::open()
{
    // Closing first lets open() be called again to wait for a FIFO's next writer.
    close();
    if (path == "-") {
        // Standard input is never owned, so close() leaves it open.
        fd = STDIN_FILENO;
        ownsFd = false;
    } else {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return AVERROR(errno);
        ownsFd = true;
    }
    uint8_t* buffer = (uint8_t*)av_malloc(BUFFER_BYTES);
    if (!buffer) {
        close();
        return AVERROR(ENOMEM);
    }
    avio = avio_alloc_context(buffer, BUFFER_BYTES, 0, this, &PipeReader::readPacket, nullptr, nullptr);
    if (!avio) {
        // The context does not yet own the buffer, so it is freed here by hand.
        av_free(buffer);
        close();
        return AVERROR(ENOMEM);
    }
    // A pipe cannot seek.
    avio->seekable = 0;
    return 0;
}

void PipeReader::close()
{
    if (avio) {
        // avio_context_free does not free the buffer. The context may have replaced it, so the
        // current one is freed through the context.
        av_freep(&avio->buffer);
        avio_context_free(&avio);
    }
    if (fd >= 0 && ownsFd)
        ::close(fd);
    fd = -1;
}

int PipeReader::readPacket(void* opaque, uint8_t* buffer, int size)
{
    PipeReader* reader = static_cast<PipeReader*>(opaque);
    for (;;) {
        // The interrupt callback is called with no null check, so the reader must be given one.
        // Checked before every poll, a stop takes effect within POLL_MILLISECONDS.
        if (reader->interrupt.callback(reader->interrupt.opaque))
            return AVERROR_EXIT;
        pollfd waitFor = { reader->fd, POLLIN, 0 };
        int ready = poll(&waitFor, 1, POLL_MILLISECONDS);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return AVERROR(errno);
        }
        // A timeout goes back to the interrupt check.
        if (ready == 0)
            continue;
        ssize_t got = ::read(reader->fd, buffer, (size_t)size);
        if (got > 0)
            return (int)got;
        if (got == 0)
            return AVERROR_EOF;  // the writer has gone
        // With O_NONBLOCK a read can still find nothing after poll. It waits again rather than
        // failing.
        if (errno == EAGAIN || errno == EINTR)
            continue;
        return AVERROR(errno);
    }
}
