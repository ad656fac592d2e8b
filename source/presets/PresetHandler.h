#pragma once

#include "presets/PluginState.h"
#include "presets/Preset.h"
#include "presets/ThreadSafeCallback.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace Tolvern::Korvane
{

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
    can wait for another thread that waits for the lists. Where an operation needs both, the state lock
    is taken first; the callbacks and the host notice run with neither held. load, restore and
    deselectAll may run on a host thread (state restore, program change) and fire the callbacks there.
*/
class PresetHandler
{
public:
    /** Reads both lists and empties the state's "PresetName". The state must outlive the handler. */
    explicit PresetHandler (PluginState& state);
    ~PresetHandler();

    /** Fired after the lists or the selection changed, on the thread of the operation. */
    ThreadSafeCallback<> onPresetListChanged;

    /** Fired with the current preset's name (empty when none) and whether it was modified. */
    ThreadSafeCallback<const juce::String&, bool> onPresetNameChanged;

    /** Both in display order; hold listLock to read or change them. */
    std::vector<Preset> userPresets;
    std::vector<Preset> factoryPresets;

    /** Kept for the save flow, which clears it; no operation here sets it. */
    bool modified = false;

    /** Called by remove, on its thread, once the file it deletes stands aside and was compared, right before it is
        deleted or put back. Empty in the plug-in; a test puts other instances' steps in between. */
    std::function<void (const juce::File& aside)> onFileAside;

    juce::CriticalSection listLock;

    /** True when a user preset, or else a factory preset, has exactly this name. */
    bool exists (const juce::String& name) const;

    /** Applies the named preset (a user preset shadows a factory one of that name) and selects it, then tells
        the host. A name in neither list only tells the host. The selection and the values change under one
        hold of the state lock; the callbacks and the host notice come after it is released. */
    void load (const juce::String& name);

    /** As load, but only while stillWanted, asked under the state lock before anything changes, answers true;
        a load it declines changes nothing and tells no one. */
    void load (const juce::String& name, const std::function<bool()>& stillWanted);

    /** Restores a stored state: selects the preset its "PresetName" names and applies that preset's values,
        or clears the selection and drops the name when no preset has it, then applies the stored values, all
        under one hold of the state lock. Tells as load does, or as deselectAll does when no preset was named. */
    void restore (juce::ValueTree storedState);

    /** Deletes the named user preset's file unless keepFile is set (the save flow keeps it, so that writing the new
        one replaces it whole), then drops the preset from the list. Returns false, having changed and told
        nothing, when no user preset has that name or its file could not be deleted. Another instance may have
        renamed or deleted the file, or written another preset under its name, since the list was read: then no
        file is deleted, the user list is read again from the folder and told as a removal is, and false is
        returned. */
    bool remove (const juce::String& name, bool keepFile = false);

    /** Saves the current state as the selected user preset of that name, beside a factory preset of that name
        and in place of a user preset of that name, then tells as a load does. The old preset's file is replaced
        only by the complete new one: when the name is not a legal one or the file cannot be written, the lists,
        the selection and the state's "PresetName" are put back as they were, the callbacks tell the name that
        stands again, and false is returned. Message thread; holds the state lock from the copy to the write
        (or its undoing), so that no preset load or state restore is applied in between. */
    bool saveUserPreset (const juce::String& name);

    /** Clears every selection; always fires both callbacks. */
    void deselectAll();

    /** Sorts both lists by name, naturally and ignoring case, then puts "Room", "Hallway", "Cathedral" first. */
    void reorder();

    /** Writes the named user preset's file through a temporary file, so an existing file is replaced only
        by complete text. Returns false when nothing was written: no such user preset, a name that is not a
        legal preset name, or a failed write (which leaves an existing file as it was). */
    bool serialise (const juce::String& name);

    /** Fills the factory list from the embedded presets and the user list from user_presets_folder, moving each
        file to its preset's file name without ever replacing another file. A file that a delete moved aside and
        no delete still holds (its host stopped meanwhile) is put back first. Returns false when a file could not
        be moved: it keeps its old file name, and its preset the new name in the list. */
    bool deserialise();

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
    PluginState& state;

    /** Selects the named preset and applies its values; the caller holds the state lock. Returns the name the state
        now carries, or nothing when no preset has that name. */
    std::optional<juce::String> apply (const juce::String& name);

    /** The callbacks of a load (nothing when no preset was loaded), and of a cleared selection. */
    void tellLoaded (const std::optional<juce::String>& loaded);
    void tellDeselected();

    /** The callbacks and the host notice after the user list changed, and the selected preset left it or not. */
    void tellListChanged (bool selectionLeft);

    enum class FileRemoval
    {
        removed,
        notThePreset, // nothing stands under the name, or what stands there holds another preset
        failed
    };

    /** Deletes the file under the name only when it holds this preset, which it compares as read from the folder. */
    FileRemoval removeFile (const juce::String& name, const juce::XmlElement& preset);

    /** Reads the user list again from the folder; a selected user preset stays selected while one of its name is
        read. Returns whether the selection left the list, which empties the state's "PresetName". */
    bool rereadUserPresets();

    /** The first user preset of exactly that name, or the list's end; the caller holds listLock. */
    std::vector<Preset>::iterator findUserPreset (const juce::String& name);

    /** Clears every selected flag; the caller holds listLock. */
    void clearSelection();

    /** Whether the selected preset is a user preset, and its name; the caller holds listLock. */
    std::optional<std::pair<bool, juce::String>> selection() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetHandler)
};

} // namespace Tolvern::Korvane
