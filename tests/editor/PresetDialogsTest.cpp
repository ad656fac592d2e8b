/*
 * Tests the new-preset and delete-preset dialogs against a real preset handler and user preset
 * folder from ChoosingTest. It checks what the name field accepts, what saving and deleting write
 * to disk, which preset ends up selected, and how the dialogs and their shared overlay close.
 * build must run first in each test, because the dialogs exist only after it. The helpers drive
 * the dialog as a user would and run the message loop after each step, so queued work has finished
 * before anything is checked.
 */
#include "ChoosingFixture.h"

#include "editor/DeletePresetDialogComponent.h"
#include "editor/NewPresetDialogComponent.h"

namespace EditorTest
{
namespace
{

using Tolvern::Korvane::DeletePresetDialogComponent;
using Tolvern::Korvane::NewPresetDialogComponent;
using Tolvern::Korvane::SimpleOverlayComponent;
using Tolvern::Korvane::user_presets_folder;

class PresetDialogsTest : public ChoosingTest
{
protected:
    void build (const juce::StringArray& userPresets = {})
    {
        // The files are written before makeHandler, so the handler finds them as existing user
        // presets.
        for (const auto& name : userPresets)
            writeFile (name + ".xml", PresetFixture::presetText (name));

        makeHandler();
        window.addChildComponent (overlay);
        overlay.setBounds (window.getLocalBounds());
        // The two dialog constructors take the handler in different places: first for the new
        // dialog, last for the delete dialog.
        newDialog = std::make_unique<NewPresetDialogComponent> (*handler, overlay, lookAndFeel);
        deleteDialog = std::make_unique<DeletePresetDialogComponent> (overlay, lookAndFeel, *handler);

        // The save-failed dialog is a member of the new dialog but is added to the window as well,
        // so it can show after the new dialog hides. The casts give the list one element type.
        for (juce::Component* dialog : { (juce::Component*) newDialog.get(), (juce::Component*) deleteDialog.get(),
                                         (juce::Component*) &newDialog->saveFailedDialog })
            window.addChildComponent (dialog);
    }

    /** Opens the new-preset dialog and pastes the text into its field. */
    void openAndPaste (const juce::String& text)
    {
        newDialog->open();
        // insertTextAtCaret passes the text through the field's input filter and length limit, as
        // a paste does, so the test sees only what they kept.
        newDialog->nameEditor.insertTextAtCaret (text);
        runMessageLoop();
    }

    void pressReturn()
    {
        newDialog->nameEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        runMessageLoop();
    }

    void clickCreate()
    {
        newDialog->confirmButton.triggerClick();
        runMessageLoop();
    }

    // After every close the field must be empty and Create disabled, so the next opening starts
    // fresh.
    void expectClosedAndEmpty()
    {
        EXPECT_FALSE (newDialog->isVisible());
        EXPECT_FALSE (overlay.isVisible());
        EXPECT_TRUE (newDialog->nameEditor.isEmpty());
        EXPECT_FALSE (newDialog->confirmButton.isEnabled());
    }

