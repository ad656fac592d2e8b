/*
 * Drives the editor's choosing controls with clicks. The speaker and space pickers open from their
 * buttons, and the presets button toggles a menu whose rows open the new-preset and delete-preset
 * dialogs. Helpers find the menu, the list inside its viewport and the named buttons. Each click
 * and each list release runs the message loop afterwards, so posted updates land before the
 * checks. The preset test creates a user preset, then deletes it, checking the button text, the
 * list and the file on disk.
 */
#include "EditorFixture.h"

#include "editor/NewPresetDialogComponent.h"
#include "editor/PickerSpaceComponent.h"
#include "editor/PresetMenuComponent.h"

namespace Tolvern::Korvane
{
namespace
{

using EditorTest::findChild;

// The window's buttons open the pickers and the preset menu, and the menu's rows open the dialogs.
class EditorChoosingTest : public EditorTest::EditorFixture
{
protected:
    PresetMenuComponent& menu() { return *findChild<PresetMenuComponent> (*editor); }
    // The list is the component shown inside the menu's viewport.
    PresetMenuListComponent& list() { return *dynamic_cast<PresetMenuListComponent*> (menu().getViewport().getViewedComponent()); }
    juce::Button& button (const juce::String& name) { return *findChild<juce::TextButton> (*editor, name); }

    void click (juce::Button& b)
    {
        b.triggerClick();
        EditorTest::runMessageLoop();
    }

    void releaseOnList (juce::Point<float> at)
    {
        // Sends a move before the release, so the list has tracked the point under the mouse when
        // the buttonless release arrives.
        list().mouseMove (EditorTest::mouseEventAt (list(), at));
        list().mouseUp (EditorTest::mouseEventAt (list(), at, juce::ModifierKeys::noModifiers));
        EditorTest::runMessageLoop();
    }
};

TEST_F (EditorChoosingTest, PickersOpenFromTheirButtonsAndTheReadoutShowsTheStretchedLength)
{
    auto* speakerPicker = findChild<PickerComponent> (*editor, "Speaker");
    auto* spacePicker = findChild<PickerSpaceComponent> (*editor, "Space");
    ASSERT_NE (speakerPicker, nullptr);
    ASSERT_NE (spacePicker, nullptr);
    EXPECT_FALSE (speakerPicker->isVisible());
    // The space picker covers the whole editor and is its topmost child, so when shown it sits
    // above every other control.
    EXPECT_EQ (spacePicker->getBounds(), editor->getLocalBounds());
    EXPECT_EQ (editor->getIndexOfChildComponent (spacePicker), editor->getNumChildComponents() - 1);

    click (button ("Speaker"));
    EXPECT_TRUE (speakerPicker->isVisible());
    click (speakerPicker->getCloseButton());

    click (button ("Space"));
    EXPECT_TRUE (spacePicker->isVisible());
    // The reverb length slider maps to parameter index 7 and the picker as a whole to index 4, the
    // same values as in the control table in EditorWindowTest.
    EXPECT_EQ (editor->getControlParameterIndex (spacePicker->reverbLengthSlider), 7);
    EXPECT_EQ (editor->getControlParameterIndex (*spacePicker), 4);

    // 150 ms gives the readout time to update. It is then compared with the stretched length
    // formatted to one decimal and followed by "s".
    EditorTest::runMessageLoop (150);
    const auto length = (double) processor->dspTrimming.getStretchedReverbLength();
    EXPECT_EQ (spacePicker->reverbLengthLabel.getText(), juce::String (length, 1) + "s");
}

TEST_F (EditorChoosingTest, ThePresetsButtonTogglesTheMenuWhoseRowsOpenTheDialogs)
{
    auto& presets = button ("Presets");
    EXPECT_EQ (menu().getBounds(), juce::Rectangle<int> (171, 11, 274, 294));

    click (presets);
    EXPECT_TRUE (menu().isVisible());
    EXPECT_TRUE (presets.getToggleState());
    click (presets);
    EXPECT_FALSE (menu().isVisible());
    EXPECT_FALSE (presets.getToggleState());

    click (presets);
    // A release near the top of the list must close the menu and open the new-preset dialog.
    releaseOnList ({ 100, 12 });
    auto* newDialog = findChild<NewPresetDialogComponent> (*editor);
    ASSERT_NE (newDialog, nullptr);
    EXPECT_FALSE (menu().isVisible());
    EXPECT_TRUE (newDialog->isVisible());

    newDialog->nameEditor.insertTextAtCaret ("Through the window");
    EditorTest::runMessageLoop();
    // Confirming saves the preset, shows its name on the button and puts it first in the list.
    click (newDialog->confirmButton);
    EXPECT_EQ (presets.getButtonText(), "Through the window");
    EXPECT_EQ (list().getPresetNames()[0], "Through the window");

    click (presets);
    // A release at (206, 36) must open the delete dialog for the preset just made.
    releaseOnList ({ 206, 36 });
    auto* deleteDialog = findChild<DeletePresetDialogComponent> (*editor);
    ASSERT_NE (deleteDialog, nullptr);
    EXPECT_TRUE (deleteDialog->isVisible());
    EXPECT_EQ (deleteDialog->presetName, "Through the window");

    // Deleting the selected preset removes its file and empties the user list. The button then
    // falls back to "Presets".
    click (deleteDialog->confirmButton);
    EXPECT_FALSE (deleteDialog->isVisible());
    EXPECT_EQ (list().getNumUserPresets(), 0);
    EXPECT_EQ (presets.getButtonText(), "Presets");
    EXPECT_FALSE (PresetHandler::presetFile ("Through the window").exists());
}

} // namespace
} // namespace Tolvern::Korvane
