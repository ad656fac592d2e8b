#include "core/PluginProcessor.h"

#include <optional>

namespace Tolvern::Korvane
{

int PluginProcessor::getNumPrograms()
{
    const juce::ScopedLock lock (presetHandler->listLock);
    const auto users = hostApplication.load() != nullptr ? presetHandler->userPresets.size() : 0;
    return (int) (users + presetHandler->factoryPresets.size());
}

int PluginProcessor::getCurrentProgram()
{
    const juce::ScopedLock lock (presetHandler->listLock);

    for (int index = 0; const auto* preset = findProgram (index); ++index)
    {
        if (preset->selected)
        {
            lastHostProgram = index;
            return index;
        }
    }

    // With nothing selected an in-range answer keeps state restores and host notices from loading
    // anything; any other program the host chooses still differs from it and is loaded.
    return juce::jlimit (0, juce::jmax (0, getNumPrograms() - 1), lastHostProgram.load());
}

void PluginProcessor::setCurrentProgram (int index)
{
    const HostEdits::Request request;
    std::optional<juce::String> name;

    {
        const juce::ScopedLock lock (presetHandler->listLock);

        if (const auto* preset = findProgram (index))
            name = preset->name();
    }

    if (name.has_value())
    {
        lastHostProgram = index;
        ++hostChoices;

        // The host is told the program's values before its choice returns.
        const HostEdits::Report report (hostEdits);
        presetHandler->load (*name);
    }

    sendHostNotice();
}

const juce::String PluginProcessor::getProgramName (int index)
{
    const juce::ScopedLock lock (presetHandler->listLock);
    const auto* preset = findProgram (index);
    return preset != nullptr ? preset->name() : juce::String();
}

void PluginProcessor::changeProgramName (int, const juce::String&) {}

const Preset* PluginProcessor::findProgram (int index) const
{
    if (index < 0)
        return nullptr;

    auto place = (size_t) index;

    if (hostApplication.load() != nullptr)
    {
        if (place < presetHandler->userPresets.size())
            return &presetHandler->userPresets[place];

        place -= presetHandler->userPresets.size();
    }

    return place < presetHandler->factoryPresets.size() ? &presetHandler->factoryPresets[place] : nullptr;
}

} // namespace Tolvern::Korvane
