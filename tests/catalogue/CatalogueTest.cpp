/*
 * Checks the shipped space and speaker catalogues, and also catalogues built from list text passed
 * to their constructors. A catalogue is read as one flattened list whose indices run through the
 * categories in list order. Each index gives a name, two icons and a data object. For spaces, that
 * object holds two decoded two-channel responses, their rate and length, and a trim set keyed by
 * category and name. Further tests cover catalogues alive at once sharing decoded samples, exact
 * category lookup, out-of-range indices, lists that don't parse, and the one-sample unit impulse
 * that stands in for a response that can't be decoded.
 */
#include "catalogue/Spaces.h"
#include "catalogue/Speakers.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{

using Tolvern::Korvane::SpaceData;
using Tolvern::Korvane::Spaces;
using Tolvern::Korvane::Speakers;

// Built on first call and then reused by every test that asks for it, so the shipped responses are
// decoded once for the whole run rather than once per test.
Spaces& shippedSpaces()
{
    static Spaces spaces;
    return spaces;
}

// The same single instance for speakers, const because the tests only read it.
const Speakers& shippedSpeakers()
{
    static const Speakers speakers;
    return speakers;
}

// Turns a brace list of C strings into a StringArray, so expected lists compare directly with the
// catalogue's getters.
juce::StringArray names (std::initializer_list<const char*> items)
{
    juce::StringArray result;

    for (const auto* item : items)
        result.add (item);

    return result;
}

// One expected space: its category, its name and the frame counts of its irL and irR responses,
// which can differ by a few frames.
struct SpaceRow
{
    const char* category;
    const char* name;
    int irlFrames;
    int irrFrames;
};

// Rows are in the flattened order the catalogue must report, so a row's position is the index
// passed to getName and getData.
const SpaceRow spaceTable[] {
    { "Home", "Basement", 43200, 43200 },
    { "Home", "Bathroom 1", 43200, 43200 },
    { "Home", "Bathroom 2", 40345, 40349 },
    { "Home", "Bathroom 3", 47906, 47903 },
    { "Home", "Bedroom 1", 28800, 28800 },
    { "Home", "Bedroom 2", 39769, 39771 },
    { "Home", "Kitchen", 38400, 38400 },
    { "Home", "Living Room 1", 43200, 43200 },
    { "Home", "Living Room 2", 41792, 41792 },
    { "Home", "Living Room 3", 42514, 42585 },
    { "Home", "Wardrobe", 28347, 28357 },
    { "Public Places", "Airport", 127317, 126819 },
    { "Public Places", "Cathedral", 137684, 139491 },
    { "Public Places", "Cave", 215622, 215560 },
    { "Public Places", "Garage 1", 133733, 133719 },
    { "Public Places", "Garage 2", 288000, 288000 },
    { "Public Places", "Garage 3", 264000, 264000 },
    { "Public Places", "Public Bathroom", 78356, 78356 },
    { "Public Places", "Kelvoria", 788209, 787980 },
    { "Vehicle", "Sedan", 21600, 21600 },
    { "Vehicle", "Van 1", 22625, 22638 },
    { "Vehicle", "Van 2", 22662, 22643 },
    { "Outdoor", "Near", 31200, 31200 },
    { "Outdoor", "Medium", 43200, 43200 },
    { "Outdoor", "Far", 100800, 100800 },
    { "Outdoor", "Between Buildings", 54792, 54792 },
    { "Hallways & Stairs", "Hallway 1", 67661, 67661 },
    { "Hallways & Stairs", "Hallway 2", 78919, 78919 },
    { "Hallways & Stairs", "Hallway 3", 64129, 64087 },
    { "Hallways & Stairs", "Hallway 4", 91278, 91278 },
    { "Hallways & Stairs", "Stairway 1", 79753, 79793 },
    { "Hallways & Stairs", "Stairway 2", 105483, 105483 },
    { "School & Workplaces", "Classroom 1", 50990, 50990 },
    { "School & Workplaces", "Classroom 2", 46451, 46451 },
    { "School & Workplaces", "Group Room", 41576, 41576 },
    { "School & Workplaces", "Group Room Small", 45479, 45479 },
    { "School & Workplaces", "Gym", 139518, 139518 },
    { "School & Workplaces", "Office 1", 46320, 46306 },
    { "School & Workplaces", "Office 2", 46000, 46151 },
};

