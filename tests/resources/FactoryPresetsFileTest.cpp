/*
 * Compares the bundled factory presets file with a table of what it must hold. TextForm reads the
 * raw bytes: an exact XML declaration, CRLF line breaks only, ASCII only and a comment right after
 * the root's opening tag. Content parses the file and walks its children in step with the table,
 * whose order is the file's order, checking each preset's name, optional version, the exact order
 * of its PARAM ids and every value as exact text. Values are compared as strings, so "1.0" and "1"
 * differ, and the table must keep the digits exactly as they appear in the file.
 */
#include "resources/ResourceTables.h"

#include <gtest/gtest.h>

#include <map>

namespace ResourceTables
{
namespace
{

// One row per KorvaneState element, every field the exact attribute text the file holds.
struct FactoryPreset
{
    // Must equal the element's PresetName attribute.
    const char* name;
    const char* version; // nullptr: the preset carries no PluginVersion
    // Most rows hold a "Group/Name" text, but a few hold a number such as "7.0"; both are compared
    // as written.
    const char* speaker;
    // The file stores these as "0.0" or "1.0".
    const char* speakerActive;
    const char* speakerAmount;
    const char* wall;
    // Like speaker, a "Group/Name" text in most rows and a number in a few.
    const char* space;
    const char* spaceActive;
    const char* spaceAmount;
    // Values in the table run up to "1.5".
    const char* reverbLength;
};

// File order, values exactly as stored.
constexpr FactoryPreset factoryPresets[] {
    { "Room", "1.0.0", "SMALL/In-ear earbuds", "0.0", "0.5", "0.0", "Home/Living Room 3", "1.0", "0.5060168504714966", "1.0" },
    { "Hallway", "1.0.0", "SMALL/In-ear earbuds", "0.0", "0.5", "0.0", "Hallways & Stairs/Hallway 2", "1.0", "0.7035468816757202", "1.0" },
    { "Cathedral", "1.0.0", "SMALL/In-ear earbuds", "0.0", "0.5", "0.0", "Public Places/Cathedral", "1.0", "1.0", "1.0" },
    { "Elevator Speaker", "1.0.0", "SMALL/In-ear earbuds", "1.0", "0.3686402142047882", "0.0", "Home/Bathroom 3", "1.0", "0.6698904633522034", "1.0" },
    { "Party Downstairs", "1.0.0", "MEDIUM/Radio", "0.0", "1.0", "1.0", "Home/Basement", "1.0", "1.0", "1.0" },
    { "Haunted Cave", nullptr, "LARGE/Megaphone", "1.0", "1.0", "0.0", "Public Places/Cave", "1.0", "1.0", "1.5" },
    { "Headphones, Outdoor", "1.0.0", "SMALL/In-ear earbuds", "1.0", "0.7532418370246887", "0.0", "Outdoor/Medium", "1.0", "0.5196065902709961", "0.9627002477645874" },
    { "Megaphone, Outdoor", "1.0.0", "LARGE/Megaphone", "1.0", "0.7802850604057312", "0.0", "Outdoor/Between Buildings", "1.0", "0.7803903818130493", "1.348160982131958" },
    { "Neighbor's Radio", "1.0.0", "MEDIUM/Radio", "1.0", "1.0", "0.8518818616867065", "Home/Living Room 2", "1.0", "1.0", "1.0" },
    { "Neighbor's Speakers", nullptr, "7.0", "1.0", "1.0", "0.9433962106704712", "4.0", "1.0", "1.0", "1.0" },
    { "Neighbor's TV", "1.0.0", "MEDIUM/TV", "1.0", "1.0", "0.5596992969512939", "Home/Living Room 3", "1.0", "1.0", "1.0" },
    { "Outside The Club", "1.0.0", "MEDIUM/Boombox", "1.0", "1.0", "0.8135318160057068", "Outdoor/Between Buildings", "1.0", "1.0", "1.5" },
    { "P.A. System, Airplane", "1.0.0", "LARGE/Megaphone", "1.0", "0.9894295930862427", "0.0", "Vehicle/Sedan", "1.0", "0.1581406593322754", "0.6666666865348816" },
    { "P.A. System, Airport", "1.0.0", "LARGE/Announcement speaker", "1.0", "0.8209993243217468", "0.1156888753175735", "Public Places/Airport", "1.0", "0.2416671067476273", "1.0" },
    { "P.A. System, Bus", "1.0.0", "LARGE/Announcement speaker", "1.0", "0.7802850604057312", "0.0", "Vehicle/Van 2", "1.0", "0.7803903818130493", "1.348160982131958" },
    { "P.A. System, Cathedral", "1.0.0", "LARGE/Announcement speaker", "1.0", "0.7006299495697021", "0.05065841227769852", "Public Places/Cathedral", "1.0", "0.5586397647857666", "1.5" },
    { "P.A. System, Conference Room", nullptr, "MEDIUM/TV", "1.0", "0.6639997959136963", "0.0", "School & Workplaces/Classroom 2", "1.0", "1.0", "1.0" },
    { "P.A. System, Gym", nullptr, "MEDIUM/Boombox", "1.0", "0.6479994654655457", "0.0", "School & Workplaces/Gym", "1.0", "1.0", "1.0" },
    { "P.A. System, Hospital", "1.0.0", "LARGE/Announcement speaker", "1.0", "0.7532418370246887", "0.0", "Hallways & Stairs/Hallway 1", "1.0", "0.5620591044425964", "0.7277677059173584" },
    { "P.A. System, Museum", nullptr, "MEDIUM/Radio", "1.0", "0.5039991736412048", "0.0", "Hallways & Stairs/Stairway 2", "1.0", "1.0", "1.5" },
    { "P.A. System, School Hallway", "1.0.0", "LARGE/Announcement speaker", "1.0", "0.4881455600261688", "0.0", "Hallways & Stairs/Hallway 2", "1.0", "0.5620591044425964", "0.7277677059173584" },
    { "P.A. System, Shopping Mall", nullptr, "LARGE/Announcement speaker", "1.0", "1.0", "0.0", "Public Places/Cave", "1.0", "1.0", "1.0" },
    { "P.A. System, Train Station", nullptr, "2.0", "1.0", "0.6919997930526733", "0.0", "14.0", "1.0", "1.0", "1.0" },
    { "P.A. System, Waiting Room", "1.0.0", "MEDIUM/Radio", "1.0", "0.7532418370246887", "0.0", "Home/Living Room 1", "1.0", "0.5196065902709961", "0.9627002477645874" },
    { "Phone, On Ear", "1.0.0", "SMALL/Phone ear speaker", "1.0", "0.9002822041511536", "0.0", "Home/Basement", "0.0", "0.5", "1.0" },
    { "Phone, On Loudspeaker", "1.0.0", "SMALL/Phone loudspeaker", "1.0", "1.0", "0.0", "Home/Bedroom 1", "1.0", "0.6791719198226929", "1.0" },
    { "Police Radio, Car", "1.0.0", "SMALL/Walkie Talkie", "1.0", "0.9484527111053467", "0.3233834505081177", "Vehicle/Sedan", "1.0", "1.0", "1.0" },
    { "Radio, Bathroom", nullptr, "MEDIUM/Radio", "1.0", "1.0", "0.0", "Home/Bathroom 2", "1.0", "1.0", "1.0" },
    { "Radio, Car", "1.0.0", "MEDIUM/Radio", "1.0", "0.6106721162796021", "0.1320754736661911", "Vehicle/Sedan", "1.0", "0.9018430113792419", "1.0" },
    { "Radio, Kitchen", "1.0.0", "MEDIUM/Radio", "1.0", "0.9484527111053467", "0.0", "Home/Kitchen", "1.0", "1.0", "1.0" },
    { "Radio, Living Room", nullptr, "MEDIUM/Radio", "1.0", "1.0", "0.0", "Home/Living Room 1", "1.0", "1.0", "1.0" },
    { "Smart Home Speaker", "1.0.0", "LARGE/Announcement speaker", "1.0", "0.7532418370246887", "0.0", "Home/Living Room 1", "1.0", "0.7788794040679932", "1.29318904876709" },
    { "TV, Bedroom", "1.0.0", "MEDIUM/TV", "1.0", "0.9088287353515625", "0.0", "Home/Bedroom 2", "1.0", "1.0", "1.0" },
    { "TV, Living Room", "1.0.0", "MEDIUM/TV", "1.0", "0.9562813639640808", "0.0", "Home/Living Room 2", "1.0", "1.0", "1.0" },
    { "Laptop, Living Room", "1.0.0", "MEDIUM/Laptop", "1.0", "1.0", "0.0", "Home/Living Room 1", "1.0", "0.04799868166446686", "1.0" },
    { "Laptop, Office", "1.0.0", "MEDIUM/Laptop", "1.0", "1.0", "0.0", "School & Workplaces/Office 2", "1.0", "0.1319986283779144", "1.0" },
    { "The Almighty", nullptr, "MEDIUM/Boombox", "0.0", "0.0", "0.05070754885673523", "Public Places/Kelvoria", "1.0", "0.3090466558933258", "1.5" },
    { "Walkie Talkie, Outdoor", "1.0.0", "SMALL/Walkie Talkie", "1.0", "0.9484527111053467", "0.0", "Outdoor/Near", "1.0", "0.3318125009536743", "1.0" },
    { "Houston, we've had a problem", "1.0.0", "SMALL/Walkie Talkie", "1.0", "0.7999998331069946", "0.1781970262527466", "Vehicle/Sedan", "1.0", "0.549333393573761", "0.7615428566932678" },
    { "P.A. System, Outdoor", "1.0.0", "LARGE/Announcement speaker", "1.0", "1.0", "0.02115271240472794", "Outdoor/Far", "1.0", "1.0", "1.5" },
    { "P.A. System, Spaceship", "1.0.0", "LARGE/Announcement speaker", "1.0", "0.7532418370246887", "0.0", "Hallways & Stairs/Hallway 3", "1.0", "0.5620591044425964", "0.7277677059173584" },
};

// Works on the raw text, since parsing would hide the declaration, line endings and encoding.
TEST (FactoryPresetsFile, TextForm)
{
    const auto bytes = resourceForFile ("Korvane Factory Presets.xml");
    const auto text = bytes.toString();

    ASSERT_GT (bytes.getSize(), 0u);
    // The declaration must match to the byte, including its CRLF.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE (text.endsWith ("\r\n"));
    // Once every CRLF pair is removed, no lone CR or LF may remain, so every line break is CRLF.
    EXPECT_FALSE (text.replace ("\r\n", "").containsAnyOf ("\r\n"));

    // ASSERT stops at the first byte of 128 or more and reports its offset.
    for (size_t i = 0; i < bytes.getSize(); ++i)
        ASSERT_LT ((juce::uint8) bytes[i], 128) << "byte " << i;

    // Keeps the text from the root's opening tag onwards.
    const auto root = text.fromFirstOccurrenceOf ("<KorvaneFactoryPresets", true, false);
    // The first '>' after that point closes the root tag, so the first thing after it, past any
    // whitespace, must be a comment.
    EXPECT_TRUE (root.fromFirstOccurrenceOf (">", false, false).trimStart().startsWith ("<!--"));
}

TEST (FactoryPresetsFile, Content)
{
    const auto xml = xmlForFile ("Korvane Factory Presets.xml");
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "KorvaneFactoryPresets");
    EXPECT_EQ (xml->getStringAttribute ("PluginVersion"), "1.0.0");
    // Asserting the count keeps the index into factoryPresets in range inside the loop.
    ASSERT_EQ (xml->getNumChildElements(), (int) std::size (factoryPresets));

