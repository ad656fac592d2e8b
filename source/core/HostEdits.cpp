/*
 * Sits between a processor and its listeners, and between the VST3 edit controller and the host's
 * component handler. Listeners live in a fixed array of atomic places claimed by compare-exchange,
 * and a listener that is also an IEditController becomes the controller. While a Report lives on a
 * thread, parameter changes made there are withheld from that controller. When the Report ends,
 * reportValues pushes every parameter's current value to the controller and the host at once.
 * Request counts nested host requests per thread.
 */
#include "core/HostEdits.h"

// VST3 interfaces end their lives through release(), never through a virtual destructor.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor", "-Wshadow")
#include <pluginterfaces/vst/ivsteditcontroller.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <algorithm>

namespace Tolvern::Korvane
{

namespace
{

// The count is kept per thread, so a Request on one thread never makes isActive true on another,
// and nested Requests add up.
thread_local int hostRequestDepth = 0;

/** Puts the value into the first empty place and returns that place; null when every place is taken. */
template <typename Value, size_t size>
std::atomic<Value>* claimEmptyPlace (std::array<std::atomic<Value>, size>& places, Value value)
{
    // Only a null place is taken, so two callers never claim the same place.
    for (auto& place : places)
        if (Value empty = nullptr; place.compare_exchange_strong (empty, value))
            return &place;

    return nullptr;
}

} // namespace

HostEdits::Request::Request()
{
    ++hostRequestDepth;
}

HostEdits::Request::~Request()
{
    --hostRequestDepth;
}

bool HostEdits::Request::isActive()
{
    return hostRequestDepth > 0;
}

// When every place is taken, place is null and this thread's changes reach the controller
// directly.
HostEdits::Report::Report (HostEdits& editsToReport)
    : edits (editsToReport),
      place (claimEmptyPlace (edits.reportingThreads, juce::Thread::getCurrentThreadId()))
{
}

HostEdits::Report::~Report()
{
    // The host calls back into the plug-in while it takes the edits: those calls are its own.
    if (place != nullptr)
        place->store (nullptr);

    edits.reportValues();
}

HostEdits::HostEdits (juce::AudioProcessor& processorToReportFor)
    : processor (processorToReportFor)
{
}

HostEdits::~HostEdits()
{
    // Releases the handler reference held here.
    setComponentHandler (nullptr);
}

template <typename Call>
void HostEdits::forEachListener (Call&& call)
{
    for (auto& place : listeners)
        if (auto* listener = place.load())
            call (*listener);
}

bool HostEdits::add (juce::AudioProcessorListener* listener)
{
    // A listener already present counts as added, so adding it twice keeps one place.
    for (auto& place : listeners)
        if (place.load() == listener)
            return true;

    // Returns false when every place is taken.
    if (claimEmptyPlace (listeners, listener) == nullptr)
        return false;

    if (auto* editController = dynamic_cast<Steinberg::Vst::IEditController*> (listener))
    {
        controller = editController;
        controllerListener = listener;
    }

    return true;
}

void HostEdits::remove (juce::AudioProcessorListener* listener)
{
    // Clears the controller only when this listener is the one it came from.
    if (auto* expected = listener; controllerListener.compare_exchange_strong (expected, nullptr))
        controller = nullptr;

    for (auto& place : listeners)
        if (auto* expected = listener; place.compare_exchange_strong (expected, nullptr))
            return;
}

void HostEdits::setComponentHandler (Steinberg::FUnknown* host)
{
    Steinberg::Vst::IComponentHandler* found = nullptr;

    // A successful queryInterface adds a reference, which is held here until the handler is
    // replaced.
    if (host != nullptr && host->queryInterface (Steinberg::Vst::IComponentHandler_iid, reinterpret_cast<void**> (&found)) != Steinberg::kResultOk)
        found = nullptr;

    // The previous handler's reference is released once it has been swapped out.
    if (auto* previous = handler.exchange (found))
        previous->release();
}

bool HostEdits::isReportingHere() const
{
    // reportValues reports nothing without both, so changes are withheld only when both are set.
    if (controller.load() == nullptr || handler.load() == nullptr)
        return false;

    const auto thread = juce::Thread::getCurrentThreadId();
    return std::any_of (reportingThreads.begin(), reportingThreads.end(), [thread] (const auto& place) { return place.load() == thread; });
}

void HostEdits::reportValues()
{
    auto* editController = controller.load();
    auto* host = handler.load();

    if (editController == nullptr || host == nullptr)
        return;

    // The controller lists the processor's parameters first, in the processor's order.
    const auto& parameters = processor.getParameters();
    // Example: 40 processor parameters and 42 controller parameters report indices 0 to 39 only.
    const auto count = juce::jmin (parameters.size(), (int) editController->getParameterCount());

    for (int index = 0; index < count; ++index)
    {
        Steinberg::Vst::ParameterInfo info {};

        if (editController->getParameterInfo (index, info) != Steinberg::kResultOk)
            continue;

        const auto value = (Steinberg::Vst::ParamValue) parameters[index]->getValue();
        // The controller gets the value before the host is told of it as one complete
        // begin/perform/end edit.
        editController->setParamNormalized (info.id, value);
        host->beginEdit (info.id);
        host->performEdit (info.id, value);
        host->endEdit (info.id);
    }
}

void HostEdits::audioProcessorParameterChanged (juce::AudioProcessor* source, int parameterIndex, float newValue)
{
    // What a host's request changes reaches the controller and the host together once it is all in.
    auto* keptFrom = isReportingHere() ? controllerListener.load() : nullptr;

    // Every other listener gets the change at once.
    forEachListener ([&] (juce::AudioProcessorListener& l)
    {
        if (&l != keptFrom)
            l.audioProcessorParameterChanged (source, parameterIndex, newValue);
    });
}

void HostEdits::audioProcessorChanged (juce::AudioProcessor* source, const ChangeDetails& details)
{
    forEachListener ([&] (juce::AudioProcessorListener& l) { l.audioProcessorChanged (source, details); });
}

void HostEdits::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* source, int parameterIndex)
{
    forEachListener ([&] (juce::AudioProcessorListener& l) { l.audioProcessorParameterChangeGestureBegin (source, parameterIndex); });
}

void HostEdits::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor* source, int parameterIndex)
{
    forEachListener ([&] (juce::AudioProcessorListener& l) { l.audioProcessorParameterChangeGestureEnd (source, parameterIndex); });
}

} // namespace Tolvern::Korvane
