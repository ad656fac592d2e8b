/*
 * The confirmation dialog for deleting a user preset. It puts a red "Delete" button next to a
 * cancel button and draws the preset's name under the title. The owner sets presetName before each
 * open. onClose removes the preset only when the user confirmed, then hides the dialog and its
 * overlay.
 */
#include "editor/DeletePresetDialogComponent.h"

namespace Tolvern::Korvane
{

DeletePresetDialogComponent::DeletePresetDialogComponent (SimpleOverlayComponent& overlayToUse, LookAndFeel& lf,
                                                          PresetHandler& handler)
    : TwoButtonsDialogBase (overlayToUse, lf, "Delete preset?"), presetHandler (handler)
{
    // The cancel button comes from the base class; this class only sets the text and colours of
    // the confirm button.
    makeCancelButton();

    confirmButton.setButtonText ("Delete");
    // Red backgrounds with white text mark Delete as the destructive choice, and the hover colour
    // is a lighter red.
    confirmButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffff4034));
    confirmButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffff4e43));
    confirmButton.setColour (LookAndFeel::buttonOverColourId, juce::Colour (0xffff4e43));
    confirmButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    confirmButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);

    setSize (dialogBounds.getWidth(), dialogBounds.getHeight());
}

DeletePresetDialogComponent::~DeletePresetDialogComponent() = default;

void DeletePresetDialogComponent::paint (juce::Graphics& g)
{
    TwoButtonsDialogBase::paint (g);
    g.setColour (juce::Colour (0xffd2d2d2));
    g.setFont (lookAndFeel.regularFont->withPointHeight (12.0f));
    // The text box is 40 pixels narrower than the body, clamped at zero so a tiny body never gives
    // a negative width. Names are kept to one line, and a scale of 1.0 means they are not squashed
    // to fit.
    g.drawFittedText (presetName, { 45, 75, juce::jmax (0, getBody().getWidth() - 40), 15 },
                      juce::Justification::centredBottom, 1, 1.0f);
}

void DeletePresetDialogComponent::onClose (bool confirmed)
{
    // Cancel reaches here with confirmed false and just closes. The name is read before hiding,
    // while it still names the chosen preset.
    if (confirmed)
        presetHandler.remove (presetName);

    hideWithOverlay();
}

} // namespace Tolvern::Korvane