TEST (Catalogue, SpacesHoldTheListInFlattenedOrderWithTheirDecodedResponses)
{
    auto& spaces = shippedSpaces();
    // ASSERT rather than EXPECT, because the loop below indexes by table position and would run
    // past a short catalogue.
    ASSERT_EQ (spaces.getSizeUncategorised(), 39u);
    EXPECT_EQ (spaces.getCategoryNames(), names ({ "Home", "Public Places", "Vehicle", "Outdoor", "Hallways & Stairs",
                                                   "School & Workplaces" }));
    juce::int64 totalFrames = 0;

    for (unsigned int index = 0; index < std::size (spaceTable); ++index)
    {
        const auto& row = spaceTable[index];
        // A failing check then reports both the index and the space's name.
        SCOPED_TRACE (juce::String (index) + " " + row.name);
        EXPECT_EQ (spaces.getName (index), row.name);
        // getNamesUncategorised is indexed by int, while getName takes an unsigned index, hence
        // the cast.
        EXPECT_EQ (spaces.getNamesUncategorised()[(int) index], row.name);
        EXPECT_TRUE (spaces.getNames (row.category).contains (row.name));

        const auto data = spaces.getData (index);
        ASSERT_NE (data, nullptr);
        EXPECT_EQ (data->irL.getNumChannels(), 2);
        EXPECT_EQ (data->irR.getNumChannels(), 2);
        // Each response keeps its own frame count, e.g. Bathroom 2 has 40345 frames in irL and
        // 40349 in irR.
        EXPECT_EQ (data->irL.getNumSamples(), row.irlFrames);
        EXPECT_EQ (data->irR.getNumSamples(), row.irrFrames);
        EXPECT_EQ (data->sampleRate, 48000.0f);
        // The length comes from irL alone: Basement has 43200 frames, and 43200 / 48000 = 0.9
        // seconds.
        EXPECT_EQ (data->lengthSeconds, (float) row.irlFrames / 48000.0f);
        EXPECT_TRUE (data->isTrueStereo);
        // The trim key joins category and name with an underscore, e.g. "Home_Basement", the same
        // keys the trim tests read gains under.
        EXPECT_EQ (data->trims->name, juce::String (row.category) + "_" + row.name);
        // The two-argument overload takes a start sample and a count, so this is the peak over
        // both channels of irL; above zero means the response is not silence.
        EXPECT_GT (data->irL.getMagnitude (0, row.irlFrames), 0.0f);
        EXPECT_GT (data->irR.getMagnitude (1, row.irrFrames), 0.0f);
        totalFrames += data->irL.getNumSamples() + data->irR.getNumSamples();
    }

    // The sum of both responses' frame counts over all 39 rows.
    EXPECT_EQ (totalFrames, 7342877);
}

// Index 18 is Kelvoria, the longest response in the table at 788209 frames.
TEST (Catalogue, CataloguesAliveAtOnceShareTheDecodedResponses)
{
    {
        const Spaces first, second;
        const auto* firstSamples = first.getData (18)->irL.getReadPointer (0);
        // Equal read pointers mean both catalogues reach one block of decoded samples instead of
        // each decoding its own.
        EXPECT_EQ (second.getData (18)->irL.getReadPointer (0), firstSamples);
        EXPECT_EQ (second.getData (18)->irR.getReadPointer (1), first.getData (18)->irR.getReadPointer (1));

        // A space that replaces its own response leaves the other catalogue's untouched.
        auto replaced = first.getData (18);
        replaced->irL = juce::AudioBuffer<float> (2, 1);
        // Only the buffer inside first's data object was replaced, so second still reports the
        // original pointer.
        EXPECT_EQ (second.getData (18)->irL.getReadPointer (0), firstSamples);
    }

    // With the last holder gone the samples are freed; a new catalogue decodes them again, alike.
    const Spaces later;
    // More than one sample rules out the one-sample unit impulse that an unreadable response falls
    // back to.
    EXPECT_GT (later.getData (18)->irL.getNumSamples(), 1);
}

TEST (Catalogue, SpeakersHoldTheListInFlattenedOrder)
{
    const auto& speakers = shippedSpeakers();
    // Ten speakers spread over three categories.
    EXPECT_EQ (speakers.getSizeUncategorised(), 10u);
    EXPECT_EQ (speakers.getCategoryNames(), names ({ "SMALL", "MEDIUM", "LARGE" }));
    EXPECT_EQ (speakers.getNamesUncategorised(),
               names ({ "In-ear earbuds", "Phone ear speaker", "Phone loudspeaker", "Walkie Talkie", "Radio", "TV", "Laptop",
                        "Boombox", "Announcement speaker", "Megaphone" }));

    for (unsigned int index = 0; index < 10; ++index)
    {
        const auto data = speakers.getData (index);
        ASSERT_NE (data, nullptr);
        // Speaker trim sets are keyed by the bare item name, whereas spaces prefix the category.
        EXPECT_EQ (data->trims->name, speakers.getNamesUncategorised()[(int) index]);
        // "sources" is the type part of speaker trim file names, as in trim_sources_In-ear
        // earbuds.xml.
        EXPECT_EQ (data->trims->type, "sources");
    }
}

