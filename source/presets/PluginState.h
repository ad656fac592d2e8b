#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace Tolvern::Korvane
{

/** The plug-in's state as the preset handler reaches it: the parameter values with the current preset's name,
    and the host that hears of preset changes. The processor implements it; tests may give a fake.

    Threads: anything that replaces or writes the state holds getStateLock(); the preset handler takes it
    before its own list lock and lets go of both before it tells anyone.
*/
class PluginState
{
public:
    virtual ~PluginState() = default;

    /** Serialises what replaces, writes or copies the state; state restores and preset loads come from the host's
        threads as well as the message thread. */
    virtual juce::CriticalSection& getStateLock() = 0;

    /** Puts a stored state in force (a preset's or a state blob's: Speaker and Space may be in their text form),
        notifying the parameter listeners on the calling thread. Call with the state lock held. */
    virtual void applyStoredState (juce::ValueTree state) = 0;

    /** A copy of the current state as presets and state blobs keep it: Speaker and Space in their text form.
        Holds the state lock only while it copies. */
    virtual juce::ValueTree copyStoredState() = 0;

    /** Sets the current preset's name, the state's "PresetName". Call with the state lock held. */
    virtual void setPresetName (const juce::String& name) = 0;

    /** Tells the host that the presets (their list or the chosen one) changed. Any thread, with no lock of
        the state or the presets held. */
    virtual void sendHostNotice() = 0;
};

} // namespace Tolvern::Korvane
