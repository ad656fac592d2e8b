#pragma once

#include "editor/CustomComponent.h"
#include "editor/LookAndFeel.h"
#include "presets/PresetHandler.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace Tolvern::Korvane
{

/** The rows of the preset menu: "New", the user presets, a separator and the factory presets, with a check mark
    on the selected preset and a delete icon on the user preset under the pointer.

    It takes over the handler's onPresetListChanged while it lives. That fires on host threads too (state
    restores, program changes), so the rebuild is posted to the message thread, several notices into one, and
    reads the lists under the handler's listLock. Everything else runs on the message thread.
*/
class PresetMenuListComponent : public CustomComponent
{
public:
    static constexpr int rowHeight = 24;
    static constexpr int listWidth = 224;

    PresetMenuListComponent (PresetHandler& presetHandler, LookAndFeel& lookAndFeel);
    ~PresetMenuListComponent() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** Rebuilds the rows from the handler's lists and resizes the list. */
    void update();

    /** Told the list's new height by update; the menu sizes itself with it. */
    std::function<void (unsigned int)> onHeightChanged;

    /** A click on the "New" row. */
    std::function<void()> onNewPreset;

    /** A click on a user preset's delete icon, with the preset's name. */
    std::function<void (const juce::String&)> onDeletePreset;

    /** Runs first on every release over the list: the menu closes itself. */
    std::function<void()> onRowClicked;

    int getListHeight() const noexcept { return listHeight; }

    /** The top of the selected preset's row; 0 when none is selected. */
    int getSelectedRowY() const noexcept { return selectedRowY; }

    const std::vector<juce::String>& getPresetNames() const noexcept { return presetNames; }
    int getNumUserPresets() const noexcept { return numUserPresets; }
    int getSelectedIndex() const noexcept { return selectedIndex; }
    int getHoverRow() const noexcept { return hoverRow; }
    bool isDeleteIconShown() const noexcept { return deleteIconShown; }
    juce::Rectangle<int> getDeleteIconBounds() const noexcept { return deleteIconBounds; }

private:
    /** The row at a height in the list, 0 for "New"; n + 1 rows spread evenly over the whole height. */
    int rowAt (int y) const;

    /** The delete icon's place on a user preset's row. */
    juce::Rectangle<int> deleteIconBoundsOf (int row) const;

    PresetHandler& presetHandler;
    LookAndFeel& lookAndFeel;
    std::vector<juce::String> presetNames;
    int numUserPresets = 0;
    int selectedIndex = -1;
    int listHeight = 0;
    int hoverRow = -1;
    std::unique_ptr<juce::Drawable> addIcon;
    std::unique_ptr<juce::Drawable> checkIcon;
    IconPair deleteIcons;
    juce::Rectangle<int> deleteIconBounds;
    bool mouseOverDelete = false;
    bool deleteIconShown = false;
    int selectedRowY = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetMenuListComponent)
};

} // namespace Tolvern::Korvane
