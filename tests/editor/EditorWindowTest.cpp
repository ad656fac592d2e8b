/*
 * Checks the plug-in editor window built by the shared fixture. It covers the size and child
 * layout, sampled pixel colours, parameter changes arriving from other threads, the
 * control-to-parameter index table, preset-name updates from any thread and the about box. A
 * second fixture, MigrationTest, writes an old single-file preset store before reopening the
 * editor. Its tests check that accepting the notice moves the presets into per-preset files and
 * that a failure is reported and offered again. They also check that closing the window with the
 * notice open leaves the old file in place.
 */
#include "EditorFixture.h"

#include "dsp/AllocationCounter.h"
#include "presets/Strings.h"

#include <thread>

namespace Tolvern::Korvane
{
namespace
{

using EditorTest::findChild;
using EditorTest::findChildren;

class EditorWindowTest : public EditorTest::EditorFixture
{
protected:
    TextButtonEx& button (const juce::String& name) { return *findChild<TextButtonEx> (*editor, name); }
    WheelKnob& knob (const juce::String& name) { return *findChild<WheelKnob> (*editor, name); }
    // The wall readout is found by type alone: it is the first Label child of the editor.
    juce::Label& wallLabel() { return *findChild<juce::Label> (*editor); }
};

TEST_F (EditorWindowTest, HasItsSizeAndChildBounds)
{
    EXPECT_EQ (editor->getWidth(), 432);
    EXPECT_EQ (editor->getHeight(), 284);

    // Each named child with its expected bounds in the 432 × 284 window.
    const struct { const char* name; juce::Rectangle<int> bounds; } cases[] = {
        { "Logo", { 16, 6, 96, 28 } },
        { "Presets", { 196, 8, 224, 24 } },
        { "SpeakerActive", { 12, 48, 32, 32 } },
        { "SpeakerAmount", { 16, 76, 160, 160 } },
        { "Speaker", { 12, 248, 168, 24 } },
        { "Wall", { 210, 76, 12, 171 } },
        { "SpaceActive", { 388, 48, 32, 32 } },
        { "SpaceAmount", { 256, 76, 160, 160 } },
        { "Space", { 252, 248, 168, 24 } },
    };

    for (const auto& c : cases)
    {
        auto* child = findChild<juce::Component> (*editor, c.name);
        ASSERT_NE (child, nullptr) << c.name;
        EXPECT_EQ (child->getBounds(), c.bounds) << c.name;
    }

    EXPECT_EQ (wallLabel().getBounds(), juce::Rectangle<int> (189, 253, 54, 16));
    // The badge is a child here because the fixture's processor has no host application set.
    ASSERT_NE (findChild<EasterEggs> (*editor), nullptr);
    EXPECT_EQ (findChild<EasterEggs> (*editor)->getBounds(), juce::Rectangle<int> (4, 4, 32, 32));
}

TEST_F (EditorWindowTest, DefaultStatePixels)
{
    // Turns the speaker on at full amount, so the knob arc and the switch are drawn in their
    // highlight colour.
    setParameter (Param::SpeakerActive, 1.0f);
    setParameter (Param::SpeakerAmount, 1.0f);
    EditorTest::runMessageLoop();

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    // Sample points with expected ARGB colours. coloursMatch allows two steps per channel for
    // blending rounding.
    const struct { const char* what; int x, y; juce::uint32 colour; } cases[] = {
        { "background", 2, 100, 0xff101010 },
        { "background above the panel", 150, 36, 0xff101010 },
        { "panel", 100, 243, 0xff282828 },
        { "panel between the wall slider and the divider", 195, 150, 0xff282828 },
        { "left divider", 188, 150, 0xff191919 },
        { "right divider", 243, 150, 0xff191919 },
        { "speaker button", 125, 250, 0xff4a4a4a },
        { "presets button", 300, 10, 0xff4a4a4a },
        { "knob rim in the gap", 96, 230, 0xff000000 },
        { "knob grey ring", 96, 224, 0xff424242 },
        { "knob arc at full amount", 96, 82, 0xff0880ff },
        { "speaker switch on", 17, 64, 0xff0880ff },
        { "wall track", 216, 90, 0xff4c4c4c },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (EditorTest::coloursMatch (image.getPixelAt (c.x, c.y), juce::Colour (c.colour))) << c.what;
}

// Each parameter is set from a thread of its own, as host automation would; the window follows once the
// message loop has run, and the setting thread allocates nothing in the editor.
TEST_F (EditorWindowTest, ParametersSetElsewhereReachTheComponents)
{
    // Sets the parameter on a fresh thread and joins it. The loop then runs for 250 ms, so the
    // editor's update reaches the components before the checks.
    const auto setElsewhere = [this] (const juce::String& id, float value) {
        std::thread ([&] { setParameter (id, value); }).join();
        EditorTest::runMessageLoop (250);
    };

    // Index 3 of the speaker catalogue: the button must show its name and the knob its big icon,
    // which must not be null.
    setElsewhere ("Speaker", 3.0f);
    EXPECT_EQ (button ("Speaker").getButtonText(), processor->speakers.getName (3));
    EXPECT_EQ (knob (Param::SpeakerAmount).getIcon(), processor->speakers.getIconBig (3));
    EXPECT_NE (knob (Param::SpeakerAmount).getIcon(), nullptr);

    setElsewhere ("Space", 7.0f);
    EXPECT_EQ (button ("Space").getButtonText(), processor->spaces.getName (7));
    EXPECT_EQ (knob (Param::SpaceAmount).getIcon(), processor->spaces.getIconBig (7));

    for (const auto& [active, item, amount] : { std::tuple { Param::SpeakerActive, "Speaker", Param::SpeakerAmount },
                                                { Param::SpaceActive, "Space", Param::SpaceAmount } })
    {
        // Switching a section off disables its button and knob and greys the button text to a
        // fixed colour. Switching it on restores white text.
        setElsewhere (active, 0.0f);
        EXPECT_FALSE (button (item).isEnabled()) << item;
        EXPECT_FALSE (knob (amount).isEnabled()) << item;
        EXPECT_EQ (button (item).findColour (juce::TextButton::textColourOffId), juce::Colour (0xffa3a3a3)) << item;

        setElsewhere (active, 1.0f);
        EXPECT_TRUE (button (item).isEnabled()) << item;
        EXPECT_TRUE (knob (amount).isEnabled()) << item;
        EXPECT_EQ (button (item).findColour (juce::TextButton::textColourOffId), juce::Colours::white) << item;
    }

    // The wall label truncates rather than rounds: 0.999 reads 99%, and only 1.0 reads 100%.
    for (const auto& [value, text] : { std::pair { 0.0f, "0%" }, { 0.999f, "99%" }, { 1.0f, "100%" }, { 0.25f, "25%" } })
    {
        setElsewhere (Param::Wall, value);
        EXPECT_EQ (wallLabel().getText(), text) << value;
    }

    // Runs only where allocation counting works. parameterChanged is called for six ids on another
    // thread and must not allocate at all.
    if (AllocationCounter::isAvailable())
    {
        const juce::StringArray ids { "Speaker", "SpeakerActive", "Space", "SpaceActive", "Wall", "SpaceAmount" };
        // Starts at -1, so if the counting thread never writes a result, the check fails.
        long allocations = -1;
        std::thread ([&] {
            allocations = AllocationCounter::countDuring ([&] {
                for (const auto& id : ids)
                    editor->parameterChanged (id, 1.0f);
            });
        }).join();
        EXPECT_EQ (allocations, 0);
    }
}

TEST_F (EditorWindowTest, AnIndexOutsideTheCatalogueNamesNoItem)
{
    // Each bad value follows a valid index of 3, so an empty name proves the bad value cleared it.
    // Negative, fractional, too large and NaN values must all give no name and no icon.
    for (const auto value : { -1.0f, -0.5f, 10.0f, 1.0e9f, std::numeric_limits<float>::quiet_NaN() })
    {
        editor->parameterChanged ("Speaker", 3.0f);
        EditorTest::runMessageLoop (10);
        editor->parameterChanged ("Speaker", value);
        EditorTest::runMessageLoop (10);

        EXPECT_EQ (button ("Speaker").getButtonText(), "") << value;
        EXPECT_EQ (knob (Param::SpeakerAmount).getIcon(), nullptr) << value;
    }
}

TEST_F (EditorWindowTest, ControlParameterIndexTable)
{
    // Named controls map to fixed parameter indices. The logo, the presets button, an empty name
    // and unknown names give -1.
    const struct { const char* name; int index; } cases[] = {
        { "Speaker", 0 }, { "SpeakerActive", 1 }, { "SpeakerAmount", 2 }, { "Wall", 3 },
        { "Space", 4 }, { "SpaceActive", 5 }, { "SpaceAmount", 6 }, { "ReverbLength", 7 },
        { "Logo", -1 }, { "Presets", -1 }, { "", -1 }, { "NotAParameter", -1 },
    };

    for (const auto& c : cases)
    {
        juce::Component control (c.name);
        EXPECT_EQ (editor->getControlParameterIndex (control), c.index) << c.name;
    }

    auto& speakerKnob = knob (Param::SpeakerAmount);
    // Sets the global modifier keys for a single query, then clears them so later code does not
    // see them.
    const auto withModifiers = [&] (int flags) {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (flags);
        const auto index = editor->getControlParameterIndex (speakerKnob);
        juce::ModifierKeys::currentModifiers = {};
        return index;
    };

    // Alt without Shift gives -1 for the knob, with or without a mouse button held. With Shift,
    // alone or together with Alt, the knob reports index 2.
    EXPECT_EQ (withModifiers (juce::ModifierKeys::altModifier), -1);
    EXPECT_EQ (withModifiers (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier), -1);
    EXPECT_EQ (withModifiers (juce::ModifierKeys::altModifier | juce::ModifierKeys::shiftModifier), 2);
    EXPECT_EQ (withModifiers (juce::ModifierKeys::shiftModifier), 2);
}

TEST_F (EditorWindowTest, ThePresetsButtonFollowsPresetLoadsOnAnyThread)
{
    auto& presets = button ("Presets");
    EXPECT_EQ (presets.getButtonText(), "Elevator Speaker");
    EXPECT_TRUE (presets.useOnTextColour);

    // A load on the message thread updates the button at once, without running the loop.
    processor->presetHandler->load ("Hallway");
    EXPECT_EQ (presets.getButtonText(), "Hallway") << "on the message thread at once";

    // A state restore whose preset no longer exists clears the selection on the host's thread.
    juce::MemoryBlock blob;
    {
        // Sets the name under the processor's state lock and then saves the state, so the restored
        // state names a preset that does not exist.
        const juce::ScopedLock lock (processor->stateLock);
        processor->apvts->state.setProperty (Strings::s_PresetName, "No Longer There", nullptr);
    }
    processor->getStateInformation (blob);
    // Restoring on another thread must reset the button to "Presets", without the on colour, once
    // the loop has run.
    std::thread ([&] { processor->setStateInformation (blob.getData(), (int) blob.getSize()); }).join();
    EditorTest::runMessageLoop();
    EXPECT_EQ (presets.getButtonText(), "Presets");
    EXPECT_FALSE (presets.useOnTextColour);

    // Two loads on a host thread: the first one's late update must not show its name.
    std::thread ([this] {
        // Two loads in a row queue two updates. After the loop the button must show the second
        // name with the on colour.
        processor->presetHandler->load ("Room");
        processor->presetHandler->load ("Cathedral");
    }).join();
    EditorTest::runMessageLoop();
    EXPECT_EQ (presets.getButtonText(), "Cathedral");
    EXPECT_TRUE (presets.useOnTextColour);
}

TEST_F (EditorWindowTest, TheLogoOpensTheAboutBox)
{
    auto* about = findChild<AboutBoxComponent> (*editor);
    ASSERT_NE (about, nullptr);
    EXPECT_FALSE (about->isVisible());

    // Clicking the logo shows the about box together with the overlay; its close button hides
    // both.
    findChild<juce::DrawableButton> (*editor, "Logo")->triggerClick();
    EditorTest::runMessageLoop();
    EXPECT_TRUE (about->isVisible());
    EXPECT_TRUE (findChild<SimpleOverlayComponent> (*editor)->isVisible());

    about->getCloseButton().triggerClick();
    EditorTest::runMessageLoop();
    EXPECT_FALSE (about->isVisible());
    EXPECT_FALSE (findChild<SimpleOverlayComponent> (*editor)->isVisible());
}

class MigrationTest : public EditorTest::EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        // Removes the user preset folder and writes an old file holding one preset, "Old Kitchen".
        // The editor is then reopened, because the one from the base SetUp was built before the
        // file existed.
        user_presets_folder.deleteRecursively();
        legacyUserPresetsFile.getParentDirectory().createDirectory();
        ASSERT_TRUE (legacyUserPresetsFile.replaceWithText (
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KorvaneUserPresets>\n"
            "  <KorvaneState PresetName=\"Old Kitchen\"><PARAM id=\"Space\" value=\"Home/Kitchen\"/></KorvaneState>\n"
            "</KorvaneUserPresets>\n"));
        openEditor();
    }

