#pragma once

#include "editor/MessageOkDialog.h"
#include "editor/TwoButtonsDialogBase.h"
#include "presets/PresetHandler.h"

namespace Tolvern::Korvane
{

/** Asks for a name and saves the current state as the selected user preset of that name. A name that is blank
    once cleaned keeps the dialog open; a save whose file cannot be written changes nothing and says so in
    saveFailedDialog, which the owner adds beside this dialog. Every opening starts empty. Message thread only.
*/
class NewPresetDialogComponent : public TwoButtonsDialogBase,
                                 public juce::TextEditor::Listener
{
public:
    NewPresetDialogComponent (PresetHandler& presetHandler, SimpleOverlayComponent& overlay, LookAndFeel& lookAndFeel);
    ~NewPresetDialogComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Cancel closes; "Create" and Return save. */
    void onClose (bool confirmed) override;

    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorTextChanged (juce::TextEditor&) override;

    /** Hides the dialog and the overlay and empties the field. */
    void close();

    juce::TextEditor nameEditor;
    MessageOkDialog saveFailedDialog;

private:
    PresetHandler& presetHandler;
    juce::Label placeholder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewPresetDialogComponent)
};

} // namespace Tolvern::Korvane
