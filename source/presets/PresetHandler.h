#pragma once

#include "presets/Preset.h"
#include "presets/ThreadSafeCallback.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <utility>
#include <vector>

namespace Tolvern::Korvane
{

class PluginProcessor;

/** The characters a preset name may hold: printable ASCII without those that file names may not hold. */
inline const juce::String presetNameCharacters {
    " !$%&'()+-.0123456789=ABCDEFGHIJKLMNOPQRSTUVWXYZ[]_`abcdefghijklmnopqrstuvwxyz{}~"
};

/** The longest preset name; the new-preset dialog admits no more. */
inline constexpr int maxPresetNameLength = 64;

/** The folder of the user presets, one file each, in the user's Documents folder. */
extern const juce::File user_presets_folder;

/** The single file in which older versions kept every user preset. */
extern const juce::File legacyUserPresetsFile;

/** The factory presets and the user presets of one plug-in instance, and loading a preset by its name.

    A user preset's file is always its name plus ".xml" in user_presets_folder. Names are compared exactly.

    Threads: the host reads the lists through the program functions on its own threads while the message thread
    may change them, so every access to userPresets and factoryPresets holds listLock. No operation holds
    listLock while it calls out (the state tree, the callbacks, the host notice, files), so nothing locked here
    can wait for another thread that waits for the lists. load and deselectAll may run on a host thread
    (state restore, program change) and fire the callbacks there.
*/
class PresetHandler
{
public:
    /** Reads both lists and empties the state's "PresetName". */
    PresetHandler (juce::AudioProcessorValueTreeState& apvts, PluginProcessor& processor);
    ~PresetHandler();

    /** Fired after the lists or the selection changed, on the thread of the operation. */
    ThreadSafeCallback<> onPresetListChanged;

    /** Fired with the current preset's name (empty when none) and whether it was modified. */
    ThreadSafeCallback<const juce::String&, bool> onPresetNameChanged;

    juce::AudioProcessorValueTreeState& apvts;
    PluginProcessor& processor;

    /** Both in display order; hold listLock to read or change them. */
    std::vector<Preset> userPresets;
    std::vector<Preset> factoryPresets;

    /** Kept for the save flow, which clears it; no operation here sets it. */
    bool modified = false;

    juce::CriticalSection listLock;

    /** True when a user preset, or else a factory preset, has exactly this name. */
    bool exists (const juce::String& name) const;

    /** Applies the named preset (a user preset shadows a factory one of that name) and selects it, then tells
        the host. A name in neither list only tells the host. */
    void load (const juce::String& name);

    /** Drops the named user preset from the list, and its file unless keepFile is set (the save flow keeps it,
        so that writing the new one replaces it whole). A name in no user preset changes nothing. */
    void remove (const juce::String& name, bool keepFile = false);

    /** Clears every selection; always fires both callbacks. */
    void deselectAll();

    /** Sorts both lists by name, naturally and ignoring case, then puts "Room", "Hallway", "Cathedral" first. */
    void reorder();

    /** Writes the named user preset's file through a temporary file, so an existing file is replaced only
        by complete text. Returns false when nothing was written: no such user preset, a name that is not a
        legal preset name, or a failed write (which leaves an existing file as it was). */
    bool serialise (const juce::String& name);

    /** Saves the current state as the selected user preset of that name, beside a factory preset of that name
        and in place of a user preset of that name, then tells the host. The old preset's file is replaced only
        by the complete new one: when the name is not a legal one or the file cannot be written, the lists, the
        selection and the state's "PresetName" are put back as they were and false is returned.
        Message thread; holds the processor's stateLock throughout, so that no preset load or state restore is
        applied in between. */
    bool saveUserPreset (const juce::String& name);

    /** Fills the factory list from the embedded presets and the user list from user_presets_folder. */
    void deserialise();

    /** Moves the presets of legacyUserPresetsFile into the folder and the user list. The old file is deleted only
        when every preset in it was written; one that cannot be read is left alone. Returns whether the old file
        is gone. Always fires onPresetListChanged. */
    bool migratePresetsNow();

    /** The name a text gives as a preset name: its allowed characters, without leading dots (which would make
        a hidden file), cut to maxPresetNameLength. Empty when nothing usable is left. */
    static juce::String legalName (const juce::String& text);

    /** The name a typed text is saved under: legalName without blanks at either end and without any run of dots
        and blanks in front, so that the name stays one with a visible file. Empty for a blank or dots-only text. */
    static juce::String userPresetName (const juce::String& typed);

    /** True for a name that legalName leaves as it is: only such a name has a file of its own. */
    static bool isLegalName (const juce::String& name);

    /** The file of the preset of that name in user_presets_folder. */
    static juce::File presetFile (const juce::String& name);

private:
    /** Clears every selected flag; the caller holds listLock. */
    void clearSelection();

    /** Whether the selected preset is a user preset, and its name; the caller holds listLock. */
    std::optional<std::pair<bool, juce::String>> selection() const;
    void sendHostNotice();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetHandler)
};

} // namespace Tolvern::Korvane
