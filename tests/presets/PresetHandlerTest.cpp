/*
 * Tests the preset handler inside a real plug-in instance from the fixture. They cover the factory
 * list and default selection, exact name lookup, loading, user presets shadowing factory ones,
 * rejected values, the outcomes of a delete, recovery of files a delete left aside, deselection
 * and natural sorting. Each test writes its files into the fresh user folder before calling
 * makeHandler, because the handler reads the folder when it is made. The event log is cleared
 * after setup, so each expectation counts only what the call under test sent: "list" and "name:"
 * come from the handler's callbacks, "host" from the processor's change notice.
 */
#include "presets/PresetFixture.h"

namespace PresetFixture
{
namespace
{

// Adds nothing to PresetTest; it only gives these tests their own suite name.
class PresetHandlerTest : public PresetTest
{
};

// Returns the value in the parameter's own range, not normalised, as JUCE's getRawParameterValue
// holds it.
float rawValue (PluginProcessor& processor, const juce::String& id)
{
    return processor.apvts->getRawParameterValue (id)->load();
}

TEST_F (PresetHandlerTest, FactoryListInDisplayOrder)
{
    auto& presets = makeHandler();

    // The whole order is compared, so adding, renaming or moving a factory preset means changing
    // this list; the Remove test also relies on the count of 41.
    const juce::StringArray expected {
        "Room", "Hallway", "Cathedral", "Elevator Speaker", "Haunted Cave", "Headphones, Outdoor",
        "Houston, we've had a problem", "Laptop, Living Room", "Laptop, Office", "Megaphone, Outdoor",
        "Neighbor's Radio", "Neighbor's Speakers", "Neighbor's TV", "Outside The Club", "P.A. System, Airplane",
        "P.A. System, Airport", "P.A. System, Bus", "P.A. System, Cathedral", "P.A. System, Conference Room",
        "P.A. System, Gym", "P.A. System, Hospital", "P.A. System, Museum", "P.A. System, Outdoor",
        "P.A. System, School Hallway", "P.A. System, Shopping Mall", "P.A. System, Spaceship",
        "P.A. System, Train Station", "P.A. System, Waiting Room", "Party Downstairs", "Phone, On Ear",
        "Phone, On Loudspeaker", "Police Radio, Car", "Radio, Bathroom", "Radio, Car", "Radio, Kitchen",
        "Radio, Living Room", "Smart Home Speaker", "The Almighty", "TV, Bedroom", "TV, Living Room",
        "Walkie Talkie, Outdoor",
    };

    EXPECT_EQ (namesOf (presets.factoryPresets), expected);
    // The fixture removed the user folder before this instance was made, so nothing was read into
    // the user list.
    EXPECT_TRUE (presets.userPresets.empty());

    // A new instance starts in this preset.
    EXPECT_EQ (selectedNames(), juce::StringArray ("Elevator Speaker"));
    // The default name is written into the state as well, not only marked on the list entry.
    EXPECT_EQ (statePresetName(), "Elevator Speaker");
}

TEST_F (PresetHandlerTest, ExistsComparesWholeNamesExactly)
{
    writeFile ("Mine.xml", presetText ("Mine"));
    auto& presets = makeHandler();

    // Both lists are searched, and a different case, a trailing space, a prefix or the empty name
    // each count as absent.
    for (const auto& [name, exists] : { std::pair ("Room", true), std::pair ("Mine", true), std::pair ("room", false),
                                        std::pair ("Room ", false), std::pair ("Roo", false), std::pair ("", false) })
        EXPECT_EQ (presets.exists (name), exists) << name;
}

TEST_F (PresetHandlerTest, LoadAppliesSelectsAndTellsTheHost)
{
    auto& presets = makeHandler();
    presets.load ("Room");

    // The load first deselects the old preset ("list", then an empty name) and then selects Room
    // ("list", then its name). One host notice follows both steps.
    EXPECT_EQ (eventLog.events, juce::StringArray ({ "list", "name:", "list", "name:Room", "host" }));
    EXPECT_EQ (selectedNames(), juce::StringArray ("Room"));
    EXPECT_EQ (statePresetName(), "Room");
    EXPECT_EQ (rawValue (*processor, "Space"), 9.0f); // "Home/Living Room 3"
    EXPECT_FLOAT_EQ (rawValue (*processor, "SpaceAmount"), 0.5060168504714966f);
    EXPECT_EQ (rawValue (*processor, "SpeakerActive"), 0.0f);

    // A name in neither list changes nothing and only tells the host.
    const auto before = processor->apvts->copyState().toXmlString();
    // Cleared so that only the events of the unknown name are counted.
    eventLog.events.clear();
    presets.load ("Nowhere");

    EXPECT_EQ (eventLog.events, juce::StringArray ("host"));
    EXPECT_EQ (selectedNames(), juce::StringArray ("Room"));
    // The serialised state is compared as a whole, which shows that no parameter or property
    // moved.
    EXPECT_EQ (processor->apvts->copyState().toXmlString(), before);
}

TEST_F (PresetHandlerTest, UserPresetShadowsFactoryPresetOfTheSameName)
{
    auto& presets = makeHandler();
    // Appended straight into the list under its lock, with no file, after the instance has read
    // the folder.
    addUserPreset ("Room", "Home/Kitchen");

    presets.load ("Room");

    ASSERT_EQ (selectedNames(), juce::StringArray ("Room"));
    // The user entry comes first in the list and is the one marked, not the factory Room.
    EXPECT_TRUE (presets.userPresets.front().selected);
    EXPECT_EQ (rawValue (*processor, "Space"), 6.0f); // "Home/Kitchen"
    EXPECT_FLOAT_EQ (rawValue (*processor, "Wall"), 0.25f);
}

TEST_F (PresetHandlerTest, ValuesAPresetFileCannotHoldKeepTheirParameters)
{
    // nan, an exponent too large for a float, and inf cannot be held as finite values; only
    // ReverbLength has a usable value.
    writeFile ("Odd.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<KorvaneState PresetName=\"Odd\">\r\n"
                          "  <PARAM id=\"SpeakerAmount\" value=\"nan\"/>\r\n"
                          "  <PARAM id=\"Wall\" value=\"1e99999999999\"/>\r\n"
                          "  <PARAM id=\"SpaceAmount\" value=\"inf\"/>\r\n"
                          "  <PARAM id=\"ReverbLength\" value=\"1.25\"/>\r\n"
                          "</KorvaneState>\r\n");
    auto& presets = makeHandler();
    // Taken before the load, so the check below shows the odd values were skipped rather than
    // replaced by defaults.
    const auto speakerAmount = rawValue (*processor, "SpeakerAmount");
    const auto wall = rawValue (*processor, "Wall");
    const auto spaceAmount = rawValue (*processor, "SpaceAmount");

    presets.load ("Odd");

    // The preset still loads and is selected even though some of its values were refused.
    EXPECT_EQ (selectedNames(), juce::StringArray ("Odd"));
    EXPECT_EQ (rawValue (*processor, "SpeakerAmount"), speakerAmount);
    EXPECT_EQ (rawValue (*processor, "Wall"), wall);
    EXPECT_EQ (rawValue (*processor, "SpaceAmount"), spaceAmount);
    EXPECT_FLOAT_EQ (rawValue (*processor, "ReverbLength"), 1.25f);
}

TEST_F (PresetHandlerTest, Remove)
{
    // Removing the loaded preset clears the selection (an empty name) and leaves "" in the state.
    // Otherwise Room stays loaded and its name remains. keepFile drops only the list entry. A
    // factory name or an unknown one changes nothing and sends no event.
    const struct
    {
        const char* name;
        bool loadFirst;
        bool keepFile;
        juce::StringArray events;
        juce::StringArray remainingUsers;
        const char* statePresetName;
    } cases[] {
        { "Alpha", true, false, { "list", "name:", "host" }, { "Beta" }, "" },
        { "Alpha", false, false, { "list", "host" }, { "Beta" }, "Room" },
        { "Alpha", false, true, { "list", "host" }, { "Beta" }, "Room" },
        { "Room", false, false, {}, { "Alpha", "Beta" }, "Room" },
        { "Nowhere", false, false, {}, { "Alpha", "Beta" }, "Room" },
    };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (juce::String (test.name) + (test.loadFirst ? " selected" : "") + (test.keepFile ? " kept" : ""));
        // Each case starts from fresh files, since an earlier case may have deleted Alpha.xml.
        removeUserFiles();
        const auto alphaFile = writeFile ("Alpha.xml", presetText ("Alpha"));
        writeFile ("Beta.xml", presetText ("Beta"));
        auto& presets = makeHandler();
        presets.load (test.loadFirst ? test.name : "Room");
        eventLog.events.clear();

        presets.remove (test.name, test.keepFile);

        EXPECT_EQ (eventLog.events, test.events);
        EXPECT_EQ (namesOf (presets.userPresets), test.remainingUsers);
        EXPECT_EQ (statePresetName(), test.statePresetName);
        // The file should be gone only when Alpha left the list and keepFile was false.
        EXPECT_EQ (alphaFile.existsAsFile(), test.remainingUsers.contains ("Alpha") || test.keepFile);
        // The factory list never shrinks, even when a factory name is removed.
        EXPECT_EQ (presets.factoryPresets.size(), 41u);
    }
}

// A preset whose file stays would come back with the next instance: it stays listed, and nothing is told.
TEST_F (PresetHandlerTest, RemoveReportsAFileThatCouldNotBeDeleted)
{
    const auto alphaFile = writeFile ("Alpha.xml", presetText ("Alpha"));
    auto& presets = makeHandler();
    presets.load ("Alpha");
    eventLog.events.clear();

    {
        // The flag is cleared when this scope ends, so the checks after it run against a writable
        // folder again.
        const ReadOnlyFolder readOnly (user_presets_folder);

        if (! readOnly.isSet())
            GTEST_SKIP() << "the file system cannot make a folder read-only for root";

        // With the folder immutable the file cannot be deleted, so remove reports false.
        EXPECT_FALSE (presets.remove ("Alpha"));
    }

    EXPECT_EQ (namesOf (presets.userPresets), juce::StringArray ("Alpha"));
    EXPECT_EQ (selectedNames(), juce::StringArray ("Alpha"));
    EXPECT_EQ (statePresetName(), "Alpha");
    EXPECT_TRUE (eventLog.events.isEmpty());
    EXPECT_TRUE (alphaFile.existsAsFile());

    // The same call now succeeds. A second call then finds no listed Alpha and returns false.
    EXPECT_TRUE (presets.remove ("Alpha"));
    EXPECT_FALSE (alphaFile.existsAsFile());
    EXPECT_FALSE (presets.remove ("Alpha"));
}

// Since this instance read or saved its list, another one may have renamed a preset's file (a user preset named
// like a factory one is numbered on reading), deleted it, or saved another preset under its name. A delete then
// deletes no file and says so, and the list is read again, as the next instance will read it.
TEST_F (PresetHandlerTest, RemoveDeletesOnlyTheFileOfTheChosenPreset)
{
    // meanwhile acts on the saved file between the save and the delete, standing in for another
    // instance. removed is the expected return value, and the other fields give the list, events
    // and state name after the re-read.
    const struct
    {
        const char* what;
        const char* name;
        std::function<void (const juce::File&)> meanwhile;
        bool removed;
        juce::StringArray remainingUsers;
        juce::StringArray events;
        const char* statePresetName;
    } cases[] {
        { "unchanged", "Room", [] (const juce::File&) {}, true, {}, { "list", "name:", "host" }, "" },
        { "renamed", "Room", [] (const juce::File& file) { file.moveFileTo (file.getSiblingFile ("Room 1.xml")); },
          false, { "Room 1" }, { "list", "name:", "host" }, "" },
        { "deleted", "Room", [] (const juce::File& file) { file.deleteFile(); },
          false, {}, { "list", "name:", "host" }, "" },
        { "another Room saved", "Room", [] (const juce::File& file) { file.replaceWithText (presetText ("Room")); },
          false, { "Room 1" }, { "list", "name:", "host" }, "" },
        { "another Alpha saved", "Alpha", [] (const juce::File& file) { file.replaceWithText (presetText ("Alpha")); },
          false, { "Alpha" }, { "list", "host" }, "Alpha" },
    };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.what);
        removeUserFiles();
        auto& presets = makeHandler();
        // The save also selects the new preset, which is why a removal that clears it sends
        // "name:" and leaves "" in the state.
        ASSERT_TRUE (presets.saveUserPreset (test.name));
        // presetFile gives the path the handler uses for a name, so meanwhile touches the very
        // file that was saved.
        test.meanwhile (PresetHandler::presetFile (test.name));
        // Snapshot taken so a refused delete can be shown to leave every file's text as it was.
        const auto textsBefore = textsInFolder();
        eventLog.events.clear();

