#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace Tolvern::Korvane
{

/** A callback that the message thread may set or clear while a host thread fires it.

    The function is copied under a lock and called outside it, so whatever it captures must stay usable on the
    firing thread: a receiver that touches components posts to the message thread with a safe pointer.
*/
template <typename... Args>
class ThreadSafeCallback
{
public:
    using Function = std::function<void (Args...)>;

    ThreadSafeCallback() = default;

    ThreadSafeCallback& operator= (Function newFunction)
    {
        {
            const juce::ScopedLock sl (lock);
            std::swap (function, newFunction);
        }

        return *this; // the old function dies here, outside the lock
    }

    explicit operator bool() const
    {
        const juce::ScopedLock sl (lock);
        return function != nullptr;
    }

    /** Calls the function when one is set; an empty callback is skipped. */
    void operator() (Args... args) const
    {
        Function copy;

        {
            const juce::ScopedLock sl (lock);
            copy = function;
        }

        if (copy)
            copy (args...);
    }

private:
    mutable juce::CriticalSection lock;
    Function function;

    JUCE_DECLARE_NON_COPYABLE (ThreadSafeCallback)
};

} // namespace Tolvern::Korvane
