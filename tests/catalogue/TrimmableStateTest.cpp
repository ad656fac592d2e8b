/*
 * Checks TrimmableState, which builds a parameter tree from a layout function, keeps the parameter
 * IDs in creation order, and fills values from XML trim text or from an embedded trim file found
 * by type and name. The tests cover the source, wall and space layouts and the ranges, defaults
 * and labels of their parameters. They also check how trim file names are formed and looked up,
 * the values shipped for every space, the wall and every speaker, and the handling of
 * out-of-range, off-step, unknown and unparseable input. The tests sit in the product namespace,
 * so the p_ ID pieces and EqType need no qualification.
 */
#include "catalogue/Spaces.h"
#include "catalogue/Speakers.h"
#include "catalogue/TrimmableState.h"
#include "dsp/EqType.h"

#include <gtest/gtest.h>

namespace Tolvern::Korvane
{
namespace
{

// Reads a parameter's current plain value; a missing ID records a failure and returns NaN, so any
// comparison with the result fails too instead of dereferencing null.
float raw (const TrimmableState& trims, const juce::String& id)
{
    auto* value = trims.apvts->getRawParameterValue (id);

    if (value == nullptr)
    {
        ADD_FAILURE() << "no trim " << id;
        return std::numeric_limits<float>::quiet_NaN();
    }

    return value->load();
}

// Builds a band ID, e.g. ("PreEq_band", 11, "_Q") gives "PreEq_band11_Q".
juce::String band (const juce::String& prefix, int n, const juce::String& suffix)
{
    return prefix + juce::String (n) + suffix;
}

TEST (TrimSets, LayoutsCreateTheirParametersInOrder)
{
    // These names match no embedded trim file, so every parameter stays at its default.
    TrimmableState source (createSourceParams, "No Such Speaker", "sources");
    TrimmableState wall (createWallParams, "No Such Wall", "wall");
    TrimmableState space (createSpaceParams, "No_Such Space", "space");

    // 126 = 12 pre-EQ bands of 5 parameters (0 to 59), 5 distortion parameters (60 to 64), 12
    // post-EQ bands (65 to 124) and the make-up gain at 125.
    ASSERT_EQ (source.paramIds.size(), 126u);
    EXPECT_EQ (source.paramIds[0], "PreEq_band0_active");
    // Each band's five parameters begin with active and end with Q.
    EXPECT_EQ (source.paramIds[4], "PreEq_band0_Q");
    EXPECT_EQ (source.paramIds[59], "PreEq_band11_Q");
    EXPECT_EQ (source.paramIds[60], "Distortion_active");
    EXPECT_EQ (source.paramIds[61], "Distortion_gainIn");
    EXPECT_EQ (source.paramIds[62], "Distortion_gainOut");
    EXPECT_EQ (source.paramIds[63], "Distortion_bias");
    EXPECT_EQ (source.paramIds[64], "Distortion_softness");
    EXPECT_EQ (source.paramIds[65], "PostEq_band0_active");
    EXPECT_EQ (source.paramIds[125], "Speaker_MakeUpGain");
    EXPECT_EQ (source.apvts->state.getType().toString(), "Speaker");

    // 61 = 12 bands of 5 parameters (0 to 59) plus the make-up gain at 60.
    ASSERT_EQ (wall.paramIds.size(), 61u);
    EXPECT_EQ (wall.paramIds[58], "Eq_band11_g");
    EXPECT_EQ (wall.paramIds[60], "Wall_MakeUpGain");
    // The wall's tree uses the same "Speaker" type as the sources.
    EXPECT_EQ (wall.apvts->state.getType().toString(), "Speaker");

    // The space layout holds just the two gains.
    EXPECT_EQ (space.paramIds, (std::vector<juce::String> { "GainL", "GainR" }));
    EXPECT_EQ (space.apvts->state.getType().toString(), "Space");

    // Every listed ID is a parameter of the stub processor, in the same order.
    const auto& parameters = source.dummyProcessor->getParameters();
    // The stub processor owns exactly as many parameters as were listed.
    ASSERT_EQ (parameters.size(), 126);

    for (int i = 0; i < parameters.size(); ++i)
        EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (parameters[i])->paramID, source.paramIds[(size_t) i]);