        EXPECT_EQ (presets.remove (test.name), test.removed);

        EXPECT_EQ (textsInFolder(), test.removed ? juce::StringArray() : textsBefore);
        EXPECT_EQ (namesOf (presets.userPresets), test.remainingUsers);
        EXPECT_EQ (eventLog.events, test.events);
        EXPECT_EQ (statePresetName(), test.statePresetName);
        EXPECT_EQ (selectedNames().joinIntoString (","), test.statePresetName);
        // A new instance reading the folder must list exactly what the re-read list holds.
        EXPECT_EQ (namesOf (makeHandler().userPresets), test.remainingUsers);
    }
}

// A delete moves the file aside before it reads it; when its host stops in between, the next instance puts the
// file back under its preset's name, or the next free one, rather than hide the preset for good. Older versions
// named the file aside without the attempt's own part.
TEST_F (PresetHandlerTest, AFileADeleteLeftAsideComesBack)
{
    // Files aside start with a dot and end in .removing; these cover a name with no attempt part,
    // an odd extension and one with an attempt part.
    writeFile (".Take.xml.removing", presetText ("Take"));
    writeFile ("Alpha.xml", presetText ("Alpha"));
    writeFile (".Alpha.xml2.removing", presetText ("Alpha"));
    writeFile (".Beta.xml.4242-7-5eed5eed5eed5eed.removing", presetText ("Beta"));

    auto& presets = makeHandler();

    // The Alpha left aside comes back as Alpha 1 because Alpha.xml already holds that name.
    EXPECT_EQ (namesOf (presets.userPresets), juce::StringArray ({ "Alpha", "Alpha 1", "Beta", "Take" }));
    // No .removing entry is left in the folder after the instance is made.
    EXPECT_EQ (filesInFolder(), juce::StringArray ({ "Alpha 1.xml", "Alpha.xml", "Beta.xml", "Take.xml" }));
}

