#include "gl/SaveTasks.h"

#include "core/Assert.h"
#include "core/FormatString.h"

#include <IL/il.h>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <thread>
#include <unistd.h>

std::mutex saveMutex;

namespace {

struct SaveJob {
    std::vector<unsigned char> pixels;
    uint32_t width, height;
    std::string fileName;
};

// The one thread that writes the files, and what waits for it. The main
// thread starts jobs and takes the failures; an end of the process on another
// thread may wait for the jobs, hence the lock.
class SaveWorker {
public:
    ~SaveWorker()
    {
        // A normal exit finishes what was asked for.
        {
            std::lock_guard<std::mutex> guard(lock);
            stopping = true;
        }
        changed.notify_all();
        if (thread.joinable())
            thread.join();
    }

    bool start(SaveJob job)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (pending.size() >= (size_t)MAX_PENDING_SAVES)
            return false;
        if (!thread.joinable())
            thread = std::thread([this] { run(); });
        pending.push_back(job.fileName);
        queue.push_back(std::move(job));
        changed.notify_all();
        return true;
    }

    bool isPending(const std::string& fileName)
    {
        // Called with the lock held.
        return std::find(pending.begin(), pending.end(), fileName) != pending.end();
    }

    std::mutex lock;
    std::condition_variable changed;
    std::deque<SaveJob> queue;          // not begun yet
    std::vector<std::string> pending;   // queued or being written
    std::vector<std::string> failed;    // ended unwritten, not yet taken
    bool stopping = false;

private:
    void run()
    {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            changed.wait(guard, [this] { return stopping || !queue.empty(); });
            if (queue.empty())
                return;
            SaveJob job = std::move(queue.front());
            queue.pop_front();
            guard.unlock();
            bool written = savePixels(std::move(job.pixels), job.width, job.height, job.fileName);
            guard.lock();
            pending.erase(std::find(pending.begin(), pending.end(), job.fileName));
            if (!written)
                failed.push_back(job.fileName);
            changed.notify_all();
        }
    }

    std::thread thread;
};

// Constructed at the first save, after saveMutex, so it is destroyed first:
// a normal exit waits here for the jobs while saveMutex still exists.
SaveWorker& saveWorker()
{
    static SaveWorker worker;
    return worker;
}

std::string numberedName(const std::string& name, int number)
{
    size_t slash = name.find_last_of('/');
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        dot = name.size();
    return name.substr(0, dot) + "_" + std::to_string(number) + name.substr(dot);
}

// Writes all of the bytes to a new temporary file named after fileName and
// returns its name; empty with errno set otherwise, and then no file is left.
std::string writeTemporaryFile(const std::string& fileName, const std::vector<unsigned char>& bytes)
{
    std::string temporary = fileName + ".part-XXXXXX";
    int file = mkstemp(&temporary[0]);
    if (file < 0)
        return std::string();
    fchmod(file, 0644);
    size_t done = 0;
    bool written = true;
    while (done < bytes.size()) {
        ssize_t count = write(file, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            if (count == 0)
                errno = ENOSPC;
            written = false;
            break;
        }
        done += (size_t)count;
    }
    // A full disk may show only when the data is flushed.
    written = written && fsync(file) == 0;
    int writeError = errno;
    if (close(file) != 0 && written) {
        written = false;
        writeError = errno;
    }
    if (!written) {
        unlink(temporary.c_str());
        errno = writeError;
        return std::string();
    }
    return temporary;
}

} // namespace

bool savePixels(std::vector<unsigned char> pixels, uint32_t width, uint32_t height, std::string fileName)
{
    // Encoded in memory, written to a temporary file beside the target and
    // moved into place only when complete: a full disk leaves no cut file.
    initImageSaving();
    std::vector<unsigned char> encoded;
    ILenum error = IL_NO_ERROR;
    {
        std::lock_guard<std::mutex> lock(saveMutex);
        ILuint image = 0;
        ilGenImages(1, &image);
        ilBindImage(image);
        // New images have their origin at the lower left, as GL's rows are.
        ilTexImage(width, height, 1, 3, IL_RGB, IL_UNSIGNED_BYTE, pixels.data());
        ILenum type = ilTypeFromExt(fileName.c_str());
        char* bytes = nullptr;
        size_t length = 0;
        if (FILE* memory = type == IL_TYPE_UNKNOWN ? nullptr : open_memstream(&bytes, &length)) {
            bool saved = ilSaveF(type, memory) != 0;
            if (std::fclose(memory) == 0 && saved)
                encoded.assign(bytes, bytes + length);
            std::free(bytes);
        }
        error = ilGetError();
        ilDeleteImages(1, &image);
    }
    pixels = std::vector<unsigned char>();
    if (encoded.empty()) {
        writeWarning(formatString("Could not write image file %s (DevIL error 0x%04X).", fileName.c_str(),
                                  (unsigned)(error != IL_NO_ERROR ? error : IL_INVALID_EXTENSION)));
        return false;
    }

    std::string temporary = writeTemporaryFile(fileName, encoded);
    bool written = !temporary.empty();
    if (written) {
        // Never over an existing file.
        if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, fileName.c_str(), RENAME_NOREPLACE) != 0) {
            int renameError = errno;
            unlink(temporary.c_str());
            errno = renameError;
            written = false;
        }
    }
    if (!written)
        writeWarning(formatString("Could not write image file %s (%s).", fileName.c_str(), std::strerror(errno)));
    return written;
}

void initImageSaving()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // A second ilInit (the presenter's set-up makes one) does nothing.
        ilInit();
    });
}

bool startSaveTask(std::vector<unsigned char> pixels, int width, int height, const std::string& fileName)
{
    initImageSaving();
    return saveWorker().start({ std::move(pixels), (uint32_t)width, (uint32_t)height, fileName });
}

int freeSaveSlots()
{
    SaveWorker& worker = saveWorker();
    std::lock_guard<std::mutex> guard(worker.lock);
    return MAX_PENDING_SAVES - (int)worker.pending.size();
}

std::string unusedFileName(const std::string& wanted)
{
    SaveWorker& worker = saveWorker();
    std::lock_guard<std::mutex> guard(worker.lock);
    std::string name = wanted;
    for (int number = 2; ; ++number) {
        std::error_code error;
        if (!std::filesystem::exists(name, error) && !worker.isPending(name))
            return name;
        name = numberedName(wanted, number);
    }
}

std::vector<std::string> takeFailedSaves()
{
    SaveWorker& worker = saveWorker();
    std::lock_guard<std::mutex> guard(worker.lock);
    std::vector<std::string> failed;
    failed.swap(worker.failed);
    return failed;
}

bool finishPendingSaves(std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    SaveWorker& worker = saveWorker();
    std::unique_lock<std::mutex> guard(worker.lock);
    if (worker.changed.wait_until(guard, deadline, [&worker] { return worker.pending.empty(); }))
        return true;
    for (const std::string& fileName : worker.pending)
        writeWarning(formatString("Image file %s was not finished before exit.", fileName.c_str()));
    return false;
}
