#include "presets/PresetFiles.h"

#include "presets/LockedFile.h"
#include "presets/PresetHandler.h"
#include "presets/ShallowXml.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Tolvern::Korvane::PresetFiles
{

namespace
{

// Numbering gives up here, so that a folder full of one name cannot stall an instance.
constexpr int maxNumberedNames = 10000;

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

// Nothing stands under the name, not even a link whose target is away: a rename would replace the link.
bool isFreeFile (const juce::File& file)
{
    return ! file.exists() && ! file.isSymbolicLink();
}

} // namespace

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

juce::File inUserFolder (const juce::String& name)
{
    return juce::File (user_presets_folder.getFullPathName() + "/" + name);
}

std::vector<juce::File> presetFilesInFolder()
{
    std::vector<juce::File> files;

    for (const auto& name : folderEntries ([] (const juce::String& n) { return ! n.startsWith (".") && n.endsWith (".xml"); }))
        files.push_back (inUserFolder (name));

    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compare (b.getFullPathName()) < 0; });
    return files;
}

bool moveWithoutReplacing (const juce::File& from, const juce::File& to)
{
    return ::renameat2 (AT_FDCWD, from.getFullPathName().toRawUTF8(), AT_FDCWD, to.getFullPathName().toRawUTF8(),
                        RENAME_NOREPLACE) == 0;
}

juce::String numberedName (const juce::String& base, int counter)
{
    const auto suffix = " " + juce::String (counter);
    return base.substring (0, maxPresetNameLength - suffix.length()) + suffix;
}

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

void putBack (const juce::File& aside, const juce::String& name)
{
    for (int attempt = 0; attempt < maxRenameAttempts; ++attempt)
    {
        const auto freeName = chooseName (name, {}, {});

        if (freeName.isEmpty() || moveWithoutReplacing (aside, PresetHandler::presetFile (freeName)) || errno != EEXIST)
            return;
    }
}

// A delete holds its file locked from before it moves it aside until it is gone or back, so a file that can be
// locked here is one that no delete owns any more; one that cannot waits for a later instance.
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

} // namespace Tolvern::Korvane::PresetFiles
