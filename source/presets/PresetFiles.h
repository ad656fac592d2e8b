#pragma once

#include <juce_core/juce_core.h>

#include <set>
#include <vector>

// The file work on user_presets_folder that PresetHandler's reading, deleting and migrating share.
namespace Tolvern::Korvane::PresetFiles
{

// A preset file is well under a kilobyte and nests two levels, the old collection three; anything far beyond
// that is not ours and is left alone.
inline constexpr juce::int64 maxPresetFileBytes = 1 << 20;
inline constexpr juce::int64 maxLegacyFileBytes = 64 << 20;
inline constexpr int maxPresetNesting = 8;

/** Renaming a file gives up after this many names taken by others in the meantime. */
inline constexpr int maxRenameAttempts = 100;

/** A file being deleted is first moved aside under a hidden name that ends so, where no instance lists it. */
inline constexpr auto asideSuffix = ".removing";

/** The file's XML, read only from a regular file of at most maxBytes (a FIFO or a device would block or never
    end), or nothing. */
std::unique_ptr<juce::XmlElement> readXml (const juce::File& file, juce::int64 maxBytes);

/** The entry of that name in the folder, joined by hand: getChildFile would take a name that starts with "~" for
    a home folder. */
juce::File inUserFolder (const juce::String& name);

/** The folder's visible "*.xml" entries in path order. */
std::vector<juce::File> presetFilesInFolder();

/** Never replaces what stands under the new name; errno tells why a move failed (EEXIST: something stands there). */
bool moveWithoutReplacing (const juce::File& from, const juce::File& to);

/** "base N", with the base cut so that the numbered name is still a legal one, with a file of its own. */
juce::String numberedName (const juce::String& base, int counter);

/** The first of base, "base 1", "base 2"... that no preset bears and whose file is free; the file of the preset
    being named, ownStem, counts as free. Empty when there is none. */
juce::String chooseName (const juce::String& base, const juce::String& ownStem, const std::set<juce::String>& taken);

/** Moves a file that stands aside back under the preset's name, or the next free one when another instance has
    written there meanwhile. */
void putBack (const juce::File& aside, const juce::String& name);

/** Files that a delete moved aside and never finished with (its host stopped meanwhile) go back under their
    preset's name, or the next free one: an unfinished delete must not hide a preset for good. */
void restoreFilesMovedAside();

} // namespace Tolvern::Korvane::PresetFiles
