#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace Steinberg
{
class FUnknown;

namespace Vst
{
class IComponentHandler;
class IEditController;
} // namespace Vst
} // namespace Steinberg

namespace Tolvern::Korvane
{

/** Stands between the processor and its listeners, the VST3 client's edit controller among them, and tells the
    host the values of a program it chose or a state it restored as edits of the plug-in's own, on the host's
    thread and before its call returns.

    The VST3 client passes a value change on to the host at once only on the plug-in's message thread; on any
    other thread it keeps the value and reports it after the next block, over whatever the host has sent since,
    and a host's own copy of the values may never learn of it. So while a host's request applies values, the
    edit controller hears nothing of them on that thread; once they are in, every parameter's value goes into
    the controller's copy and to the host (beginEdit, performEdit, endEdit), as the client does for an edit on
    its message thread. A host takes such an edit as its own word: it shows the value, and what it sends later
    wins. Every value, not only the changed ones, since a host may hold a value it has not passed on yet.

    A restore is told as well, although the client hands the restored values to its controller when the host
    gives it the state: a host may apply edits only with its next block (Ardour 7 does), and the state it restores
    after choosing a program must then come after the program's edits.

    Asking the host to read the values again (kParamValuesChanged) would tell it as much, but Ardour 7 chooses a
    program holding a lock that its reading of the values takes again, and never returns.

    Without a component handler from the host, or with no edit controller among the listeners, every notice
    passes on as it comes and the client reports as it always does.

    Threads: add, remove and setComponentHandler on the host's threads while no request runs; the listener
    callbacks on any thread, the audio thread included, where they neither allocate nor lock; Report on the
    thread that serves the host's request. Requests on several threads at once, ending in any order, each hold
    a place of their own, so that none leaves a thread kept from the controller.
*/
class HostEdits : public juce::AudioProcessorListener
{
public:
    /** While it lives, the calling thread serves a request of the host (a program it chose, a state it restores),
        which is not to be announced back to it. */
    class Request
    {
    public:
        Request();
        ~Request();

        /** True while the calling thread serves a request of the host. */
        static bool isActive();

    private:
        JUCE_DECLARE_NON_COPYABLE (Request)
    };

    /** While it lives, the calling thread applies the values of a request of the host; when it ends, the host is
        told every value. */
    class Report
    {
    public:
        explicit Report (HostEdits& editsToReport);
        ~Report();

    private:
        HostEdits& edits;
        const Request request;

        /** Holds the calling thread while the report lives. Null when every place was taken: the controller
            then hears the values as they come, and the host is still told them all when the report ends. */
        std::atomic<juce::Thread::ThreadID>* const place;

        JUCE_DECLARE_NON_COPYABLE (Report)
    };

    /** Reports alive at once, on any threads, that keep their values from the controller. A host serves a
        request or two at a time. */
    static constexpr size_t maxReports = 8;

    explicit HostEdits (juce::AudioProcessor& processorToReportFor);
    ~HostEdits() override;

    /** Passes the processor's notices on to this listener from now on. False, changing nothing, when every
        place is taken. */
    bool add (juce::AudioProcessorListener* listener);

    void remove (juce::AudioProcessorListener* listener);

    /** Keeps the host's IComponentHandler, if the given object offers one, in place of the one kept before. */
    void setComponentHandler (Steinberg::FUnknown* host);

    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override;

private:
    template <typename Call>
    void forEachListener (Call&& call);

    /** True while the calling thread applies values that the host will be told of from here. */
    bool isReportingHere() const;

    /** Every parameter's value into the controller's copy and to the host, as edits. */
    void reportValues();

    /** A VST3 client has one listener, its edit controller; others (tests, editors) are few. */
    static constexpr size_t maxListeners = 8;

    juce::AudioProcessor& processor;
    std::array<std::atomic<juce::AudioProcessorListener*>, maxListeners> listeners {};

    /** The listener that is the VST3 client's edit controller, and the same object as a controller. */
    std::atomic<juce::AudioProcessorListener*> controllerListener { nullptr };
    std::atomic<Steinberg::Vst::IEditController*> controller { nullptr };

    /** Holds one reference. */
    std::atomic<Steinberg::Vst::IComponentHandler*> handler { nullptr };

    /** The threads that apply the values of a host's request, one place per live Report: compared, not kept
        per thread, so that the audio thread reads no thread-local storage. */
    std::array<std::atomic<juce::Thread::ThreadID>, maxReports> reportingThreads {};

    JUCE_DECLARE_NON_COPYABLE (HostEdits)
};

} // namespace Tolvern::Korvane
