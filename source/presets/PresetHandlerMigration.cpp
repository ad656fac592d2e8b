#include "presets/PresetHandler.h"

#include "presets/PresetFiles.h"

#include <set>

namespace Tolvern::Korvane
{

const juce::File legacyUserPresetsFile =
    juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Korvane User Presets.xml");

namespace
{

// True when a user preset holds exactly this entry of the old file under its base name or a numbered form of it:
// an earlier migration that could not finish wrote it already. Each user preset stands for one entry only.
bool wasMigratedBefore (const juce::XmlElement& entry, const juce::String& base, const std::vector<Preset>& users,
                        std::set<juce::String>& matched)
{
    for (const auto& preset : users)
    {
        const auto name = preset.name();
        const auto counter = name.fromLastOccurrenceOf (" ", false, false);

        if (matched.count (name) != 0)
            continue;

        if (name != base && ! (counter.containsOnly ("0123456789") && counter.isNotEmpty()
                               && PresetFiles::numberedName (base, counter.getIntValue()) == name))
            continue;

        juce::XmlElement renamed (entry);
        renamed.setAttribute (Strings::s_PresetName, name);

        if (renamed.isEquivalentTo (&preset.state, true))
        {
            matched.insert (name);
            return true;
        }
    }

    return false;
}

} // namespace

bool PresetHandler::migratePresetsNow()
{
    if (! legacyUserPresetsFile.existsAsFile())
        return true;

    // Nothing is deleted unless every preset in the old file reached a file of its own.
    bool everyPresetWritten = false;
    const auto xml = PresetFiles::readXml (legacyUserPresetsFile, PresetFiles::maxLegacyFileBytes);

    if (xml != nullptr && xml->getTagName() == Strings::s_KorvaneUserPresets)
    {
        everyPresetWritten = true;
        std::set<juce::String> taken, matched;
        std::vector<Preset> users;

        {
            const juce::ScopedLock sl (listLock);
            users = userPresets;

            for (const auto* list : { &userPresets, &factoryPresets })
                for (const auto& preset : *list)
                    taken.insert (preset.name());
        }

        for (const auto* child : xml->getChildIterator())
        {
            const auto storedName = child->getStringAttribute (Strings::s_PresetName);

            if (child->getTagName() != Strings::s_KorvaneState || storedName.isEmpty())
                continue;

            if (wasMigratedBefore (*child, legalName (storedName), users, matched))
                continue;

            const auto name = PresetFiles::chooseName (legalName (storedName), {}, taken);

            if (name.isEmpty())
            {
                everyPresetWritten = false;
                continue;
            }

            Preset preset { *child, false };
            preset.state.setAttribute (Strings::s_PresetName, name);
            taken.insert (name);

            {
                const juce::ScopedLock sl (listLock);
                userPresets.push_back (std::move (preset));
            }

            if (! serialise (name))
            {
                // It stays in the old file; listing it would show a preset that no file holds.
                everyPresetWritten = false;
                const juce::ScopedLock sl (listLock);

                if (const auto unwritten = findUserPreset (name); unwritten != userPresets.end())
                    userPresets.erase (unwritten);
            }
        }
    }

    onPresetListChanged();

    if (everyPresetWritten)
        legacyUserPresetsFile.deleteFile();

    return ! legacyUserPresetsFile.exists();
}

} // namespace Tolvern::Korvane
