#pragma once

#include <juce_core/juce_core.h>

#include <pthread.h>

namespace Tolvern::Korvane
{

/** A mutex whose holder runs at the priority of its highest waiter for as long as it holds it, so that a
    real-time thread waiting for a lower thread's work waits only for that work, however busy the system.
    Falls back to an ordinary mutex where the system has no priority inheritance. Meets BasicLockable.
*/
class PriorityInheritanceMutex
{
public:
    PriorityInheritanceMutex() noexcept;
    ~PriorityInheritanceMutex();

    void lock() noexcept;
    void unlock() noexcept;

private:
    pthread_mutex_t mutex;

    JUCE_DECLARE_NON_COPYABLE (PriorityInheritanceMutex)
};

} // namespace Tolvern::Korvane
