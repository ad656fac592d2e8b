/*
 * Draws a "New" row, then the user presets, then the factory presets, with a one-pixel separator
 * before the first factory preset. update copies the names and the selection from the preset
 * handler under its lock, resizes the list and reports the new height through onHeightChanged.
 * Mouse moves track the hovered row and show a delete icon only on user-preset rows. A release
 * calls onRowClicked first and then adds a new preset, deletes one or loads one through the
 * handler.
 */
#include "editor/PresetMenuListComponent.h"

#include <BinaryData.h>

namespace Tolvern::Korvane
{

namespace
{

// When the image data cannot be parsed, an empty drawable comes back, so drawAt can be called on
// any result without a null check.
std::unique_ptr<juce::Drawable> menuIcon (const void* data, size_t size, juce::Colour colour)
{
    auto icon = juce::Drawable::createFromImageData (data, size);

    if (icon == nullptr)
        return std::make_unique<juce::DrawableComposite>();

    icon->replaceColour (juce::Colours::white, colour);
    return icon;
}

} // namespace

PresetMenuListComponent::PresetMenuListComponent (PresetHandler& handler, LookAndFeel& lf)
    : presetHandler (handler), lookAndFeel (lf)
{
    // Made here, on the message thread: a component's first safe pointer must not be made elsewhere.
    const juce::Component::SafePointer<PresetMenuListComponent> safeThis (this);
    // Shared by the hook and every posted callback, so at most one asynchronous update waits at a
    // time.
    const auto updatePosted = std::make_shared<std::atomic<bool>> (false);

    presetHandler.onPresetListChanged = [safeThis, updatePosted]
    {
        // A thread holding the message-manager lock, the message thread included, rebuilds the
        // list at once. Any other thread posts the rebuild.
        if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
            messageManager != nullptr && messageManager->currentThreadHasLockedMessageManager())
        {
            if (auto* list = safeThis.getComponent())
                list->update();

            return;
        }

        // exchange returns the old flag. Three changes from another thread before the message loop
        // runs post only one callback.
        if (! updatePosted->exchange (true))
            juce::MessageManager::callAsync ([safeThis, updatePosted]
            {
                // Cleared before update runs, so a change arriving during the rebuild posts
                // another one.
                updatePosted->store (false);

                // Null once the list is destroyed, so a callback still queued then does nothing.
                if (auto* list = safeThis.getComponent())
                    list->update();
            });
    };

    createMenuDrawables (deleteIcons, BinaryData::preset_delete_svg, BinaryData::preset_delete_svgSize,
                         lookAndFeel.foregroundColour, lookAndFeel.foregroundHighlightColour);
    addIcon = menuIcon (BinaryData::preset_add_svg, BinaryData::preset_add_svgSize, lookAndFeel.menuTextColour);
    checkIcon = menuIcon (BinaryData::preset_checkbox_svg, BinaryData::preset_checkbox_svgSize,
                          lookAndFeel.menuTextColour);
    update();
}

PresetMenuListComponent::~PresetMenuListComponent()
{
    // Removes the hook so the handler no longer calls into this list.
    presetHandler.onPresetListChanged = nullptr;
}

void PresetMenuListComponent::update()
{
    presetNames.clear();
    numUserPresets = 0;
    selectedIndex = -1;

    {
        const juce::ScopedLock sl (presetHandler.listLock);

        // User presets come first, then factory presets. If several are marked selected, the last
        // one's index wins.
        for (const auto* list : { &presetHandler.userPresets, &presetHandler.factoryPresets })
        {
            for (const auto& preset : *list)
            {
                if (preset.selected)
                    selectedIndex = (int) presetNames.size();

                presetNames.push_back (preset.name());
            }
        }

        // presetNames[numUserPresets] is the first factory preset, which is where paint draws the
        // separator.
        numUserPresets = (int) presetHandler.userPresets.size();
    }

    listHeight = rowHeight * (int) presetNames.size() + 25;
    setBounds (getX(), getY(), listWidth, listHeight);

    if (onHeightChanged)
        onHeightChanged ((unsigned int) listHeight);

    // The top of the selected row, shifted one row down for the "New" row. With selectedIndex 2
    // this is 3 × rowHeight.
    selectedRowY = selectedIndex >= 0 ? rowHeight * selectedIndex + rowHeight : 0;
    repaint();
}

int PresetMenuListComponent::rowAt (int y) const
{
    const auto rows = (int) presetNames.size() + 1;
    const auto height = getHeight();
    // Rows are found in proportion to the height, with the "New" row as row 0. With 4 presets and
    // a height of 125, y 60 gives 60 × 5 / 125 = 2. Out-of-range y and a zero height give a row
    // that stays within 0…presets.
    return juce::jlimit (0, rows - 1, height > 0 ? y * rows / height : 0);
}

