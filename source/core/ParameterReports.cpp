#include "core/ParameterReports.h"

namespace Tolvern::Korvane
{

namespace
{

thread_local int hostRequestDepth = 0;

juce::uint64 bitOf (int parameterIndex)
{
    return juce::uint64 { 1 } << parameterIndex;
}

template <typename Call>
void forEachBit (juce::uint64 bits, Call&& call)
{
    for (int index = 0; bits != 0; ++index, bits >>= 1)
        if ((bits & 1) != 0)
            call (index);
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
    for (auto& place : listeners)
        if (place.load() == listener)
            return true;

    for (auto& place : listeners)
        if (juce::AudioProcessorListener* empty = nullptr; place.compare_exchange_strong (empty, listener))
            return true;

    return false;
}

void ParameterReports::remove (juce::AudioProcessorListener* listener)
{
    for (auto& place : listeners)
        if (auto* expected = listener; place.compare_exchange_strong (expected, nullptr))
            return;
}

void ParameterReports::rememberStartingValues()
{
    const auto& parameters = processor.getParameters();

    for (int index = 0; index < juce::jmin (parameters.size(), maxHeldParameters); ++index)
        startingValues[(size_t) index] = parameters[index]->getValue();

    echoesPossible = true;
}

void ParameterReports::forget()
{
    echoesPossible = false;
    held = 0;
    echoed = 0;
}

bool ParameterReports::isEchoOfStart (int parameterIndex, float newValue) const
{
    return echoesPossible.load() && (held.load() & bitOf (parameterIndex)) != 0
        && newValue == startingValues[(size_t) parameterIndex].load();
}

void ParameterReports::reportHeld()
{
    // From the first block on no host value echoes a starting value, nor does a held value put back below.
    echoesPossible.store (false, std::memory_order_relaxed);

    if (held.load (std::memory_order_relaxed) == 0)
        return;

    const auto& parameters = processor.getParameters();

    // Set as the host's automation is, but reported: the notice reaches the host with this block.
    forEachBit (echoed.exchange (0), [&] (int index)
    {
        if (auto* parameter = parameters[index])
            parameter->setValueNotifyingHost (heldValues[(size_t) index].load());
    });

    forEachBit (held.exchange (0), [&] (int index)
    {
        if (auto* parameter = parameters[index])
        {
            const auto value = parameter->getValue();
            forEachListener ([&] (juce::AudioProcessorListener& l) { l.audioProcessorParameterChanged (&processor, index, value); });
        }
    });
}

void ParameterReports::audioProcessorParameterChanged (juce::AudioProcessor* source, int parameterIndex, float newValue)
{
    const auto holdable = juce::isPositiveAndBelow (parameterIndex, maxHeldParameters);

    // On the message thread the client passes a change on at once, in its order among the host's own.
    if (holdable && HostRequest::isActive() && ! juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        heldValues[(size_t) parameterIndex] = newValue;
        held.fetch_or (bitOf (parameterIndex));
        return;
    }

    // Anything else, the host's own values included, is newer than a held change; not so the values that the
    // host read from the new instance and sends back after choosing a program.
    if (holdable && isEchoOfStart (parameterIndex, newValue))
    {
        echoed.fetch_or (bitOf (parameterIndex));
    }
    else if (holdable)
    {
        // A value of the host's own, as a reopened session's stored values are, makes the starting values it
        // sends with it its own word too.
        if (echoesPossible.exchange (false))
            held.fetch_and (~echoed.exchange (0));

        held.fetch_and (~bitOf (parameterIndex));
    }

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