    void TearDown() override
    {
        EditorFixture::TearDown();
        user_presets_folder.deleteRecursively();
        legacyUserPresetsFile.deleteFile();
    }

    // The notice and the done notice are the first and second MessageOkDialog children, in
    // stacking order.
    MessageOkDialog& notice() { return *findChildren<MessageOkDialog> (*editor)[0]; }
    MessageOkDialog& doneNotice() { return *findChildren<MessageOkDialog> (*editor)[1]; }
};

TEST_F (MigrationTest, TheNoticeMigratesAndSaysWhere)
{
    ASSERT_TRUE (notice().isVisible());
    // Accepting the notice migrates: the notice closes, and the done notice names the folder. The
    // old file is removed and the preset gets a file of its own.
    notice().getButton().triggerClick();
    EditorTest::runMessageLoop();

    EXPECT_FALSE (notice().isVisible());
    EXPECT_TRUE (doneNotice().isVisible());
    EXPECT_EQ (doneNotice().message, "Done! User Preset files are here: \"" + user_presets_folder.getFullPathName() + "\"");
    EXPECT_FALSE (legacyUserPresetsFile.exists());
    EXPECT_TRUE (PresetHandler::presetFile ("Old Kitchen").existsAsFile());

    // With the old file gone, a new editor shows no notice.
    openEditor();
    EXPECT_FALSE (notice().isVisible()) << "once migrated, no notice";
}

TEST_F (MigrationTest, AFailedMigrationSaysSoAndIsOfferedAgain)
{
    // A preset the shared handler has not seen yet, with a plain file where its folder should be.
    ASSERT_TRUE (legacyUserPresetsFile.replaceWithText (
        "<KorvaneUserPresets><KorvaneState PresetName=\"Old Basement\"/></KorvaneUserPresets>"));
    // A plain file where the user preset folder belongs makes the migration fail. The old file
    // must survive, and the message must not start with "Done!".
    user_presets_folder.getParentDirectory().createDirectory();
    ASSERT_TRUE (user_presets_folder.replaceWithText ("a file where the folder should be"));
    notice().getButton().triggerClick();
    EditorTest::runMessageLoop();

    EXPECT_TRUE (doneNotice().isVisible());
    EXPECT_FALSE (doneNotice().message.startsWith ("Done!")) << doneNotice().message;
    EXPECT_TRUE (legacyUserPresetsFile.existsAsFile());

    // Once the blocking file is removed, a new editor offers the migration again.
    user_presets_folder.deleteFile();
    openEditor();
    EXPECT_TRUE (notice().isVisible());
}

TEST_F (MigrationTest, ClosingTheWindowWithTheNoticeOpenMigratesNothing)
{
    // Destroying the editor while the notice is open must leave the old file in place, and the
    // next editor shows the notice again.
    editor.reset();
    EXPECT_TRUE (legacyUserPresetsFile.existsAsFile());
    openEditor();
    EXPECT_TRUE (notice().isVisible());
}

} // namespace
} // namespace Tolvern::Korvane