juce::Rectangle<int> PresetMenuListComponent::deleteIconBoundsOf (int row) const
{
    return { getWidth() - 26, rowHeight * row + 4, 16, 16 };
}

void PresetMenuListComponent::paint (juce::Graphics& g)
{
    const auto width = getWidth(), height = getHeight();
    // The text starts at 12 and is pulled left on narrow widths. The text width leaves the
    // right-hand strip free for the icons.
    const auto textX = juce::jmin (12, width - 36);
    const auto textWidth = juce::jmax (0, width - 48);

    g.fillAll (lookAndFeel.popupBackgroundColour);
    g.setFont (lookAndFeel.getPopupMenuFont());

    const auto newRowHeight = juce::jmin (rowHeight, height);
    g.setColour (lookAndFeel.menuTextColour);
    g.drawText ("New", textX, 0, textWidth, newRowHeight, juce::Justification::centredLeft, true);
    addIcon->drawAt (g, (float) (width - 26), 6.0f, 1.0f);

    for (int j = 0; j < (int) presetNames.size(); ++j)
    {
        const auto y = newRowHeight + rowHeight * j;
        const auto rowHeightHere = juce::jmax (0, juce::jmin (rowHeight, height - y));
        auto textTop = y;

        // The separator takes the first factory row's top pixel, and that row's text moves down by
        // one.
        if (j == numUserPresets)
        {
            g.setColour (lookAndFeel.menuSeparatorColour);
            g.fillRect (0, y, width, 1);
            textTop = y + 1;
        }

        g.setColour (lookAndFeel.menuTextColour);
        g.drawText (presetNames[(size_t) j], textX, textTop, textWidth, rowHeightHere,
                    juce::Justification::centredLeft, true);

        // The check mark gives way to the delete icon while the selected row is hovered.
        const auto deleteIconHere = deleteIconShown
                                 && juce::Rectangle<int> (0, textTop, width, rowHeightHere).contains (deleteIconBounds);

        if (j == selectedIndex && ! deleteIconHere)
            checkIcon->drawAt (g, (float) (width - 26), (float) (textTop + 6), 1.0f);
    }

    if (hoverRow >= 0)
    {
        g.setColour (lookAndFeel.menuRowHighlightColour);
        // Factory rows, whose row index is greater than numUserPresets, start one pixel lower to
        // match the separator shift.
        g.fillRect (0, rowHeight * hoverRow + (hoverRow > numUserPresets ? 1 : 0), width, rowHeight);
    }

    if (deleteIconShown)
        if (const auto& icon = deleteIcons[mouseOverDelete ? 1 : 0])
            icon->drawAt (g, (float) deleteIconBounds.getX(), (float) deleteIconBounds.getY(), 1.0f);
}

void PresetMenuListComponent::mouseMove (const juce::MouseEvent& event)
{
    mouseOverDelete = false;
    deleteIconShown = false;
    const auto row = rowAt (event.y);

    // Only rows 1 through numUserPresets, the user presets, get a delete icon. The "New" row and
    // factory rows never do.
    if (row >= 1 && row <= numUserPresets)
    {
        deleteIconBounds = deleteIconBoundsOf (row);
        mouseOverDelete = deleteIconBounds.toFloat().contains (event.position);
        deleteIconShown = true;
    }

    hoverRow = row;
    repaint();
}

void PresetMenuListComponent::mouseExit (const juce::MouseEvent&)
{
    mouseOverDelete = false;
    deleteIconShown = false;
    hoverRow = -1;
    repaint();
}

void PresetMenuListComponent::mouseUp (const juce::MouseEvent& event)
{
    // Decided where the button comes up: a press on one row's delete icon released over another row must not
    // delete the other row's preset.
    const auto row = rowAt (event.y);
    const auto onDeleteIcon = row >= 1 && row <= numUserPresets
                           && deleteIconBoundsOf (row).toFloat().contains (event.position);
    // Row 0 is the "New" row and has no name.
    const auto name = row > 0 ? presetNames[(size_t) row - 1] : juce::String();

    // Runs on every release, so the menu closes before the chosen action runs.
    if (onRowClicked)
        onRowClicked();

    if (row == 0)
    {
        if (onNewPreset)
            onNewPreset();
    }
    else if (onDeleteIcon)
    {
        if (onDeletePreset)
            onDeletePreset (name);
    }
    else
    {
        // Factory rows, and user rows clicked off the icon, load the preset by name.
        presetHandler.load (name);
    }
}

} // namespace Tolvern::Korvane
