#include "presets/PresetHandler.h"

#include "presets/LockedFile.h"
#include "presets/ShallowXml.h"

#include <BinaryData.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>

namespace Tolvern::Korvane
{

const juce::File user_presets_folder =
    juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Tolvern/Korvane/User Presets");

const juce::File legacyUserPresetsFile =
    juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Korvane User Presets.xml");

namespace
{

// A preset file is well under a kilobyte and nests two levels, the old collection three; anything far beyond
// that is not ours and is left alone.
constexpr juce::int64 maxPresetFileBytes = 1 << 20;
constexpr juce::int64 maxLegacyFileBytes = 64 << 20;
constexpr int maxPresetNesting = 8;

// Numbering gives up here, so that a folder full of one name cannot stall an instance.
constexpr int maxNumberedNames = 10000;

// Renaming a file gives up after this many names taken by others in the meantime.
constexpr int maxRenameAttempts = 100;

// Only regular files: opening a FIFO or a device would block or never end.
std::unique_ptr<juce::XmlElement> readXml (const juce::File& file, juce::int64 maxBytes)
{
    struct stat info;

    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size > maxBytes)
        return {};

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return {};

    return parseShallowXml (bytes.getData(), bytes.getSize(), maxPresetNesting);
}

// Joined by hand: getChildFile would take a name that starts with "~" for a home folder.
juce::File inUserFolder (const juce::String& name)
{
    return juce::File (user_presets_folder.getFullPathName() + "/" + name);
}

// Names of the folder's entries that are strict UTF-8 and pass keep. Listed by hand: JUCE's iterator matches a
// pattern ignoring case and takes names that are not UTF-8 into strings unchecked.
template <typename Keep>
std::vector<juce::String> folderEntries (Keep&& keep)
{
    std::vector<juce::String> names;

    if (auto* directory = ::opendir (user_presets_folder.getFullPathName().toRawUTF8()))
    {
        while (const auto* entry = ::readdir (directory))
        {
            const auto length = std::strlen (entry->d_name);

            if (! isStrictUtf8 (entry->d_name, length))
                continue;

            if (auto name = juce::String::fromUTF8 (entry->d_name, (int) length); keep (name))
                names.push_back (std::move (name));
        }

        ::closedir (directory);
    }

    return names;
}

// The folder's visible "*.xml" entries in path order.
std::vector<juce::File> presetFilesInFolder()
{
    std::vector<juce::File> files;

    for (const auto& name : folderEntries ([] (const juce::String& n) { return ! n.startsWith (".") && n.endsWith (".xml"); }))
        files.push_back (inUserFolder (name));

    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compare (b.getFullPathName()) < 0; });
    return files;
}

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

// Nothing stands under the name, not even a link whose target is away: a rename would replace the link.
bool isFreeFile (const juce::File& file)
{
    return ! file.exists() && ! file.isSymbolicLink();
}

// Never replaces what stands under the new name; errno tells why a move failed (EEXIST: something stands there).
bool moveWithoutReplacing (const juce::File& from, const juce::File& to)
{
    return ::renameat2 (AT_FDCWD, from.getFullPathName().toRawUTF8(), AT_FDCWD, to.getFullPathName().toRawUTF8(),
                        RENAME_NOREPLACE) == 0;
}

// "base N", with the base cut so that the numbered name is still a legal one, with a file of its own.
juce::String numberedName (const juce::String& base, int counter)
{
    const auto suffix = " " + juce::String (counter);
    return base.substring (0, maxPresetNameLength - suffix.length()) + suffix;
}

// The first of base, "base 1", "base 2"... that no preset bears and whose file is free; the file of the preset
// being named, ownStem, counts as free. Empty when there is none.
juce::String chooseName (const juce::String& base, const juce::String& ownStem, const std::set<juce::String>& taken)
{
    if (base.isEmpty())
        return {};

    auto candidate = base;

    for (int counter = 1; counter <= maxNumberedNames; ++counter)
    {
        if (taken.count (candidate) == 0 && (candidate == ownStem || isFreeFile (PresetHandler::presetFile (candidate))))
            return candidate;

        candidate = numberedName (base, counter);
    }

    return {};
}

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
                               && numberedName (base, counter.getIntValue()) == name))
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

