#include "presets/PresetHandler.h"

#include "presets/PresetFiles.h"

#include <BinaryData.h>

#include <cerrno>
#include <optional>
#include <set>

namespace Tolvern::Korvane
{

const juce::File user_presets_folder =
    juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Tolvern/Korvane/User Presets");

namespace
{

std::vector<Preset> readFactoryPresets()
{
    std::vector<Preset> presets;
    const auto xml = juce::parseXML (juce::String::fromUTF8 (BinaryData::Korvane_Factory_Presets_xml,
                                                             BinaryData::Korvane_Factory_Presets_xmlSize));

    if (xml == nullptr || xml->getTagName() != Strings::s_KorvaneFactoryPresets)
        return presets;

    for (const auto* child : xml->getChildIterator())
        if (child->getStringAttribute (Strings::s_PresetName).isNotEmpty())
            presets.push_back ({ *child, false });

    return presets;
}

// The presets of the folder, each named from its file name without taking a name in taken (the factory presets'),
// and each file moved to its preset's name. everyFileNamed turns false when a file could not be moved.
std::vector<Preset> readUserPresets (std::set<juce::String> taken, bool& everyFileNamed)
{
    std::vector<Preset> users;

    for (const auto& file : PresetFiles::presetFilesInFolder())
    {
        auto xml = PresetFiles::readXml (file, PresetFiles::maxPresetFileBytes);

        if (xml == nullptr || xml->getTagName() != Strings::s_KorvaneState)
            continue;

        const auto stem = file.getFileNameWithoutExtension();
        auto name = PresetFiles::chooseName (PresetHandler::legalName (stem), stem, taken);
        auto moved = name == stem;

        // Another instance may have written a preset under the name since it was found free: that name is
        // passed over for the next free one.
        for (int attempt = 0; ! moved && name.isNotEmpty() && attempt < PresetFiles::maxRenameAttempts; ++attempt)
        {
            moved = PresetFiles::moveWithoutReplacing (file, PresetHandler::presetFile (name));

            if (! moved && errno != EEXIST)
                break;

            if (! moved)
                name = PresetFiles::chooseName (PresetHandler::legalName (stem), stem, taken);
        }

        if (name.isEmpty())
            continue;

        // The preset keeps its new name in the list; its file keeps the old one until a later instance can move it.
        everyFileNamed = everyFileNamed && moved;

        xml->setAttribute (Strings::s_PresetName, name);
        users.push_back ({ std::move (*xml), false });
        taken.insert (name);
    }

    return users;
}

std::set<juce::String> namesOf (const std::vector<Preset>& presets)
{
    std::set<juce::String> names;

    for (const auto& preset : presets)
        names.insert (preset.name());

    return names;
}

} // namespace

bool PresetHandler::serialise (const juce::String& name)
{
    user_presets_folder.createDirectory();

    std::optional<juce::XmlElement> stored;

    {
        const juce::ScopedLock sl (listLock);

        if (const auto preset = findUserPreset (name); preset != userPresets.end())
            stored.emplace (preset->state);
    }

    if (! stored.has_value() || ! isLegalName (name))
        return false;

    juce::MemoryOutputStream text;
    stored->writeTo (text);

    juce::TemporaryFile temporary (presetFile (name), juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk())
            return false;

        out.write (text.getData(), text.getDataSize());
        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    // A short write on a full disk reports no error: only a complete file may replace the old one.
    if (temporary.getFile().getSize() != (juce::int64) text.getDataSize())
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}

bool PresetHandler::deserialise()
{
    auto factory = readFactoryPresets();
    PresetFiles::restoreFilesMovedAside();
    auto everyFileNamed = true;
    auto users = readUserPresets (namesOf (factory), everyFileNamed);

    {
        const juce::ScopedLock sl (listLock);
        factoryPresets = std::move (factory);
        userPresets = std::move (users);
    }

    reorder();
    return everyFileNamed;
}

bool PresetHandler::rereadUserPresets()
{
    std::set<juce::String> factoryNames;

    {
        const juce::ScopedLock sl (listLock);
        factoryNames = namesOf (factoryPresets);
    }

    // A file that cannot be moved to its preset's name now is moved by a later instance.
    auto everyFileNamed = true;
    auto users = readUserPresets (std::move (factoryNames), everyFileNamed);
    auto selectionLeft = false;

    const juce::ScopedLock stateSl (state.getStateLock());

    {
        const juce::ScopedLock sl (listLock);
        const auto selected = selection();
        userPresets = std::move (users);

        if (selected.has_value() && selected->first)
        {
            const auto preset = findUserPreset (selected->second);
            selectionLeft = preset == userPresets.end();

            if (! selectionLeft)
                preset->selected = true;
        }
    }

    if (selectionLeft)
        state.setPresetName ({});

    reorder();
    return selectionLeft;
}

juce::String PresetHandler::legalName (const juce::String& text)
{
    return text.retainCharacters (presetNameCharacters)
        .trimCharactersAtStart (".")
        .substring (0, maxPresetNameLength);
}

juce::String PresetHandler::userPresetName (const juce::String& typed)
{
    return typed.retainCharacters (presetNameCharacters)
        .trimCharactersAtStart (". ")
        .substring (0, maxPresetNameLength)
        .trimEnd();
}

bool PresetHandler::isLegalName (const juce::String& name)
{
    return name.isNotEmpty() && legalName (name) == name;
}

juce::File PresetHandler::presetFile (const juce::String& name)
{
    // Joined by hand: getChildFile would take a name that starts with "~" for a home folder.
    return juce::File (user_presets_folder.getFullPathName() + juce::File::getSeparatorString()
                       + juce::File::createLegalFileName (name + ".xml"));
}

} // namespace Tolvern::Korvane
