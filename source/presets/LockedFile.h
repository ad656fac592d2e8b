#pragma once

#include <juce_core/juce_core.h>

namespace Tolvern::Korvane
{

/** A file held open under an exclusive advisory lock (flock) for this object's life; it never waits for the lock.

    The lock belongs to this one opening of the file, not to the process, so two plug-in instances in one process
    exclude each other as two processes do (POSIX record locks, and juce::InterProcessLock built on them, would not).
    It follows the file, not its name, through renames, and the system drops it when the process ends.
    Any thread; one object belongs to one thread.
*/
class LockedFile
{
public:
    explicit LockedFile (const juce::File& file);
    ~LockedFile();

    bool isLocked() const    { return locked; }

    /** Why the file is not locked: the errno of the failed open (ENOENT: nothing stands under the name), or
        EWOULDBLOCK when another opening holds the lock. 0 once locked. */
    int error() const    { return errorNumber; }

    /** True while the name stands for the very file that is locked, not for another one put there since. */
    bool isAt (const juce::File& name) const;

private:
    int descriptor = -1;
    int errorNumber = 0;
    bool locked = false;

    JUCE_DECLARE_NON_COPYABLE (LockedFile)
};

} // namespace Tolvern::Korvane
