/*
 * Keeps one instance's user and factory preset lists in step with its state. Loads and restores
 * choose a preset under listLock, then apply its values under the state lock. Removal deletes the
 * file before the list entry, and saving swaps the list entry and then writes the file, keeping
 * the old lists to put back. Where both locks are needed the state lock comes first, listLock is
 * released before the state is called, and the callbacks and host notice fire once both are
 * released.
 */
#include "presets/PresetHandler.h"

#include <algorithm>

namespace Tolvern::Korvane
{

namespace
{

template <typename Presets>
auto findPreset (Presets& presets, const juce::String& name)
{
    return std::find_if (presets.begin(), presets.end(), [&name] (const Preset& p) { return p.name() == name; });
}

// A user preset shadows a factory preset of the same name.
template <typename Presets>
auto findEither (Presets& users, Presets& factory, const juce::String& name) -> decltype (&*users.begin())
{
    // The user list is searched first; the returned pointer is const when Presets is, and nullptr
    // when neither list has the name.
    if (const auto user = findPreset (users, name); user != users.end())
        return &*user;

    if (const auto preset = findPreset (factory, name); preset != factory.end())
        return &*preset;

    return nullptr;
}

} // namespace

PresetHandler::PresetHandler (PluginState& stateToUse)
    : state (stateToUse)
{
    // deserialise takes listLock itself, so the state lock must not be held yet.
    deserialise();

    const juce::ScopedLock sl (state.getStateLock());
    // deserialise builds every entry unselected, so emptying the name leaves a fresh instance
    // showing no preset.
    state.setPresetName ({});
}

PresetHandler::~PresetHandler() = default;

bool PresetHandler::exists (const juce::String& name) const
{
    const juce::ScopedLock sl (listLock);
    return findEither (userPresets, factoryPresets, name) != nullptr;
}

void PresetHandler::load (const juce::String& name)
{
    load (name, [] { return true; });
}

void PresetHandler::load (const juce::String& name, const std::function<bool()>& stillWanted)
{
    std::optional<juce::String> loaded;

    {
        const juce::ScopedLock sl (state.getStateLock());

        // Asked under the state lock, so a load that another has superseded returns before
        // changing the selection or firing anything.
        if (! stillWanted())
            return;

        // For a name in neither list this stays empty: tellLoaded does nothing and only the host
        // notice goes out.
        loaded = apply (name);
    }

    tellLoaded (loaded);
    state.sendHostNotice();
}

void PresetHandler::restore (juce::ValueTree storedState)
{
    std::optional<juce::String> loaded;

    {
        const juce::ScopedLock sl (state.getStateLock());
        // apply applies the preset's values first; the stored values applied below then override
        // them while the selection stays.
        loaded = apply (storedState.getProperty (Strings::s_PresetName).toString());

        if (! loaded.has_value())
        {
            // listLock is nested inside the state lock, in the order the handler keeps everywhere.
            const juce::ScopedLock listSl (listLock);
            clearSelection();
            // Dropped so that the state applied next carries no name that no preset has.
            storedState.removeProperty (Strings::s_PresetName, nullptr);
        }

        state.applyStoredState (storedState);
    }

    if (loaded.has_value())
    {
        tellLoaded (loaded);
        state.sendHostNotice();
    }
    else
    {
        tellDeselected();
    }
}

std::optional<juce::String> PresetHandler::apply (const juce::String& name)
{
    juce::ValueTree tree;

    {
        // Cleared and chosen under one hold, so that two loads at once never leave two presets selected.
        const juce::ScopedLock sl (listLock);
        auto* preset = findEither (userPresets, factoryPresets, name);

        if (preset == nullptr)
            return std::nullopt;

        clearSelection();
        preset->selected = true;
        tree = juce::ValueTree::fromXml (preset->state);
    }

    state.applyStoredState (tree);
    // The name is read back from the applied tree, that is, from the preset's own stored
    // attribute.
    return tree.getProperty (Strings::s_PresetName).toString();
}

void PresetHandler::tellLoaded (const std::optional<juce::String>& loaded)
{
    if (! loaded.has_value())
        return;

    // Listeners first see the selection cleared, then the new one, so onPresetListChanged fires
    // twice.
    tellDeselected();
    onPresetListChanged();
    onPresetNameChanged (*loaded, false);
}

void PresetHandler::tellDeselected()
{
    onPresetListChanged();
    onPresetNameChanged (juce::String(), false);
}

bool PresetHandler::remove (const juce::String& name, bool keepFile)
{
    std::optional<juce::XmlElement> chosen;

    {
        const juce::ScopedLock sl (listLock);

        // A copy is taken so that the file comparison in removeFile runs without listLock held.
        if (const auto preset = findUserPreset (name); preset != userPresets.end())
            chosen.emplace (preset->state);
    }

    if (! chosen.has_value())
        return false;

    // The file goes first: a preset whose file stays would come back with the next instance. A name that is not
    // a legal one has no file of its own: what its name maps to may be another preset's.
    if (! keepFile && isLegalName (name))
    {
        const auto removal = removeFile (name, *chosen);

        // The list is older than the folder: the user sees the folder as it is now, and chooses again.
        if (removal == FileRemoval::notThePreset)
            tellListChanged (rereadUserPresets());

        if (removal != FileRemoval::removed)
            return false;
    }

    bool wasSelected = false;

    {
        // In the order of loads and restores, so that none of them can select another preset in between.
        const juce::ScopedLock stateSl (state.getStateLock());

        {
            const juce::ScopedLock sl (listLock);
            // Looked up again because another thread may have changed the list while the file was
            // being removed.
            const auto preset = findUserPreset (name);

            if (preset == userPresets.end())
                return false;

            wasSelected = preset->selected;
            userPresets.erase (preset);
        }

        if (wasSelected)
            state.setPresetName ({});
    }

    tellListChanged (wasSelected);
    return true;
}

void PresetHandler::tellListChanged (bool selectionLeft)
{
    onPresetListChanged();

    if (selectionLeft)
        onPresetNameChanged (juce::String(), false);

    state.sendHostNotice();
}

bool PresetHandler::saveUserPreset (const juce::String& name)
{
    if (! isLegalName (name))
        return false;

    bool written = false;
    juce::String shownName;

    {
        const juce::ScopedLock stateSl (state.getStateLock());
        auto stored = state.copyStoredState();
        // Kept so that a failed write can give the state its old name back.
        const auto previousName = stored.getProperty (Strings::s_PresetName).toString();
        stored.setProperty (Strings::s_PresetName, name, nullptr);
        const auto xml = stored.createXml();

        if (xml == nullptr)
            return false;

        std::vector<Preset> previousUsers;
        std::optional<std::pair<bool, juce::String>> previousSelection;

        {
            // The old preset of that name leaves the list, but its file stays until the new one replaces it whole.
            const juce::ScopedLock sl (listLock);
            // The full list and the selection are copied so that a failed write restores both
            // exactly.
            previousUsers = userPresets;
            previousSelection = selection();
            clearSelection();

            if (const auto old = findUserPreset (name); old != userPresets.end())
                userPresets.erase (old);

            userPresets.push_back ({ *xml, true });
        }

        state.setPresetName (name);
        modified = false;
        // push_back put the new entry last, so the lists are sorted again.
        reorder();
        // The state lock is still held, so no load or restore can slip in between the copy and the
        // write.
        written = serialise (name);

        if (! written)
        {
            const juce::ScopedLock sl (listLock);
            userPresets = std::move (previousUsers);
            clearSelection();

            if (previousSelection.has_value())
            {
                // The flag says which list the old selection came from. The restored user list
                // again holds a user preset that was replaced.
                auto& list = previousSelection->first ? userPresets : factoryPresets;

                if (const auto preset = findPreset (list, previousSelection->second); preset != list.end())
                    preset->selected = true;
            }

            state.setPresetName (previousName);
        }

        // Saving "Pad" while "Lead" is selected and failing to write tells "Lead" again.
        shownName = written ? name : previousName;
    }

    onPresetListChanged();
    // modified was set false before the write, so false is passed on both outcomes.
    onPresetNameChanged (shownName, modified);
    state.sendHostNotice();
    return written;
}

void PresetHandler::deselectAll()
{
    {
        const juce::ScopedLock sl (listLock);
        clearSelection();
    }

    tellDeselected();
}

void PresetHandler::reorder()
{
    // stable_sort, unlike sort, stays inside the list even if the natural comparison is not a strict order.
    const auto byName = [] (const Preset& a, const Preset& b) { return a.name().compareNatural (b.name()) < 0; };

    const juce::ScopedLock sl (listLock);
    // stable_sort keeps presets of equal names in their previous order.
    std::stable_sort (userPresets.begin(), userPresets.end(), byName);
    std::stable_sort (factoryPresets.begin(), factoryPresets.end(), byName);

    // Each name found is rotated to the front in turn, so "Room", rotated last, ends first: Room,
    // Hallway, Cathedral.
    for (const auto* first : { "Cathedral", "Hallway", "Room" })
        if (const auto preset = findPreset (factoryPresets, first); preset != factoryPresets.end())
            std::rotate (factoryPresets.begin(), preset, preset + 1);
}

std::vector<Preset>::iterator PresetHandler::findUserPreset (const juce::String& name)
{
    return findPreset (userPresets, name);
}

std::optional<std::pair<bool, juce::String>> PresetHandler::selection() const
{
    // The user list is checked first, and the pair says whether the hit came from it.
    for (const auto* list : { &userPresets, &factoryPresets })
        for (const auto& preset : *list)
            if (preset.selected)
                return std::make_pair (list == &userPresets, preset.name());

    return {};
}

void PresetHandler::clearSelection()
{
    for (auto& preset : userPresets)
        preset.selected = false;

    for (auto& preset : factoryPresets)
        preset.selected = false;
}

} // namespace Tolvern::Korvane
