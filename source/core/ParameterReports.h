#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace Tolvern::Korvane
{

/** Stands between the processor and its listeners, the VST3 client's edit controller among them, and holds
    back the parameter changes that a request of the host applies off the message thread.

    The VST3 client cannot pass such a change on at once: it keeps the value and reports it with the next
    block, as if the user had moved the control then. A program the host chose, followed before that block by
    the host's own values or a restored state, would so come back to the host over them. Held here instead, a
    change is reported at the start of the next block with its parameter's value of that moment, and not at
    all once the host has set that parameter itself. Every other notice passes on as it comes.

    One value of the host's is older than a held change: before the first block, a host sends back the values
    it read from the new instance, queued before a program it chose right after. Such an echo of a starting
    value gives way to the held change, which is put back and reported at the start of the first block, unless
    the host also sent a value of its own before that block: its values are then all its word.

    Threads: add and remove on the host's thread; the listener callbacks on any thread; reportHeld on the audio
    thread, where it allocates nothing and locks only as the framework does for the host's automation.
*/
class ParameterReports : public juce::AudioProcessorListener
{
public:
    /** While it lives, what the calling thread changes is done for the host: a program it chose or a state it
        restores. */
    class HostRequest
    {
    public:
        HostRequest();
        ~HostRequest();

        /** True while the calling thread works for a request of the host. */
        static bool isActive();

    private:
        JUCE_DECLARE_NON_COPYABLE (HostRequest)
    };

    explicit ParameterReports (juce::AudioProcessor& processorToReportFor);

    /** Passes the processor's notices on to this listener from now on. False, changing nothing, when every
        place is taken. */
    bool add (juce::AudioProcessorListener* listener);

    void remove (juce::AudioProcessorListener* listener);

    /** Takes the parameters' current values as the ones the instance starts with, which the host reads and may
        echo. Call at the end of the processor's construction. */
    void rememberStartingValues();

    /** Drops the held changes: a restored state has since replaced every value, and what the host sends from
        now on is its own word. */
    void forget();

    /** Puts back each held change that the host's echo of a starting value overwrote, then reports each held
        change with its parameter's current value. Audio thread, at the start of a block. */
    void reportHeld();

    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override;

private:
    template <typename Call>
    void forEachListener (Call&& call);

    /** A VST3 client has one listener, its edit controller; others (tests, editors) are few. */
    static constexpr size_t maxListeners = 8;
    static constexpr int maxHeldParameters = 64;

    juce::AudioProcessor& processor;
    std::array<std::atomic<juce::AudioProcessorListener*>, maxListeners> listeners {};

    /** True for a host value that, before the first block, gives back the starting value of a parameter whose
        change is held. */
    bool isEchoOfStart (int parameterIndex, float newValue) const;

    /** One bit per parameter index whose change is held. */
    std::atomic<juce::uint64> held { 0 };

    /** One bit per held change that an echo of a starting value overwrote, to be put back. */
    std::atomic<juce::uint64> echoed { 0 };

    /** From the end of construction until the first block, a restore or a value of the host's own, the host
        may echo the values it read from the new instance. */
    std::atomic<bool> echoesPossible { false };

    std::array<std::atomic<float>, maxHeldParameters> startingValues {};
    std::array<std::atomic<float>, maxHeldParameters> heldValues {};

    JUCE_DECLARE_NON_COPYABLE (ParameterReports)
};

} // namespace Tolvern::Korvane
