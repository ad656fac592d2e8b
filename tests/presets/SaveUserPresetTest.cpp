/*
 * Tests saving the current state as a user preset through the fixture's handler, checking the
 * written file, the user list, the selection, the state's preset name, the modified flag and the
 * event log. Each test builds the handler with makeHandler, may first write or load a preset,
 * moves Wall through the host-notifying parameter path, then calls saveUserPreset. The failure
 * test wraps the save in a WritesFail scope and expects every visible piece of state to stay as it
 * was. The last test checks userPresetName's trimming and cutting of typed names against
 * isLegalName.
 */
#include "presets/PresetFixture.h"

namespace PresetFixture
{
namespace
{

class SaveUserPresetTest : public PresetTest
{
protected:
    // Converts the plain value into the parameter's 0-to-1 range before notifying, so the saved
    // file reads back the plain value, e.g. 0.25 is stored as "0.25".
    void setWall (float value)
    {
        auto* wall = processor->apvts->getParameter ("Wall");
        wall->setValueNotifyingHost (wall->convertTo0to1 (value));
    }

    /** The "value" of a parameter's PARAM child in a preset file, or "(none)". */
    static juce::String storedValue (const juce::String& fileName, const juce::String& id)
    {
        // Gives "(none)" when the file is missing or does not parse, and also when no direct child
        // has that id.
        if (const auto xml = juce::parseXML (user_presets_folder.getChildFile (fileName)))
            if (const auto* param = xml->getChildByAttribute ("id", id))
                return param->getStringAttribute ("value");

        return "(none)";
    }
};

TEST_F (SaveUserPresetTest, SavesTheStateAsTheOnlySelectedPreset)
{
    auto& presets = makeHandler();
    setWall (0.25f);
    // Clearing here leaves only the events caused by the save itself.
    eventLog.events.clear();

    ASSERT_TRUE (presets.saveUserPreset ("Night"));

    // The save must log a list change, then the new name, then a host notice, in this order.
    EXPECT_EQ (eventLog.events, juce::StringArray ({ "list", "name:Night", "host" }));
    EXPECT_EQ (namesOf (presets.userPresets), juce::StringArray ("Night"));
    EXPECT_EQ (selectedNames(), juce::StringArray ("Night"));
    EXPECT_EQ (statePresetName(), "Night");
    EXPECT_FALSE (presets.modified);

    // Written as the state stands, the choices in their text form.
    EXPECT_EQ (filesInFolder(), juce::StringArray ("Night.xml"));
    EXPECT_EQ (storedValue ("Night.xml", "Wall"), "0.25");
    EXPECT_EQ (storedValue ("Night.xml", "Space"), "Home/Bathroom 3");
    EXPECT_EQ (storedValue ("Night.xml", "Speaker"), "SMALL/In-ear earbuds");
}

TEST_F (SaveUserPresetTest, SavingOverAUserPresetKeepsOneEntry)
{
    // The existing file makes this save replace an entry rather than add one.
    writeFile ("Night.xml", presetText ("Night"));
    auto& presets = makeHandler();
    presets.load ("Night");
    setWall (0.75f);

    ASSERT_TRUE (presets.saveUserPreset ("Night"));

    EXPECT_EQ (namesOf (presets.userPresets), juce::StringArray ("Night"));
    EXPECT_EQ (selectedNames(), juce::StringArray ("Night"));
    EXPECT_EQ (storedValue ("Night.xml", "Wall"), "0.75");
    EXPECT_EQ (filesInFolder(), juce::StringArray ("Night.xml"));
}

TEST_F (SaveUserPresetTest, AUserRoomStandsBesideTheFactoryRoom)
{
    auto& presets = makeHandler();

    // The name matches a factory preset, yet the save adds a user entry and moves the selection to
    // it.
    ASSERT_TRUE (presets.saveUserPreset ("Room"));

    EXPECT_EQ (namesOf (presets.userPresets), juce::StringArray ("Room"));
    EXPECT_EQ (presets.factoryPresets.front().name(), "Room");
    EXPECT_FALSE (presets.factoryPresets.front().selected);
    EXPECT_EQ (selectedNames(), juce::StringArray ("Room"));
    EXPECT_EQ (filesInFolder(), juce::StringArray ("Room.xml"));
}

// A full disk: the old preset, its file, the selection and the state's name stay as they were.
TEST_F (SaveUserPresetTest, AFailedWriteChangesNothing)
{
    const auto oldText = presetText ("Night");
    writeFile ("Night.xml", oldText);
    auto& presets = makeHandler();
    presets.load ("Room");
    setWall (0.75f);
    eventLog.events.clear();

    // "Night" overwrites an existing file and "Dawn" would create a new one; both must fail
    // without a trace.
    for (const auto* name : { "Night", "Dawn" })
    {
        SCOPED_TRACE (name);
        bool saved = true;

        {
            const WritesFail diskFull;
            saved = presets.saveUserPreset (name);
        }

        EXPECT_FALSE (saved);
        EXPECT_EQ (namesOf (presets.userPresets), juce::StringArray ("Night"));
        EXPECT_EQ (presets.userPresets.front().state.toString(), juce::parseXML (oldText)->toString());
        EXPECT_EQ (selectedNames(), juce::StringArray ("Room"));
        EXPECT_EQ (statePresetName(), "Room");
        // A failed save still logs events, and the next-to-last one must name Room rather than the
        // typed name.
        EXPECT_EQ (eventLog.events[eventLog.events.size() - 2], "name:Room");
        EXPECT_EQ (filesInFolder(), juce::StringArray ("Night.xml"));
        EXPECT_EQ (user_presets_folder.getChildFile ("Night.xml").loadFileAsString(), oldText);
    }

    // A name that could not have a file of its own is refused before anything changes.
    eventLog.events.clear();

    // An empty name, a leading dot and a path separator are each refused.
    for (const auto* name : { "", ".Hidden", "a/b" })
        EXPECT_FALSE (presets.saveUserPreset (name)) << name;

    // Refused names must produce no events at all.
    EXPECT_TRUE (eventLog.events.isEmpty());
    EXPECT_EQ (statePresetName(), "Room");
}

TEST_F (SaveUserPresetTest, TypedNames)
{
    // The cases show a 64-character limit: " " + 63 x + "yz" loses the leading space and is cut to
    // 63 x + "y", while 63 x + " y" is cut to 63 x plus a space, which is then trimmed.
    const auto longName = juce::String::repeatedString ("x", 63);
    // Separators and colons are dropped, leading dots and spaces stripped while a trailing dot
    // stays, and input with nothing else left gives an empty name.
    const std::pair<juce::String, juce::String> cases[] {
        { "  a/b:c  ", "abc" },
        { "Night", "Night" },
        { " . .Night. ", "Night." },
        { ". Blank", "Blank" },
        { "   ", "" },
        { "...", "" },
        { " . . ", "" },
        { longName + " y", longName },
        { " " + longName + "yz", longName + "y" },
    };

    for (const auto& [typed, name] : cases)
    {
        EXPECT_EQ (PresetHandler::userPresetName (typed), name) << typed;
        // Every non-empty result must also pass isLegalName.
        EXPECT_TRUE (name.isEmpty() || PresetHandler::isLegalName (name)) << name;
    }
}

} // namespace
} // namespace PresetFixture