    // Every preset must list its parameters in this alphabetical order, with no others.
    const juce::StringArray paramOrder { "ReverbLength", "Space", "SpaceActive", "SpaceAmount",
                                         "Speaker", "SpeakerActive", "SpeakerAmount", "Wall" };
    int index = 0;

    for (const auto* element : xml->getChildIterator())
    {
        // The table order is the file order, so the running index pairs each element with its row.
        const auto& expected = factoryPresets[index++];
        SCOPED_TRACE (expected.name);

        EXPECT_EQ (element->getTagName(), "KorvaneState");
        EXPECT_EQ (element->getStringAttribute ("PresetName"), expected.name);
        // A null version in the table means the attribute must be absent, not empty.
        EXPECT_EQ (element->hasAttribute ("PluginVersion"), expected.version != nullptr);

        if (expected.version != nullptr)
        {
            EXPECT_EQ (element->getStringAttribute ("PluginVersion"), expected.version);
        }

        juce::StringArray ids;
        // Ids go into the list for order and into the map for value lookup, so a repeated id shows
        // up as a mismatch in the list.
        std::map<juce::String, juce::String> values;

        for (const auto* param : element->getChildIterator())
        {
            const auto id = param->getStringAttribute ("id");
            EXPECT_EQ (param->getTagName(), "PARAM");
            ids.add (id);
            values[id] = param->getStringAttribute ("value");
        }

        EXPECT_EQ (ids, paramOrder);
        // Indexing the map with a missing id yields an empty string, which fails against any
        // expected value.
        EXPECT_EQ (values["Speaker"], expected.speaker);
        EXPECT_EQ (values["SpeakerActive"], expected.speakerActive);
        EXPECT_EQ (values["SpeakerAmount"], expected.speakerAmount);
        EXPECT_EQ (values["Wall"], expected.wall);
        EXPECT_EQ (values["Space"], expected.space);
        EXPECT_EQ (values["SpaceActive"], expected.spaceActive);
        EXPECT_EQ (values["SpaceAmount"], expected.spaceAmount);
        EXPECT_EQ (values["ReverbLength"], expected.reverbLength);
    }
}

} // namespace
} // namespace ResourceTables