    // The band number is plain decimal: band 1 and band 10 are different parameters.
    EXPECT_NE (source.apvts->getParameter ("PreEq_band1_f"), source.apvts->getParameter ("PreEq_band10_f"));
}

TEST (TrimSets, ParametersHaveTheirRangesDefaultsAndLabels)
{
    TrimmableState source (createSourceParams, "No Such Speaker", "sources");
    TrimmableState space (createSpaceParams, "No_Such Space", "space");

    const struct
    {
        const TrimmableState& trims;
        const char* id;
        // The expected range fields, followed by the plain default value.
        float start, end, interval, skew, defaultValue;
        const char* name;
        const char* label;
    } cases[] {
        { source, "PostEq_band7_f", 15.0f, 22000.0f, 1.0f, 0.2f, 1000.0f, "", "Hz" },
        { source, "PreEq_band0_g", -30.0f, 30.0f, 0.1f, 1.0f, 0.0f, "", "dB" },
        { source, "PreEq_band11_Q", 0.05f, 20.0f, 0.001f, 0.2583965f, 0.707f, "", "" },
        { source, "PreEq_band3_type", 0.0f, 6.0f, 1.0f, 1.0f, 3.0f, "", "" },
        { source, "PostEq_band2_active", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", "" },
        { source, "Distortion_active", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", "" },
        { source, "Distortion_gainIn", 0.0f, 60.0f, 0.1f, 1.0f, 0.0f, "", "" },
        { source, "Distortion_gainOut", -60.0f, 0.0f, 0.1f, 1.0f, 0.0f, "", "" },
        { source, "Distortion_bias", 0.0f, 75.0f, 0.1f, 1.0f, 0.0f, "", "" },
        { source, "Distortion_softness", 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, "", "" },
        { source, "Speaker_MakeUpGain", -20.0f, 20.0f, 0.1f, 1.0f, 0.0f, "", "" },
        { space, "GainL", -20.0f, 20.0f, 0.1f, 1.0f, 0.0f, "Gain Left", "dB" },
        { space, "GainR", -20.0f, 20.0f, 0.1f, 1.0f, 0.0f, "Gain Right", "dB" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* parameter = c.trims.apvts->getParameter (c.id);
        ASSERT_NE (parameter, nullptr);
        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, c.start);
        EXPECT_FLOAT_EQ (range.end, c.end);
        EXPECT_FLOAT_EQ (range.interval, c.interval);
        EXPECT_FLOAT_EQ (range.skew, c.skew);
        // The default is stored normalised, so it is converted back to plain units before
        // comparing.
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), c.defaultValue);
        // A maximum length of 100 returns the whole name; only the space gains have one.
        EXPECT_EQ (parameter->getName (100), c.name);
        EXPECT_EQ (parameter->getLabel(), c.label);
        EXPECT_EQ (parameter->getVersionHint(), 0);
    }

    auto* type = dynamic_cast<juce::AudioParameterChoice*> (source.apvts->getParameter ("PostEq_band5_type"));
    ASSERT_NE (type, nullptr);
    EXPECT_EQ (type->choices, EqType::Names);
    // The active switches are boolean parameters.
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (source.apvts->getParameter ("PreEq_band5_active")), nullptr);

    // About 1.414 sits at mid travel of the Q range.
    EXPECT_NEAR (source.apvts->getParameter ("PreEq_band0_Q")->convertFrom0to1 (0.5f), 1.414f, 0.01f);
}

