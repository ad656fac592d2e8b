/*
 * Runs the "New preset" dialog: a single-line name field with a placeholder label, a Create button
 * that is enabled while the field holds text, and a nested failure dialog. Text changes toggle the
 * button and the placeholder. Return and Create both reach onClose(true), which cleans the name,
 * asks the preset handler to save, resets the dialog and, if the save fails, fills and opens
 * saveFailedDialog. close empties the field, so each opening starts blank.
 */
#include "editor/NewPresetDialogComponent.h"

namespace Tolvern::Korvane
{

NewPresetDialogComponent::NewPresetDialogComponent (PresetHandler& handler, SimpleOverlayComponent& overlayToUse,
                                                    LookAndFeel& lf)
    : TwoButtonsDialogBase (overlayToUse, lf, "New preset"),
      saveFailedDialog (overlayToUse, lf, "Preset not saved", {}, "OK", nullptr),
      presetHandler (handler)
{
    const auto font = lookAndFeel.regularFont->withPointHeight (14.0f);

    nameEditor.setMultiLine (false);
    nameEditor.setFont (font);
    nameEditor.applyFontToAllText (font);
    nameEditor.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    nameEditor.applyColourToAllText (juce::Colours::black);
    nameEditor.setColour (juce::TextEditor::highlightColourId, lookAndFeel.accentColour);
    nameEditor.setColour (juce::TextEditor::highlightedTextColourId, lookAndFeel.foregroundHighlightColour);
    nameEditor.addListener (this);
    // The filter limits both length and allowed characters while typing or pasting; passing true
    // gives the editor ownership of the filter object.
    nameEditor.setInputFilter (new juce::TextEditor::LengthAndCharacterRestriction (maxPresetNameLength,
                                                                                    presetNameCharacters),
                               true);
    addAndMakeVisible (nameEditor);

    placeholder.setText ("Preset name", juce::dontSendNotification);
    placeholder.setColour (juce::Label::textColourId, lookAndFeel.hintTextColour);
    placeholder.setColour (juce::Label::backgroundColourId, juce::Colours::white.withAlpha (0.0f));
    placeholder.setColour (juce::Label::outlineColourId, juce::Colours::white.withAlpha (0.0f));
    placeholder.setFont (font);
    // The label lies over the field, so it lets clicks fall through to the editor underneath.
    placeholder.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (placeholder);

    makeCancelButton();

    confirmButton.setButtonText ("Create");
    // Starts disabled; textEditorTextChanged keeps it in step with the field.
    confirmButton.setEnabled (false);
    confirmButton.setColour (juce::TextButton::buttonColourId, lookAndFeel.accentColour);
    confirmButton.setColour (juce::TextButton::buttonOnColourId, lookAndFeel.accentColour);
    confirmButton.setColour (LookAndFeel::buttonOverColourId, juce::Colour (0xff1184ff));
    confirmButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    confirmButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    confirmButton.setColour (LookAndFeel::buttonDisabledColourId, juce::Colour (0xff0880ff).withAlpha (0.4f));
    confirmButton.setColour (LookAndFeel::textDisabledColourId, juce::Colours::white.withAlpha (0.4f));

    setSize (dialogBounds.getWidth(), dialogBounds.getHeight());
}

NewPresetDialogComponent::~NewPresetDialogComponent()
{
    // Detaches before the editor member is destroyed after this body.
    nameEditor.removeListener (this);
}

void NewPresetDialogComponent::resized()
{
    TwoButtonsDialogBase::resized();
    nameEditor.setBounds (51, 79, 274, 30);
    placeholder.setBounds (56, 78, 274, 30);
}

void NewPresetDialogComponent::paint (juce::Graphics& g)
{
    TwoButtonsDialogBase::paint (g);
    g.setColour (juce::Colours::white);
    // Children paint above this, so the editor appears on top of the rounded white box.
    g.fillRoundedRectangle (juce::Rectangle<float> (45.0f, 77.0f, 280.0f, 32.0f), 4.0f);
}

void NewPresetDialogComponent::textEditorTextChanged (juce::TextEditor& editor)
{
    // Tests the raw text, so a field of only blanks still enables Create; onClose's empty-name
    // check stops that case.
    confirmButton.setEnabled (! editor.isEmpty());
    placeholder.setVisible (editor.isEmpty());
}

void NewPresetDialogComponent::textEditorReturnKeyPressed (juce::TextEditor&)
{
    // Return confirms even while Create is disabled, so an empty field also reaches onClose and
    // stops there.
    onClose (true);
}

void NewPresetDialogComponent::close()
{
    hideWithOverlay();
    // false sends no change notification, so the placeholder and the button are reset by hand
    // below.
    nameEditor.setText ({}, false);
    placeholder.setVisible (true);
    confirmButton.setEnabled (false);
}

void NewPresetDialogComponent::onClose (bool confirmed)
{
    if (! confirmed)
    {
        close();
        return;
    }

    // Blanks around the name and dots in front of it would make a name with no visible file of its own.
    const auto name = PresetHandler::userPresetName (nameEditor.getText());

    // A name that is empty once cleaned keeps the dialog open and saves nothing.
    if (name.isEmpty())
        return;

    const auto saved = presetHandler.saveUserPreset (name);
    // The dialog closes whether or not the save worked, so the failure dialog takes the overlay
    // for itself.
    close();

    if (! saved)
    {
        // Quotes the cleaned name and the user presets folder; e.g. "Warm Room" gives "\"Warm
        // Room\" could not be written to \"<folder>\". Your presets are as they were."
        saveFailedDialog.message = "\"" + name + "\" could not be written to \"" + user_presets_folder.getFullPathName()
                                 + "\". Your presets are as they were.";
        saveFailedDialog.open();
    }
}

} // namespace Tolvern::Korvane
