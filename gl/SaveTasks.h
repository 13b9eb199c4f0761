#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// Background writing of RGB pixels as image files. The main thread reads the
// pixels and starts a task; one worker thread encodes and writes the files in
// turn. At most MAX_PENDING_SAVES wait or are being written: each holds a
// frame's pixels.

// DevIL keeps one process-wide current image: every use of it by a task
// happens while holding this.
extern std::mutex saveMutex;

// The body of a task: writes width x height RGB pixels, rows bottom first, to
// fileName (the extension picks the format) so that the file is upright.
// The file appears whole or not at all (encoded in memory, written to
// fileName.part with checked writes, then renamed). Never replaces an
// existing file. A failed write gives a warning line naming the file; the
// result says whether the file was written. The pixels are freed when it
// returns.
bool savePixels(std::vector<unsigned char> pixels, uint32_t width, uint32_t height, std::string fileName);

// Initialises DevIL and arranges for pending tasks to be finished when the
// process ends in order. Done once; every task start makes sure of it.
void initImageSaving();

const int MAX_PENDING_SAVES = 12;  // two AA comparison sets and two screenshots

// Main thread: starts a task writing the pixels to fileName and returns; false
// (nothing started) when MAX_PENDING_SAVES are pending already.
bool startSaveTask(std::vector<unsigned char> pixels, int width, int height, const std::string& fileName);

// How many more tasks may start now.
int freeSaveSlots();

// wanted itself if no file of that name exists and no pending task writes it;
// otherwise the first free of name_2.png, name_3.png, ... (the number goes
// before the extension).
std::string unusedFileName(const std::string& wanted);

// Names of the files whose tasks have ended without writing them since the
// last call. Tasks that ended are forgotten.
std::vector<std::string> takeFailedSaves();

// Waits until every pending task has ended, at most for limit; a task still
// running then gets a warning line. True when all have ended.
bool finishPendingSaves(std::chrono::milliseconds limit);

// How long an orderly end waits for pending files.
const std::chrono::milliseconds PENDING_SAVE_LIMIT(5000);
