/*
 * Opens a raw capture file once, checks that it is a regular file holding at least one whole unit,
 * and then serves reads by unit index that wrap around at the file's end, so an endless stream of
 * units can come from a short file. Reads use pread at computed offsets, so no file position is
 * shared between calls.
 */
#include "platform/decklink/RawFileSource.h"

#include "core/Assert.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RawFileSource::RawFileSource(const std::string& path, int64_t unitBytes, const std::string& unitName)
    : path(path), fd(-1), unitBytes(unitBytes), fileUnits(0)
{
    // Not blocking: a FIFO without a writer would hold start-up in open()
    // for good. It is refused below like anything but a regular file.
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    RT_ASSERT(fd >= 0, "Could not open capture source \"" << path << "\": " << std::strerror(errno) << ".");

    struct stat fileStats;
    bool regularFile = fstat(fd, &fileStats) == 0 && S_ISREG(fileStats.st_mode);
    if (!regularFile)
        close(fd);
    RT_ASSERT(regularFile, "Capture source \"" << path << "\" is not a readable file.");

    // Integer division drops a trailing partial unit: a 10-byte file of 4-byte units has 2 units.
    fileUnits = (int64_t)fileStats.st_size / unitBytes;
    if (fileUnits < 1)
        close(fd);
    RT_ASSERT(fileUnits >= 1, "Capture source \"" << path << "\" is shorter than one " << unitName << " ("
                                                   << fileStats.st_size << " of " << unitBytes << " bytes).");
}

RawFileSource::~RawFileSource()
{
    close(fd);
}

void RawFileSource::read(int64_t firstUnit, int64_t unitCount, void* destination)
{
    char* out = (char*)destination;
    // With 10 units, firstUnit 8 and unitCount 5 read units 8 and 9, then wrap to unit 0 and read
    // units 0 to 2.
    int64_t unit = firstUnit % fileUnits;
    while (unitCount > 0) {
        int64_t units = fileUnits - unit < unitCount ? fileUnits - unit : unitCount;
        int64_t bytes = units * unitBytes;
        int64_t offset = unit * unitBytes;
        int64_t done = 0;
        while (done < bytes) {
            ssize_t got = pread(fd, out + done, (size_t)(bytes - done), (off_t)(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            RT_ASSERT(got > 0, "Could not read capture source \"" << path << "\" at byte " << offset + done << ".");
            done += got;
        }
        out += bytes;
        unitCount -= units;
        unit = 0;
    }
}
