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

    Threads: add and remove on the host's thread; the listener callbacks on any thread; reportHeld on the audio
    thread, where it neither locks nor allocates.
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

    /** Drops the held changes: a restored state has since replaced every value. */
    void forget();

    /** Reports each held change with its parameter's current value. Audio thread, at the start of a block. */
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

    /** One bit per parameter index whose change is held. */
    std::atomic<juce::uint64> held { 0 };

    JUCE_DECLARE_NON_COPYABLE (ParameterReports)
};

} // namespace Tolvern::Korvane