TEST (Catalogue, EveryItemHasBothIcons)
{
    // Takes the common base class, so one loop checks the icons of both catalogues through the
    // same getters.
    const auto check = [] (const Tolvern::Korvane::CategorisedStateBase& catalogue)
    {
        for (unsigned int index = 0; index < catalogue.getSizeUncategorised(); ++index)
        {
            SCOPED_TRACE (index);
            ASSERT_NE (catalogue.getIconSmall (index), nullptr);
            ASSERT_NE (catalogue.getIconBig (index), nullptr);
            // The small and big icons are separate objects.
            EXPECT_NE (catalogue.getIconSmall (index), catalogue.getIconBig (index));
            // Non-empty bounds show the drawable has content, not merely that an object exists.
            EXPECT_FALSE (catalogue.getIconSmall (index)->getDrawableBounds().isEmpty());
        }
    };

    check (shippedSpeakers());
    check (shippedSpaces());

    // Items sharing an icon key still own their drawables.
    EXPECT_NE (shippedSpaces().getIconSmall (1), shippedSpaces().getIconSmall (2));
}

// Category names are compared exactly: a different case, a trailing blank or the empty string each
// find nothing and give an empty list.
TEST (Catalogue, CategoryLookupIsExact)
{
    const struct
    {
        const char* category;
        juce::StringArray expected;
    } cases[] {
        { "Vehicle", names ({ "Sedan", "Van 1", "Van 2" }) },
        { "vehicle", {} },
        { "", {} },
        { "Vehicle ", {} },
        { "Hallways & Stairs", names ({ "Hallway 1", "Hallway 2", "Hallway 3", "Hallway 4", "Stairway 1", "Stairway 2" }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.category);
        // Names come back in catalogue order, e.g. Sedan, Van 1, Van 2.
        EXPECT_EQ (shippedSpaces().getNames (c.category), c.expected);
    }
}

TEST (Catalogue, AnIndexOutsideNamesNothing)
{
    auto& spaces = shippedSpaces();

    // 39 is one past the last space; the largest unsigned value checks that a huge index also
    // gives the empty result.
    for (const auto index : { 39u, 1000u, std::numeric_limits<unsigned int>::max() })
    {
        SCOPED_TRACE (index);
        // An out-of-range index gives an empty name and null icons and data, rather than clamping
        // to the last item.
        EXPECT_EQ (spaces.getName (index), juce::String());
        EXPECT_EQ (spaces.getIconSmall (index), nullptr);
        EXPECT_EQ (spaces.getIconBig (index), nullptr);
        EXPECT_EQ (spaces.getData (index), nullptr);
    }

    // 10 is one past the last speaker.
    EXPECT_EQ (shippedSpeakers().getData (10), nullptr);
}

TEST (Catalogue, ListsAreReadByPositionNotByTag)
{
    // Categories of one name merge in the place of the first; one without items adds none; tags and
    // stray text play no part; an item without a name or icon is still listed.
    Speakers speakers (R"(<?xml version="1.0" encoding="UTF-8"?>
        <Anything>
          <Category name="Empty"/>
          <Category name="A"><Source name="One" icon="icon_source_tv"/>stray text</Category>
          <Group name="B"><Thing name="Two" icon="no_such_icon"/></Group>
          <Category name="A"><Source name="Three"/><Source icon="icon_source_tv"/></Category>
        </Anything>)");

    // "Empty" has no items and so is not listed; the second "A" merges into the first; "B" is read
    // even though its tag is Group.
    EXPECT_EQ (speakers.getCategoryNames(), names ({ "A", "B" }));
    // The nameless item is listed under "A" as an empty string.
    EXPECT_EQ (speakers.getNames ("A"), names ({ "One", "Three", "" }));
    // The flattened list takes all of A's items first, then B's.
    EXPECT_EQ (speakers.getNamesUncategorised(), names ({ "One", "Three", "", "Two" }));
    EXPECT_EQ (speakers.getSizeUncategorised(), 4u);
    // Index 3 is "Two", whose icon key matches no drawable.
    EXPECT_EQ (speakers.getIconSmall (3), nullptr);
    EXPECT_EQ (speakers.getIconBig (3), nullptr);
    // Index 1 is "Three", which has no icon attribute.
    EXPECT_EQ (speakers.getIconSmall (1), nullptr);
    EXPECT_NE (speakers.getIconSmall (0), nullptr);
    // Index 2 has no name but a known icon, and still gets its drawable.
    EXPECT_NE (speakers.getIconBig (2), nullptr);

    // Every item gets a data object, even with no trim file behind it.
    for (unsigned int index = 0; index < 4; ++index)
        EXPECT_NE (speakers.getData (index), nullptr);
}

TEST (Catalogue, AListThatDoesNotParseGivesAnEmptyCatalogue)
{
    // An empty string, plain text and an unclosed root tag.
    for (const auto* text : { "", "not xml", "<Spaces>" })
    {
        Spaces spaces (text);
        // categories is read directly, to show nothing was kept at all rather than only that the
        // flattened count is zero.
        EXPECT_TRUE (spaces.categories.empty());
        EXPECT_EQ (spaces.getSizeUncategorised(), 0u);
        EXPECT_TRUE (spaces.getNamesUncategorised().isEmpty());
        EXPECT_EQ (spaces.getData (0), nullptr);
    }
}

TEST (Catalogue, AResponseThatCannotBeReadBecomesAUnitImpulse)
{
    // Missing resources, unknown endings and absent attributes: every space still has two channels, a
    // positive rate and a length that matches them.
    Spaces spaces (R"(<Spaces><Category name="Broken">
          <Space name="Missing" IRL="ir_no_such_file_L.flac" IRR="ir_no_such_file_R.wav"/>
          <Space name="Unknown ending" IRL="spaces_list.xml" IRR="ir_home_basement_414_R.flac"/>
          <Space/>
        </Category></Spaces>)");

    // All three entries are still listed despite their broken files.
    ASSERT_EQ (spaces.getSizeUncategorised(), 3u);

    for (unsigned int index = 0; index < 3; ++index)
    {
        SCOPED_TRACE (index);
        const auto data = spaces.getData (index);
        ASSERT_NE (data, nullptr);
        EXPECT_EQ (data->sampleRate, 48000.0f);
        EXPECT_EQ (data->irL.getNumChannels(), 2);
        // irL falls back to a single sample of 1.0 in each channel, at 48000 Hz.
        EXPECT_EQ (data->irL.getNumSamples(), 1);
        EXPECT_EQ (data->irL.getSample (0, 0), 1.0f);
        EXPECT_EQ (data->irL.getSample (1, 0), 1.0f);
        // The length is 1 / 48000 seconds, taken from irL's single frame.
        EXPECT_EQ (data->lengthSeconds, 1.0f / 48000.0f);
        EXPECT_EQ (data->irR.getNumChannels(), 2);
    }

    // Both of index 0's files are missing, so its irR is the unit impulse too.
    EXPECT_EQ (spaces.getData (0)->irR.getNumSamples(), 1);
    // Index 1's IRR names a real resource and decodes to its full 43200 frames, even though its
    // IRL cannot be decoded.
    EXPECT_EQ (spaces.getData (1)->irR.getNumSamples(), 43200);
    // Index 1 keeps isTrueStereo even with an unreadable IRL, while the entry with no attributes
    // has it false.
    EXPECT_TRUE (spaces.getData (1)->isTrueStereo);
    EXPECT_FALSE (spaces.getData (2)->isTrueStereo);
    // With no name attribute, the key is the category followed by a bare underscore.
    EXPECT_EQ (spaces.getData (2)->trims->name, "Broken_");

    // Starts at 2 by 10, so the check below shows the decode resizes it.
    juce::AudioBuffer<float> buffer (2, 10);
    const char garbage[] = "fLaC but not really a stream";
    juce::FlacAudioFormat flac;
    // Bytes that begin like a FLAC stream but are not one still return 48000 and a unit impulse
    // instead of failing.
    EXPECT_EQ (SpaceData::decodeImpulseResponse (garbage, sizeof (garbage), flac, buffer), 48000.0f);
    EXPECT_EQ (buffer.getNumSamples(), 1);
    EXPECT_EQ (buffer.getSample (1, 0), 1.0f);
}

TEST (Catalogue, AOneChannelResponseFillsBothChannels)
{
    juce::MemoryBlock encoded;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (encoded, false), 44100.0, 1, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> mono (1, 100);

        for (int i = 0; i < 100; ++i)
            mono.setSample (0, i, (float) (i % 7) / 8.0f - 0.25f);

        writer->writeFromAudioSampleBuffer (mono, 0, 100);
    }

    juce::AudioBuffer<float> buffer;
    juce::WavAudioFormat wav;
    // The decoder returns the file's own rate, 44100, not the 48000 of the fallback.
    EXPECT_EQ (SpaceData::decodeImpulseResponse (encoded.getData(), encoded.getSize(), wav, buffer), 44100.0f);
    // The single channel is widened to two.
    ASSERT_EQ (buffer.getNumChannels(), 2);
    ASSERT_EQ (buffer.getNumSamples(), 100);

    for (int i = 0; i < 100; ++i)
    {
        EXPECT_NEAR (buffer.getSample (0, i), (float) (i % 7) / 8.0f - 0.25f, 1.0e-6f);
        // Channel 1 is an exact copy of channel 0.
        EXPECT_EQ (buffer.getSample (1, i), buffer.getSample (0, i));
    }
}

} // namespace