    SimpleOverlayComponent overlay;
    std::unique_ptr<NewPresetDialogComponent> newDialog;
    std::unique_ptr<DeletePresetDialogComponent> deleteDialog;
};

TEST_F (PresetDialogsTest, APastedNameIsCleanedSavedAndSelected)
{
    build();
    EXPECT_FALSE (newDialog->confirmButton.isEnabled());
    // The filter drops '/' and ':' but keeps the spaces. Trimming happens only at save, so "
    // a/b:c  " is shown as "  abc  " and saved as abc.xml.
    openAndPaste ("  a/b:c  ");

    EXPECT_EQ (newDialog->nameEditor.getText(), "  abc  ");
    EXPECT_TRUE (newDialog->confirmButton.isEnabled());
    EXPECT_EQ (newDialog->getBounds(), juce::Rectangle<int> (31, 39, 370, 206));

    // The log is cleared so its last entry is the one the save sent; "host" must come after any
    // list or name change.
    eventLog.events.clear();
    clickCreate();

    EXPECT_EQ (filesInFolder(), juce::StringArray ("abc.xml"));
    EXPECT_EQ (selectedNames(), juce::StringArray ("abc"));
    EXPECT_EQ (statePresetName(), "abc");
    EXPECT_EQ (eventLog.events[eventLog.events.size() - 1], "host");
    expectClosedAndEmpty();
}

TEST_F (PresetDialogsTest, BlankOrDotOnlyNamesKeepTheDialogOpen)
{
    build();

    // An empty string leaves Create disabled. Spaces or dots enable it, but they trim to nothing,
    // so neither Return nor Create may close the dialog or save.
    for (const auto* typed : { "", "   ", "...", " . . " })
    {
        SCOPED_TRACE (typed);
        openAndPaste (typed);
        EXPECT_EQ (newDialog->confirmButton.isEnabled(), juce::String (typed).isNotEmpty());

        pressReturn();
        clickCreate();

        EXPECT_TRUE (newDialog->isVisible());
        EXPECT_TRUE (overlay.isVisible());
        EXPECT_TRUE (handler->userPresets.empty());
        // Cancel is the only way out for these names, and it must still clear the field for the
        // next case.
        newDialog->cancelButton.triggerClick();
        runMessageLoop();
        expectClosedAndEmpty();
    }

    EXPECT_TRUE (filesInFolder().isEmpty());

    // Return with a usable name saves as "Create" does; leading dots are dropped, not written as a hidden file.
    openAndPaste (". .Night");
    pressReturn();
    EXPECT_EQ (filesInFolder(), juce::StringArray ("Night.xml"));
    EXPECT_EQ (selectedNames(), juce::StringArray ("Night"));
    expectClosedAndEmpty();
}

TEST_F (PresetDialogsTest, TheFieldTakesAllowedCharactersUpTo64)
{
    build();
    // Seventy pasted characters are cut to 64. Once the field is full, a further character is
    // refused rather than replacing one.
    openAndPaste (juce::String::repeatedString ("x", 70));
    EXPECT_EQ (newDialog->nameEditor.getText(), juce::String::repeatedString ("x", 64));

    newDialog->nameEditor.insertTextAtCaret ("y");
    EXPECT_EQ (newDialog->nameEditor.getTotalNumChars(), 64);
    EXPECT_FALSE (newDialog->nameEditor.getText().containsChar ('y'));
}

TEST_F (PresetDialogsTest, SavingOverANameKeepsOneEntryAndAFailedWriteSaysSo)
{
    build ({ "Night" });
    const auto oldText = user_presets_folder.getChildFile ("Night.xml").loadFileAsString();
    auto& wall = parameter ("Wall");
    wall.setValueNotifyingHost (0.75f);

    {
        // Writes fail only while diskFull is in scope, which ends before the retry further down.
        const PresetFixture::WritesFail diskFull;
        openAndPaste ("Night");
        clickCreate();
    }

    EXPECT_FALSE (newDialog->isVisible());
    EXPECT_TRUE (newDialog->saveFailedDialog.isVisible());
    EXPECT_TRUE (overlay.isVisible());
    // The failure message names the preset in quotes.
    EXPECT_TRUE (newDialog->saveFailedDialog.message.contains ("\"Night\""));
    EXPECT_EQ (user_presets_folder.getChildFile ("Night.xml").loadFileAsString(), oldText);
    EXPECT_EQ (namesOf (handler->userPresets), juce::StringArray ("Night"));
    // The failed save leaves the file, the list and the selection as they were, still on the
    // preset the handler started with.
    EXPECT_EQ (selectedNames(), juce::StringArray ("Elevator Speaker"));

    // The failure dialog's button hides it and the overlay together.
    newDialog->saveFailedDialog.getButton().triggerClick();
    runMessageLoop();
    EXPECT_FALSE (newDialog->saveFailedDialog.isVisible());
    EXPECT_FALSE (overlay.isVisible());

    // With room on the disk, the same save replaces the preset.
    openAndPaste ("Night");
    clickCreate();
    EXPECT_EQ (namesOf (handler->userPresets), juce::StringArray ("Night"));
    EXPECT_EQ (selectedNames(), juce::StringArray ("Night"));
    EXPECT_NE (user_presets_folder.getChildFile ("Night.xml").loadFileAsString(), oldText);
    EXPECT_FALSE (newDialog->saveFailedDialog.isVisible());

    // A user "Room" stands beside the factory one.
    openAndPaste ("Room");
    clickCreate();
    EXPECT_EQ (namesOf (handler->userPresets), juce::StringArray ({ "Night", "Room" }));
    // The first factory preset is still named Room, so a user preset may share a factory name.
    EXPECT_EQ (handler->factoryPresets.front().name(), "Room");
    EXPECT_EQ (selectedNames(), juce::StringArray ("Room"));
}

TEST_F (PresetDialogsTest, DeleteRemovesOnlyWhenConfirmed)
{
    build ({ "Alpha", "Beta" });
    handler->load ("Alpha");

    // The dialog deletes whatever name it holds, so presetName is set before it opens.
    deleteDialog->presetName = "Alpha";
    deleteDialog->open();
    EXPECT_TRUE (overlay.isVisible());
    deleteDialog->cancelButton.triggerClick();
    runMessageLoop();

    EXPECT_FALSE (deleteDialog->isVisible());
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (filesInFolder(), juce::StringArray ({ "Alpha.xml", "Beta.xml" }));

    eventLog.events.clear();
    deleteDialog->open();
    deleteDialog->confirmButton.triggerClick();
    runMessageLoop();

    EXPECT_FALSE (deleteDialog->isVisible());
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (filesInFolder(), juce::StringArray ("Beta.xml"));
    EXPECT_EQ (namesOf (handler->userPresets), juce::StringArray ("Beta"));
    // Alpha was the loaded preset, so deleting it clears the state's preset name. The events
    // record the list change, the empty name and the host notice, in that order.
    EXPECT_EQ (statePresetName(), "");
    EXPECT_EQ (eventLog.events, juce::StringArray ({ "list", "name:", "host" }));
}

} // namespace
} // namespace EditorTest