TEST_F (PresetHandlerTest, DeselectAllAlwaysFiresBothCallbacks)
{
    auto& presets = makeHandler();

    // The empty name is in neither list, so the second round starts with nothing selected.
    for (const auto* loaded : { "Cathedral", "" })
    {
        SCOPED_TRACE (loaded);
        presets.load (loaded);
        eventLog.events.clear();

        presets.deselectAll();

        // Both callbacks fire even when nothing was selected before.
        EXPECT_EQ (eventLog.events, juce::StringArray ({ "list", "name:" }));
        EXPECT_TRUE (selectedNames().isEmpty());
    }

    // The state keeps the name of the preset last loaded.
    EXPECT_EQ (statePresetName(), "Cathedral");
}

TEST_F (PresetHandlerTest, ReorderSortsNaturallyAndLeavesUserPresetsInPlace)
{
    // Mixed case and embedded numbers test a sort that ignores case and compares numbers by value.
    for (const auto* name : { "Take 10", "take 2", "Room 1", "alpha", "Zulu" })
        writeFile (juce::String (name) + ".xml", presetText (name));

    auto& presets = makeHandler();
    // The folder is read in natural order: "take 2" comes before "Take 10", and case does not
    // split the names.
    EXPECT_EQ (namesOf (presets.userPresets), juce::StringArray ({ "alpha", "Room 1", "take 2", "Take 10", "Zulu" }));

    // Appended at the end of the list, out of order until reorder runs.
    addUserPreset ("Room");
    addUserPreset ("Take 9");
    presets.load ("Take 10");
    presets.reorder();

    EXPECT_EQ (namesOf (presets.userPresets),
               juce::StringArray ({ "alpha", "Room", "Room 1", "take 2", "Take 9", "Take 10", "Zulu" }));
    // Only the user list is sorted; the factory list keeps its display order with Room first.
    EXPECT_EQ (namesOf (presets.factoryPresets)[0], "Room");
    // The selection follows the preset itself, not its place in the list, across the reorder.
    EXPECT_EQ (selectedNames(), juce::StringArray ("Take 10"));
}

} // namespace
} // namespace PresetFixture
