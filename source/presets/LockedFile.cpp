/*
 * Opens the file read-only and takes an exclusive flock on that descriptor without waiting. On
 * failure, errno is kept for error(). isAt compares the device and inode of the held descriptor
 * with those of the file the name points to now.
 */
#include "presets/LockedFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Tolvern::Korvane
{

// Non-blocking, so that a FIFO standing under the name cannot stall the caller.
LockedFile::LockedFile (const juce::File& file)
    : descriptor (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
{
    locked = descriptor >= 0 && ::flock (descriptor, LOCK_EX | LOCK_NB) == 0;
    // errno is read straight after the failing open or flock, before any later call can overwrite
    // it.
    errorNumber = locked ? 0 : errno;
}

LockedFile::~LockedFile()
{
    // Closing the descriptor also releases its flock.
    if (descriptor >= 0)
        ::close (descriptor);
}

bool LockedFile::isAt (const juce::File& name) const
{
    struct stat held, named;

    return locked && ::fstat (descriptor, &held) == 0 && ::stat (name.getFullPathName().toRawUTF8(), &named) == 0
        && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

} // namespace Tolvern::Korvane
