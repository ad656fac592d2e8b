/*
 * Implements the listener that holds back changes a host's request makes off the message thread. A
 * thread-local depth marks the request, and a 64-bit mask records which parameter indices were
 * held. reportHeld, at the next block, sends each held parameter's current value to every
 * listener. Listeners sit in a fixed array of atomic pointers, filled and emptied by
 * compare-exchange so no callback takes a lock. A notice from outside a request clears its
 * parameter's bit, so the host's own value outlives the held one.
 */
#include "core/ParameterReports.h"

namespace Tolvern::Korvane
{

namespace
{

// Counts nested HostRequests on this thread, so an inner one ending leaves the outer still active.
thread_local int hostRequestDepth = 0;

juce::uint64 bitOf (int parameterIndex)
{
    // Callers pass only indices 0 to 63; a shift of 64 or more would be undefined.
    return juce::uint64 { 1 } << parameterIndex;
}

} // namespace

ParameterReports::HostRequest::HostRequest()
{
    ++hostRequestDepth;
}

ParameterReports::HostRequest::~HostRequest()
{
    --hostRequestDepth;
}

bool ParameterReports::HostRequest::isActive()
{
    return hostRequestDepth > 0;
}

ParameterReports::ParameterReports (juce::AudioProcessor& processorToReportFor)
    : processor (processorToReportFor)
{
}

template <typename Call>
void ParameterReports::forEachListener (Call&& call)
{
    for (auto& place : listeners)
        if (auto* listener = place.load())
            call (*listener);
}

bool ParameterReports::add (juce::AudioProcessorListener* listener)
{
    // A listener already present keeps its one place, and the call still answers true.
    for (auto& place : listeners)
        if (place.load() == listener)
            return true;

    // The exchange claims a place only while it is still null, so two threads adding at once never
    // take the same one.
    for (auto& place : listeners)
        if (juce::AudioProcessorListener* empty = nullptr; place.compare_exchange_strong (empty, listener))
            return true;

    return false;
}

void ParameterReports::remove (juce::AudioProcessorListener* listener)
{
    // Clears the first place holding the listener; add never stores one listener twice.
    for (auto& place : listeners)
        if (auto* expected = listener; place.compare_exchange_strong (expected, nullptr))
            return;
}

void ParameterReports::forget()
{
    held = 0;
}

void ParameterReports::reportHeld()
{
    // A relaxed read lets a block with nothing held return without an atomic write.
    if (held.load (std::memory_order_relaxed) == 0)
        return;

    const auto& parameters = processor.getParameters();
    // Taking and clearing the bits in one step means a change held meanwhile waits for the next
    // block rather than being lost.
    auto bits = held.exchange (0);

    // With bits 0b101, indices 0 and 2 are reported, and the loop stops once the shifted mask is
    // zero.
    for (int index = 0; bits != 0; ++index, bits >>= 1)
    {
        if ((bits & 1) == 0)
            continue;

        // juce::Array's operator[] gives null for an index past the end, so a bit with no
        // parameter is skipped.
        if (auto* parameter = parameters[index])
        {
            const auto value = parameter->getValue();
            forEachListener ([&] (juce::AudioProcessorListener& l) { l.audioProcessorParameterChanged (&processor, index, value); });
        }
    }
}

void ParameterReports::audioProcessorParameterChanged (juce::AudioProcessor* source, int parameterIndex, float newValue)
{
    // Indices outside 0 to 63 have no bit, so they are never held and always pass straight on.
    const auto holdable = juce::isPositiveAndBelow (parameterIndex, maxHeldParameters);

    // On the message thread the client passes a change on at once, in its order among the host's own.
    if (holdable && HostRequest::isActive() && ! juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        held.fetch_or (bitOf (parameterIndex));
        return;
    }

    // Anything else, the host's own values included, is newer than a held change.
    if (holdable)
        held.fetch_and (~bitOf (parameterIndex));

    forEachListener ([&] (juce::AudioProcessorListener& l) { l.audioProcessorParameterChanged (source, parameterIndex, newValue); });
}

void ParameterReports::audioProcessorChanged (juce::AudioProcessor* source, const ChangeDetails& details)
{
    forEachListener ([&] (juce::AudioProcessorListener& l) { l.audioProcessorChanged (source, details); });
}

void ParameterReports::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* source, int parameterIndex)
{
    forEachListener ([&] (juce::AudioProcessorListener& l) { l.audioProcessorParameterChangeGestureBegin (source, parameterIndex); });
}

void ParameterReports::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor* source, int parameterIndex)
{
    forEachListener ([&] (juce::AudioProcessorListener& l) { l.audioProcessorParameterChangeGestureEnd (source, parameterIndex); });
}

} // namespace Tolvern::Korvane
