/*
 * Builds the two-button dialog frame. Both buttons become children with this dialog as their
 * listener and sit at fixed places. Any click becomes onClose, which gets true only for
 * confirmButton. Opening and hiding both go through the overlay given at construction.
 */
#include "editor/TwoButtonsDialogBase.h"

namespace Tolvern::Korvane
{

TwoButtonsDialogBase::TwoButtonsDialogBase (SimpleOverlayComponent& overlayToUse, LookAndFeel& lf,
                                            const juce::String& dialogTitle)
    : PopupComponent (lf), title (dialogTitle), overlay (overlayToUse)
{
    for (auto* button : { &cancelButton, &confirmButton })
    {
        addAndMakeVisible (button);
        button->addListener (this);
    }
}

TwoButtonsDialogBase::~TwoButtonsDialogBase() = default;

void TwoButtonsDialogBase::open()
{
    // bounds starts as dialogBounds, so every dialog built on this base opens at the same place.
    openAsDialog (overlay, bounds);
}

void TwoButtonsDialogBase::hideWithOverlay()
{
    closeWithOverlay (overlay);
}

void TwoButtonsDialogBase::makeCancelButton()
{
    cancelButton.setButtonText ("Cancel");
    // The on colour matches the over colour, so a toggled-on Cancel looks the same as a hovered
    // one.
    cancelButton.setColour (juce::TextButton::buttonColourId, lookAndFeel.secondaryButtonColour);
    cancelButton.setColour (juce::TextButton::buttonOnColourId, lookAndFeel.secondaryButtonOverColour);
    cancelButton.setColour (LookAndFeel::buttonOverColourId, lookAndFeel.secondaryButtonOverColour);
    cancelButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffdadada));
    cancelButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
}

void TwoButtonsDialogBase::resized()
{
    cancelButton.setBounds (45, 129, 136, 32);
    confirmButton.setBounds (189, 129, 136, 32);
}

void TwoButtonsDialogBase::paint (juce::Graphics& g)
{
    PopupComponent::paint (g);
    paintTitle (g, title);
}

void TwoButtonsDialogBase::buttonClicked (juce::Button* button)
{
    // The button is told apart by its address. Only onClose decides whether the dialog hides.
    onClose (button == &confirmButton);
}

} // namespace Tolvern::Korvane