// The presets of the folder, each named from its file name without taking a name in taken (the factory presets'),
// and each file moved to its preset's name. everyFileNamed turns false when a file could not be moved.
std::vector<Preset> readUserPresets (std::set<juce::String> taken, bool& everyFileNamed)
{
    std::vector<Preset> users;

    for (const auto& file : presetFilesInFolder())
    {
        auto xml = readXml (file, maxPresetFileBytes);

        if (xml == nullptr || xml->getTagName() != Strings::s_KorvaneState)
            continue;

        const auto stem = file.getFileNameWithoutExtension();
        auto name = chooseName (PresetHandler::legalName (stem), stem, taken);
        auto moved = name == stem;

        // Another instance may have written a preset under the name since it was found free: that name is
        // passed over for the next free one.
        for (int attempt = 0; ! moved && name.isNotEmpty() && attempt < maxRenameAttempts; ++attempt)
        {
            moved = moveWithoutReplacing (file, PresetHandler::presetFile (name));

            if (! moved && errno != EEXIST)
                break;

            if (! moved)
                name = chooseName (PresetHandler::legalName (stem), stem, taken);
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

// A file being deleted is first moved aside under a hidden name that ends so, where no instance lists it.
constexpr auto asideSuffix = ".removing";

// The hidden name of one attempt to delete the file, its own: the process, a count of this process's attempts and
// random bits, which tell apart two builds of the plug-in that count apart in one process, and a process that
// took over the id of one that ended.
juce::File asideFile (const juce::File& file)
{
    static std::atomic<juce::uint64> attempts { 0 };
    juce::uint64 random = 0;

    if (::getrandom (&random, sizeof (random), GRND_NONBLOCK) != (ssize_t) sizeof (random))
        random = 0;

    return inUserFolder ("." + file.getFileName() + "." + juce::String (::getpid()) + "-" + juce::String (++attempts)
                         + "-" + juce::String::toHexString ((juce::int64) random) + asideSuffix);
}

// Back under the preset's name, or the next free one when another instance has written there meanwhile.
void putBack (const juce::File& aside, const juce::String& name)
{
    for (int attempt = 0; attempt < maxRenameAttempts; ++attempt)
    {
        const auto freeName = chooseName (name, {}, {});

        if (freeName.isEmpty() || moveWithoutReplacing (aside, PresetHandler::presetFile (freeName)) || errno != EEXIST)
            return;
    }
}

// Files that a delete moved aside and never finished with (its host stopped meanwhile) go back under their
// preset's name, or the next free one: an unfinished delete must not hide a preset for good. A delete holds its
// file locked from before it moves it aside until it is gone or back, so a file that can be locked here is one
// that no delete owns any more; one that cannot waits for a later instance.
void restoreFilesMovedAside()
{
    for (const auto& name : folderEntries ([] (const juce::String& n) { return n.startsWith (".") && n.endsWith (asideSuffix); }))
    {
        const auto aside = inUserFolder (name);

        if (const LockedFile unowned (aside); unowned.isLocked())
            if (const auto stem = name.substring (1).upToLastOccurrenceOf (".xml", false, false); stem.isNotEmpty())
                putBack (aside, PresetHandler::legalName (stem));
    }
}

// Whether the file holds this preset as reading the folder gives it: under this name, everything else as stored.
bool holdsPreset (const juce::File& file, const juce::String& name, const juce::XmlElement& preset)
{
    const auto xml = readXml (file, maxPresetFileBytes);

    if (xml == nullptr || xml->getTagName() != Strings::s_KorvaneState)
        return false;

    xml->setAttribute (Strings::s_PresetName, name);
    return xml->isEquivalentTo (&preset, true);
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
    restoreFilesMovedAside();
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

PresetHandler::FileRemoval PresetHandler::removeFile (const juce::String& name, const juce::XmlElement& preset)
{
    const auto file = presetFile (name);

    // Locked before it is moved aside and held until it is gone or back, so that no opening instance puts it back
    // meanwhile. Locked by another: a delete of another instance is at it right now.
    const LockedFile locked (file);

    if (! locked.isLocked())
        return locked.error() == ENOENT || locked.error() == EWOULDBLOCK ? FileRemoval::notThePreset
                                                                          : FileRemoval::failed;

    // Moved aside before it is read, so that what was compared is what gets deleted even while another instance
    // writes under the name.
    const auto aside = asideFile (file);

    if (! moveWithoutReplacing (file, aside))
        return errno == ENOENT ? FileRemoval::notThePreset : FileRemoval::failed;

    // What stands aside may be a file that another instance wrote under the name after it was locked.
    const auto isThePreset = locked.isAt (aside) && holdsPreset (aside, name, preset);

    if (onFileAside != nullptr)
        onFileAside (aside);

    // No other attempt ever had this name, and no opening instance moves it while it is locked: unlinking it
    // removes this attempt's file or nothing, and says which.
    if (isThePreset && ::unlink (aside.getFullPathName().toRawUTF8()) == 0)
        return FileRemoval::removed;

    putBack (aside, name);
    return isThePreset ? FileRemoval::failed : FileRemoval::notThePreset;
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

bool PresetHandler::migratePresetsNow()
{
    if (! legacyUserPresetsFile.existsAsFile())
        return true;

    // Nothing is deleted unless every preset in the old file reached a file of its own.
    bool everyPresetWritten = false;
    const auto xml = readXml (legacyUserPresetsFile, maxLegacyFileBytes);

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

            const auto name = chooseName (legalName (storedName), {}, taken);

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