// The file name is "trim_" + type + "_" + name + ".xml"; blanks, '&' and '-' are kept, while '/',
// ':' and '?' are dropped, so "A/B: C?" becomes "AB C".
TEST (TrimSets, FileNamesKeepBlanksAndAmpersands)
{
    const struct
    {
        const char* type;
        const char* name;
        const char* fileName;
    } cases[] {
        { "wall", "Wall", "trim_wall_Wall.xml" },
        { "space", "School & Workplaces_Group Room Small", "trim_space_School & Workplaces_Group Room Small.xml" },
        { "sources", "In-ear earbuds", "trim_sources_In-ear earbuds.xml" },
        { "sources", "A/B: C?", "trim_sources_AB C.xml" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (TrimmableState::getTrimFileName (c.type, c.name), c.fileName);

    // Lookup by exact file name returns the file's text; a different case or a missing dot gives
    // an empty string.
    EXPECT_TRUE (TrimmableState::findEmbeddedFile ("trim_wall_Wall.xml").startsWith ("<?xml"));
    EXPECT_EQ (TrimmableState::findEmbeddedFile ("trim_wall_wall.xml"), juce::String());
    EXPECT_EQ (TrimmableState::findEmbeddedFile ("trim_wall_Wall_xml"), juce::String());
}

// Expected gains by trim key, in the catalogue's flattened order, so a row's position is its space
// index.
TEST (TrimSets, SpacesReadTheirGains)
{
    const struct
    {
        const char* key;
        float gainL, gainR;
    } gains[] {
        { "Home_Basement", 5, 5 }, { "Home_Bathroom 1", 6, 6 }, { "Home_Bathroom 2", -6, -6 }, { "Home_Bathroom 3", -4, -4 },
        { "Home_Bedroom 1", 11, 8 }, { "Home_Bedroom 2", -2, -2 }, { "Home_Kitchen", 4, 6 }, { "Home_Living Room 1", 7, 7 },
        { "Home_Living Room 2", 4, 4 }, { "Home_Living Room 3", 1, 1 }, { "Home_Wardrobe", -4, -3 },
        { "Public Places_Airport", -3, -3 }, { "Public Places_Cathedral", 0, 0 }, { "Public Places_Cave", -3, -3 },
        { "Public Places_Garage 1", -3, -3 }, { "Public Places_Garage 2", 1, -2 }, { "Public Places_Garage 3", 3, 1 },
        { "Public Places_Public Bathroom", -5, -5 }, { "Public Places_Kelvoria", 2, 2 }, { "Vehicle_Sedan", 10, 10 },
        { "Vehicle_Van 1", -2, 0 }, { "Vehicle_Van 2", -2, 1 }, { "Outdoor_Near", 12, 12 }, { "Outdoor_Medium", 9, 9 },
        { "Outdoor_Far", 9, 9 }, { "Outdoor_Between Buildings", 7, 7 }, { "Hallways & Stairs_Hallway 1", -2, -2 },
        { "Hallways & Stairs_Hallway 2", 0, 0 }, { "Hallways & Stairs_Hallway 3", 0, 1 }, { "Hallways & Stairs_Hallway 4", -2, -2 },
        { "Hallways & Stairs_Stairway 1", -1, -1 }, { "Hallways & Stairs_Stairway 2", -5, -5 },
        { "School & Workplaces_Classroom 1", -1, -1 }, { "School & Workplaces_Classroom 2", 0, 0 },
        { "School & Workplaces_Group Room", 1, 2 }, { "School & Workplaces_Group Room Small", 1, 1 },
        { "School & Workplaces_Gym", 1, 1 }, { "School & Workplaces_Office 1", 10, 10 }, { "School & Workplaces_Office 2", 3, 3 },
    };

    Spaces spaces;
    // One row per space, 39 in all.
    ASSERT_EQ (spaces.getSizeUncategorised(), (juce::uint32) std::size (gains));

    for (unsigned int index = 0; index < std::size (gains); ++index)
    {
        // The space's trim set is reached through its data object and is keyed "category_name".
        const auto& trims = *spaces.getData (index)->trims;
        SCOPED_TRACE (trims.name);
        EXPECT_EQ (trims.name, gains[index].key);
        EXPECT_EQ (trims.type, "space");
        EXPECT_NEAR (raw (trims, "GainL"), gains[index].gainL, 1.0e-5f);
        EXPECT_NEAR (raw (trims, "GainR"), gains[index].gainR, 1.0e-5f);
    }
}

TEST (TrimSets, TheWallReadsItsBands)
{
    // Loaded from the embedded file for type "wall" and name "Wall".
    const TrimmableState wall (createWallParams, "Wall", "wall");

    // Only these bands are active in the wall's file; the rest keep their defaults.
    const struct
    {
        int band;
        float type, frequency, gain;
    } active[] {
        { 0, EqType::peak, 1000.0f, 0.0f },
        { 1, EqType::lowPass12dB, 88.0f, 0.0f },
        { 2, EqType::highShelf, 2771.0f, -30.0f },
        { 3, EqType::peak, 500.0f, -8.2f },
        { 6, EqType::highShelf, 234.0f, -27.4f },
    };

    for (int n = 0; n < 12; ++n)
    {
        SCOPED_TRACE (n);
        // row is end() for an inactive band and is dereferenced only when isActive holds.
        const auto* row = std::find_if (std::begin (active), std::end (active), [n] (const auto& a) { return a.band == n; });
        const auto isActive = row != std::end (active);
        EXPECT_EQ (raw (wall, band (p_Eq_band, n, p_active)), isActive ? 1.0f : 0.0f);
        // Inactive bands show the defaults: peak type, 1000 Hz and 0 dB.
        EXPECT_EQ (raw (wall, band (p_Eq_band, n, p_type)), isActive ? row->type : (float) EqType::peak);
        EXPECT_NEAR (raw (wall, band (p_Eq_band, n, p_f)), isActive ? row->frequency : 1000.0f, 1.0e-3f);
        EXPECT_NEAR (raw (wall, band (p_Eq_band, n, p_G)), isActive ? row->gain : 0.0f, 1.0e-5f);
        // Q is 0.707 on every band, active or not.
        EXPECT_NEAR (raw (wall, band (p_Eq_band, n, p_Q)), 0.707f, 1.0e-6f);
    }

    // The wall's make-up gain is 9 dB.
    EXPECT_NEAR (raw (wall, p_Wall_MakeUpGain), 9.0f, 1.0e-5f);
}

TEST (TrimSets, SpeakersReadTheirTrims)
{
    const struct
    {
        const char* name;
        float highPass;
        float lowPassType, lowPass;
        float gainIn, bias, softness, gainOut, makeUp;
    } speakersTable[] {
        { "In-ear earbuds", 3592, EqType::peak, 5640, 25.5f, 0, 0, -18.1f, 8 },
        { "Phone ear speaker", 735, EqType::lowPass12dB, 2296, 11.5f, 0, 0, -11, 0 },
        { "Phone loudspeaker", 249, EqType::lowPass12dB, 4110, 6.6f, 0, 0.63f, 0, -1 },
        { "Walkie Talkie", 1000, EqType::lowPass12dB, 1000, 44.4f, 75, 0.685f, -25, 6 },
        { "Radio", 113, EqType::lowPass12dB, 3321, 0, 1, 0.014f, 0, -3 },
        { "TV", 167, EqType::lowPass12dB, 2296, 4.1f, 16.4f, 0.137f, -3, 0 },
        { "Laptop", 385, EqType::lowPass6dB, 13963, 0, 0, 0, 0, 3 },
        { "Boombox", 65, EqType::lowPass12dB, 2945, 0, 0, 0, -3, 2 },
        { "Announcement speaker", 249, EqType::lowPass6dB, 5228, 0, 0, 0.37f, 0, 2 },
        { "Megaphone", 331, EqType::lowPass6dB, 7540, 17, 53.4f, 0.411f, -16, 1 },
    };

    Speakers speakers;

    // Table position equals speaker index.
    for (unsigned int index = 0; index < std::size (speakersTable); ++index)
    {
        const auto& row = speakersTable[index];
        SCOPED_TRACE (row.name);
        const auto& trims = *speakers.getData (index)->trims;
        // ASSERT, so a misordered table stops at the first wrong name instead of reporting every
        // value of the wrong speaker.
        ASSERT_EQ (trims.name, row.name);
        // Band 0 of every speaker is an active 12 dB high-pass.
        EXPECT_EQ (raw (trims, band (p_PreEq_band, 0, p_active)), 1.0f);
        EXPECT_EQ (raw (trims, band (p_PreEq_band, 0, p_type)), (float) EqType::highPass12dB);
        // Frequencies step by 1 Hz, so half a step allows for rounding.
        EXPECT_NEAR (raw (trims, band (p_PreEq_band, 0, p_f)), row.highPass, 0.5f);
        // Band 1's type varies: the earbuds use a peak there, the others a low-pass.
        EXPECT_EQ (raw (trims, band (p_PreEq_band, 1, p_type)), row.lowPassType);
        EXPECT_NEAR (raw (trims, band (p_PreEq_band, 1, p_f)), row.lowPass, 0.5f);
        // Distortion is active on every speaker, even where all its values are zero.
        EXPECT_EQ (raw (trims, p_Distortion + p_active), 1.0f);
        EXPECT_NEAR (raw (trims, p_Distortion + p_gainIn), row.gainIn, 1.0e-4f);
        EXPECT_NEAR (raw (trims, p_Distortion + p_bias), row.bias, 1.0e-4f);
        EXPECT_NEAR (raw (trims, p_Distortion + p_softness), row.softness, 1.0e-4f);
        EXPECT_NEAR (raw (trims, p_Distortion + p_gainOut), row.gainOut, 1.0e-4f);
        EXPECT_NEAR (raw (trims, p_Speaker_MakeUpGain), row.makeUp, 1.0e-4f);
    }

    // One pre-EQ in full: the radio's active bands, and every other band off.
    const auto& radio = *speakers.getData (4)->trims;
    // Bands 3 and 5 carry Q values other than the 0.707 default.
    const struct
    {
        int band;
        float type, frequency, gain, q;
    } radioBands[] {
        { 0, EqType::highPass12dB, 113, 0, 0.707f },
        { 1, EqType::lowPass12dB, 3321, 0, 0.707f },
        { 2, EqType::peak, 755, -4.7f, 0.707f },
        { 3, EqType::peak, 198, 11.4f, 2.284f },
        { 4, EqType::peak, 3807, 16.6f, 0.707f },
        { 5, EqType::peak, 5618, -21.4f, 7.88f },
    };

    for (const auto& b : radioBands)
    {
        SCOPED_TRACE (b.band);
        EXPECT_EQ (raw (radio, band (p_PreEq_band, b.band, p_active)), 1.0f);
        EXPECT_EQ (raw (radio, band (p_PreEq_band, b.band, p_type)), b.type);
        EXPECT_NEAR (raw (radio, band (p_PreEq_band, b.band, p_f)), b.frequency, 0.5f);
        EXPECT_NEAR (raw (radio, band (p_PreEq_band, b.band, p_G)), b.gain, 1.0e-4f);
        EXPECT_NEAR (raw (radio, band (p_PreEq_band, b.band, p_Q)), b.q, 1.0e-4f);
    }

    // Bands 6 to 11 are off; streaming n names the band on failure.
    for (int n = 6; n < 12; ++n)
        EXPECT_EQ (raw (radio, band (p_PreEq_band, n, p_active)), 0.0f) << n;
}

TEST (TrimSets, AnItemWithoutAFileKeepsTheDefaults)
{
    const TrimmableState source (createSourceParams, "No Such Speaker", "sources");

    // With no file, no band of either EQ is active.
    for (int n = 0; n < 12; ++n)
    {
        EXPECT_EQ (raw (source, band (p_PreEq_band, n, p_active)), 0.0f);
        EXPECT_EQ (raw (source, band (p_PostEq_band, n, p_active)), 0.0f);
    }

    EXPECT_EQ (raw (source, p_Distortion + p_active), 0.0f);
    EXPECT_EQ (raw (source, p_Speaker_MakeUpGain), 0.0f);
    // Q keeps its 0.707 default.
    EXPECT_NEAR (raw (source, "PreEq_band4_Q"), 0.707f, 1.0e-6f);
}

TEST (TrimSets, FileValuesAreLimitedAndSnappedAndStrangersIgnored)
{
    // Out of range, between steps, unknown IDs, a parameter without a PARAM, and a root of another tag.
    const TrimmableState space (createSpaceParams, "Test", "space",
                                R"(<Anything><PARAM id="GainL" value="25"/><PARAM id="Nope" value="3"/></Anything>)");
    // 25 dB is clamped to the range end, 20.
    EXPECT_EQ (raw (space, "GainL"), 20.0f);
    // GainR has no PARAM and keeps its default of 0; the "Nope" PARAM matches no parameter and is
    // dropped.
    EXPECT_EQ (raw (space, "GainR"), 0.0f);

    const TrimmableState wall (createWallParams, "Test", "wall",
                               R"(<Speaker><PARAM id="Eq_band0_g" value="4.470348358154297e-7"/>
                                           <PARAM id="Eq_band1_f" value="1000.4"/>
                                           <PARAM id="Eq_band2_type" value="9"/>
                                           <PARAM id="Wall_MakeUpGain" value="-25"/></Speaker>)");
    // 4.47e-7 dB snaps to the nearest 0.1 dB step, which is 0.
    EXPECT_EQ (raw (wall, "Eq_band0_g"), 0.0f);
    // 1000.4 Hz snaps to the 1 Hz step, giving 1000.
    EXPECT_EQ (raw (wall, "Eq_band1_f"), 1000.0f);
    // Type 9 lies beyond the 0 to 6 choice range and is clamped to 6.
    EXPECT_EQ (raw (wall, "Eq_band2_type"), 6.0f);
    // -25 dB clamps to the range start, -20.
    EXPECT_EQ (raw (wall, p_Wall_MakeUpGain), -20.0f);

    // Plain text, an unterminated element and empty text each leave the defaults in place.
    for (const auto* text : { "not xml at all", "<Space><PARAM id=\"GainL\" value=\"3\"", "" })
    {
        const TrimmableState broken (createSpaceParams, "Test", "space", text);
        EXPECT_EQ (raw (broken, "GainL"), 0.0f) << text;
    }

    // With no layout function there is no tree to fill, so the trim text is not applied.
    const TrimmableState empty (nullptr, "Test", "space", "<Space><PARAM id=\"GainL\" value=\"3\"/></Space>");
    // apvts stays null and no IDs are recorded.
    EXPECT_EQ (empty.apvts, nullptr);
    EXPECT_TRUE (empty.paramIds.empty());
}

} // namespace
} // namespace Tolvern::Korvane
