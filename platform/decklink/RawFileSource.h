#pragma once

#include <cstdint>
#include <string>

// A file of fixed-size units (video frames, audio sample frames) read by unit
// index and looped: unit n of an endless stream is unit n modulo the file's
// whole units. A trailing partial unit is never read.
class RawFileSource {
public:
    // A missing or unreadable file, or one shorter than one unit, fails a
    // runtime assertion naming the file; unitName says what a unit is.
    RawFileSource(const std::string& path, int64_t unitBytes, const std::string& unitName);
    ~RawFileSource();
    RawFileSource(const RawFileSource&) = delete;
    RawFileSource& operator=(const RawFileSource&) = delete;

    void read(int64_t firstUnit, int64_t unitCount, void* destination);
    int64_t unitCount() const { return fileUnits; }

private:
    std::string path;
    int fd;
    int64_t unitBytes;
    int64_t fileUnits;
};
