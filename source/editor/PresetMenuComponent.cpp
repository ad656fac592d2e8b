/*
 * Wraps the preset list in a vertical viewport inside the popup frame and keeps the popup's height
 * in step with the list. The list reports its new height and each row click through callbacks set
 * in the constructor, and the destructor clears them. open stacks the overlay, presets button and
 * menu in that order and chooses the scroll position. close saves the scroll position for the next
 * open.
 */
#include "editor/PresetMenuComponent.h"

namespace Tolvern::Korvane
{

PresetMenuComponent::PresetMenuComponent (PresetMenuListComponent& listToShow, SimpleOverlayComponent& overlayToUse,
                                          juce::Button& button, LookAndFeel& lf)
    : PopupComponent (lf), overlay (overlayToUse), presetsButton (button), list (listToShow)
{
    viewport.setSingleStepSizes (0, 50);
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarPosition (true, true);
    // false: the viewport shows the list but does not own or delete it.
    viewport.setViewedComponent (&list, false);
    viewport.setScrollBarThickness (8);
    addAndMakeVisible (viewport);

    list.onHeightChanged = [this] (unsigned int listHeight)
    {
        setBounds (getX(), getY(), menuWidth, heightFor ((int) listHeight));
        // setBounds calls resized only when the size changes, so calling it here lays out the
        // viewport even when the height is unchanged.
        resized();
    };

    list.onRowClicked = [this] { close(); };
}

PresetMenuComponent::~PresetMenuComponent()
{
    // Both callbacks capture this, so they are cleared before the list can call them on a
    // destroyed menu.
    list.onHeightChanged = nullptr;
    list.onRowClicked = nullptr;
    viewport.setViewedComponent (nullptr, false);
}

int PresetMenuComponent::heightFor (int listHeight)
{
    // A 100-pixel list gives min(108, 244) + 50 = 158; a 500-pixel list is capped at 244 + 50 =
    // 294, and the viewport scrolls.
    return juce::jmax (0, juce::jmin (listHeight + 8, maxBodyHeight) + 2 * margin);
}

void PresetMenuComponent::resized()
{
    const auto body = juce::jmax (0, getHeight() - 2 * margin);
    const auto top = juce::jmin (4, body);
    const auto bottom = juce::jmin (4, body - top);
    // Four pixels of padding above and below, clamped for tiny heights. At height 158 the body is
    // 108, so the viewport is at y 29 and 100 high.
    viewport.setBounds (margin, margin + top, juce::jmax (0, getWidth() - 2 * margin), body - top - bottom);
}

void PresetMenuComponent::open()
{
    presetsButton.toBehind (this);
    overlay.toBehind (&presetsButton);

    // At the first opening lastViewY is -1, so the view scrolls towards the selected row. Later
    // openings restore the saved position.
    if (lastViewY < 0)
        viewport.autoScroll (0, list.getSelectedRowY() + PresetMenuListComponent::rowHeight, 0, list.getListHeight());
    else
        viewport.setViewPosition (0, lastViewY);

    overlay.setVisible (true);
    overlay.onClick = [this] { close(); };
    setVisible (true);
}

void PresetMenuComponent::close()
{
    lastViewY = viewport.getViewPositionY();
    setVisible (false);
    overlay.setVisible (false);
    // dontSendNotification keeps the button's toggle handler from running again while the menu is
    // already closing.
    presetsButton.setToggleState (false, juce::dontSendNotification);
}

} // namespace Tolvern::Korvane
