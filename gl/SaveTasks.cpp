#include "gl/SaveTasks.h"

#include "core/Assert.h"
#include "core/FormatString.h"
#include "core/ProcessExit.h"

#include <IL/il.h>
#include <filesystem>
#include <future>

std::mutex saveMutex;

namespace {

struct PendingSave {
    std::string fileName;
    std::future<bool> written;
};

// Tasks started and not yet reported. The main thread starts and reports them;
// an end of the process on another thread may finish them, hence the lock.
struct PendingSaves {
    std::mutex lock;
    std::vector<PendingSave> list;
};

// Constructed at the first save, after saveMutex, so it is destroyed first: a
// normal exit waits here for the tasks (a future of std::async joins its
// thread) while saveMutex still exists.
PendingSaves& pendingSaves()
{
    static PendingSaves pending;
    return pending;
}

bool isPending(const std::vector<PendingSave>& list, const std::string& fileName)
{
    for (const PendingSave& save : list)
        if (save.fileName == fileName)
            return true;
    return false;
}

std::string numberedName(const std::string& name, int number)
{
    size_t slash = name.find_last_of('/');
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        dot = name.size();
    return name.substr(0, dot) + "_" + std::to_string(number) + name.substr(dot);
}

} // namespace

bool savePixels(std::vector<unsigned char> pixels, uint32_t width, uint32_t height, std::string fileName)
{
    std::lock_guard<std::mutex> lock(saveMutex);
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    // New images have their origin at the lower left, as GL's rows are.
    ilTexImage(width, height, 1, 3, IL_RGB, IL_UNSIGNED_BYTE, pixels.data());
    bool written = ilSaveImage(fileName.c_str()) == IL_TRUE;
    ILenum error = ilGetError();
    ilDeleteImages(1, &image);
    if (!written)
        writeWarning(formatString("Could not write image file %s (DevIL error 0x%04X).", fileName.c_str(), (unsigned)error));
    return written;
}

void initImageSaving()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // A second ilInit (the presenter's set-up makes one) does nothing.
        ilInit();
        addExitHook([] { finishPendingSaves(PENDING_SAVE_LIMIT); });
    });
}

void startSaveTask(std::vector<unsigned char> pixels, int width, int height, const std::string& fileName)
{
    initImageSaving();
    PendingSaves& pending = pendingSaves();
    std::lock_guard<std::mutex> lock(pending.lock);
    // launch::async: a deferred task would run only when someone waits for it.
    pending.list.push_back({ fileName, std::async(std::launch::async, savePixels, std::move(pixels),
                                                  (uint32_t)width, (uint32_t)height, fileName) });
}

std::string unusedFileName(const std::string& wanted)
{
    PendingSaves& pending = pendingSaves();
    std::lock_guard<std::mutex> lock(pending.lock);
    std::string name = wanted;
    for (int number = 2; ; ++number) {
        std::error_code error;
        if (!std::filesystem::exists(name, error) && !isPending(pending.list, name))
            return name;
        name = numberedName(wanted, number);
    }
}

std::vector<std::string> takeFailedSaves()
{
    std::vector<std::string> failed;
    PendingSaves& pending = pendingSaves();
    std::lock_guard<std::mutex> lock(pending.lock);
    for (size_t i = 0; i < pending.list.size();) {
        PendingSave& save = pending.list[i];
        if (save.written.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            ++i;
            continue;
        }
        if (!save.written.get())
            failed.push_back(save.fileName);
        pending.list.erase(pending.list.begin() + i);
    }
    return failed;
}

bool finishPendingSaves(std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    PendingSaves& pending = pendingSaves();
    std::lock_guard<std::mutex> lock(pending.lock);
    bool allEnded = true;
    for (PendingSave& save : pending.list) {
        if (save.written.wait_until(deadline) != std::future_status::ready) {
            writeWarning(formatString("Image file %s was not finished before exit.", save.fileName.c_str()));
            allEnded = false;
        }
    }
    return allEnded;
}
