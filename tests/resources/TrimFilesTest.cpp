/*
 * Checks the values in the trim XML files. The 39 space files are compared with the gains in
 * ResourceTables.h, the wall file and two speakers are checked band by band, and every speaker is
 * compared with a summary of pass filters, peak counts and distortion settings. TrimFile loads a
 * file by name, keeps its PARAM id/value pairs, and reads each value through rangeFor. Comparisons
 * therefore see the snapped and clamped value a parameter would hold. activeBands turns the
 * numbered band parameters of a prefix into Band records for active bands only, in band order, and
 * expectBands or the summary lambda compare those lists.
 */
#include "resources/ResourceTables.h"

#include "dsp/EqType.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <set>

namespace ResourceTables
{
namespace
{

namespace EqType = Tolvern::Korvane::EqType;

// The range of a trim parameter, by its ID: a value from a file reads as the parameter would hold it.
juce::NormalisableRange<float> rangeFor (const juce::String& id)
{
    // The suffix tests come first. None of the full IDs below ends with one of these suffixes, so
    // no case hides another.
    if (id.endsWith ("_active"))                return { 0.0f, 1.0f, 1.0f };
    if (id.endsWith ("_type"))                  return { 0.0f, 6.0f, 1.0f };
    // The skew does not change snapping, which uses only the start and the interval and then
    // clamps. For example, 2771.4 becomes 2771, and 25000 becomes 22000.
    if (id.endsWith ("_f"))                     return { 15.0f, 22000.0f, 1.0f, 0.2f };
    // Snapping counts steps from the start: -8.23 becomes -30 + 0.1 * round(21.77 / 0.1), which is
    // -8.2.
    if (id.endsWith ("_g"))                     return { -30.0f, 30.0f, 0.1f };
    if (id.endsWith ("_Q"))                     return { 0.05f, 20.0f, 0.001f, 0.2583965f };
    if (id == "Distortion_gainIn")              return { 0.0f, 60.0f, 0.1f };
    if (id == "Distortion_gainOut")             return { -60.0f, 0.0f, 0.1f };
    if (id == "Distortion_bias")                return { 0.0f, 75.0f, 0.1f };
    if (id == "Distortion_softness")            return { 0.0f, 1.0f, 0.001f };

    // GainL, GainR, Wall_MakeUpGain and Speaker_MakeUpGain all fall through to this range.
    return { -20.0f, 20.0f, 0.1f }; // the space gains and both make-up gains
}

// index is the band number from 0 to 11 within its prefix. The defaults let expected entries leave
// out gain and Q, so {0, highPass12dB, 113} expects a Q of 0.707.
struct Band
{
    int index;
    int type;
    float frequency;
    float gain = 0.0f;
    float q = 0.707f;
};

bool isPassFilter (int type)
{
    // For these four types expectBands ignores the gain, and the summary test counts them apart
    // from peaks.
    return type == EqType::highPass6dB || type == EqType::highPass12dB || type == EqType::lowPass12dB
        || type == EqType::lowPass6dB;
}

/** One trim file's values, read through the parameters' ranges. */
class TrimFile
{
public:
    explicit TrimFile (const juce::String& fileName)
    {
        // A missing or unparsable file leaves the tag and values empty, so the tests fail on their
        // comparisons rather than on a null pointer.
        if (const auto xml = xmlForFile (fileName))
        {
            tag = xml->getTagName();

            for (const auto* param : xml->getChildWithTagNameIterator ("PARAM"))
                values[param->getStringAttribute ("id")] = (float) param->getDoubleAttribute ("value");
        }
    }

    float operator[] (const juce::String& id) const
    {
        const auto found = values.find (id);
        // A missing id gives NaN. NaN fails every EXPECT_NEAR, and because "> 0.5f" is false, a
        // band with no active flag counts as inactive.
        return found == values.end() ? std::numeric_limits<float>::quiet_NaN()
                                     : rangeFor (id).snapToLegalValue (found->second);
    }

    std::vector<Band> activeBands (const juce::String& prefix) const
    {
        std::vector<Band> bands;

        for (int n = 0; n < 12; ++n)
        {
            const auto band = prefix + juce::String (n);

            // After snapping, the active flag is exactly 0 or 1, and the type is a whole number,
            // so the int cast does not truncate anything.
            if ((*this)[band + "_active"] > 0.5f)
                bands.push_back ({ n, (int) (*this)[band + "_type"], (*this)[band + "_f"], (*this)[band + "_g"],
                                   (*this)[band + "_Q"] });
        }

        return bands;
    }

    std::set<juce::String> ids() const
    {
        std::set<juce::String> result;

        // The ids come straight from the file, so stray or misspelt parameters appear in the set
        // comparison.
        for (const auto& entry : values)
            result.insert (entry.first);

        return result;
    }

    juce::String tag;

private:
    std::map<juce::String, float> values;
};

std::set<juce::String> bandIds (const juce::String& prefix)
{
    std::set<juce::String> ids;

    // This gives 12 bands times 5 suffixes, or 60 ids per prefix.
    for (int n = 0; n < 12; ++n)
        for (const auto* suffix : { "_active", "_type", "_f", "_g", "_Q" })
            ids.insert (prefix + juce::String (n) + suffix);

    return ids;
}

void expectBands (const std::vector<Band>& actual, const std::vector<Band>& expected)
{
    // An ASSERT here returns only from this helper; the calling test goes on to its next check.
    ASSERT_EQ (actual.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE ("band " + juce::String (expected[i].index));
        EXPECT_EQ (actual[i].index, expected[i].index);
        EXPECT_EQ (actual[i].type, expected[i].type);
        // An exact comparison works here because frequencies snap to whole numbers.
        EXPECT_EQ (actual[i].frequency, expected[i].frequency);
        EXPECT_NEAR (actual[i].q, expected[i].q, 1.0e-4f);

        // Gain is skipped only for pass filters. Q is still compared, so a pass filter listed
        // without a Q must hold the default 0.707.
        if (! isPassFilter (expected[i].type))
        {
            EXPECT_NEAR (actual[i].gain, expected[i].gain, 1.0e-4f);
        }
    }
}

TEST (TrimFiles, SpaceGains)
{
    for (const auto& space : spaces)
    {
        SCOPED_TRACE (juce::String (space.category) + "/" + space.name);
        const TrimFile trims (juce::String ("trim_space_") + space.category + "_" + space.name + ".xml");

        EXPECT_EQ (trims.tag, "Space");
        // A space file must hold exactly these two ids and nothing else.
        EXPECT_EQ (trims.ids(), (std::set<juce::String> { "GainL", "GainR" }));
        EXPECT_NEAR (trims["GainL"], space.gainL, 1.0e-4f);
        EXPECT_NEAR (trims["GainR"], space.gainR, 1.0e-4f);
    }
}

TEST (TrimFiles, Wall)
{
    const TrimFile wall ("trim_wall_Wall.xml");

    auto ids = bandIds ("Eq_band");
    ids.insert ("Wall_MakeUpGain");
    EXPECT_EQ (wall.tag, "Speaker");
    EXPECT_EQ (wall.ids(), ids);

    // Only bands 0, 1, 2, 3 and 6 are active. The first entry is a peak at 0 gain.
    expectBands (wall.activeBands ("Eq_band"), { { 0, EqType::peak, 1000.0f, 0.0f },
                                                 { 1, EqType::lowPass12dB, 88.0f },
                                                 { 2, EqType::highShelf, 2771.0f, -30.0f },
                                                 { 3, EqType::peak, 500.0f, -8.2f },
                                                 { 6, EqType::highShelf, 234.0f, -27.4f } });
    EXPECT_NEAR (wall["Wall_MakeUpGain"], 9.0f, 1.0e-4f);
}

TEST (TrimFiles, RadioAndWalkieTalkieInFull)
{
    // Bands are listed in band order, and gaps in the indices are inactive bands; in the Walkie
    // Talkie post list, band 3 is missing.
    const struct
    {
        const char* name;
        std::vector<Band> pre, post;
    } speakersInFull[] {
        { "Radio",
          { { 0, EqType::highPass12dB, 113.0f }, { 1, EqType::lowPass12dB, 3321.0f },
            { 2, EqType::peak, 755.0f, -4.7f }, { 3, EqType::peak, 198.0f, 11.4f, 2.284f },
            { 4, EqType::peak, 3807.0f, 16.6f }, { 5, EqType::peak, 5618.0f, -21.4f, 7.88f } },
          { { 0, EqType::highPass12dB, 219.0f }, { 1, EqType::lowPass12dB, 4431.0f }, { 2, EqType::peak, 1000.0f } } },
        { "Walkie Talkie",
          { { 0, EqType::highPass12dB, 1000.0f }, { 1, EqType::lowPass12dB, 1000.0f },
            { 2, EqType::peak, 775.0f, 7.7f, 2.046f }, { 3, EqType::peak, 1889.0f, 8.5f, 1.725f },
            { 4, EqType::peak, 1248.0f, 6.7f, 4.248f }, { 5, EqType::peak, 545.0f, 8.3f, 4.248f } },
          { { 0, EqType::highPass12dB, 1000.0f }, { 1, EqType::lowPass12dB, 1000.0f },
            { 2, EqType::peak, 1341.0f, 5.7f, 3.684f }, { 4, EqType::peak, 1000.0f } } },
    };

    for (const auto& speaker : speakersInFull)
    {
        SCOPED_TRACE (speaker.name);
        const TrimFile trims (juce::String ("trim_sources_") + speaker.name + ".xml");
        expectBands (trims.activeBands ("PreEq_band"), speaker.pre);
        expectBands (trims.activeBands ("PostEq_band"), speaker.post);
    }
}

TEST (TrimFiles, EverySpeakerAgainstTheSummary)
{
    struct Pass
    {
        int type;
        float frequency;
        float q = 0.0f; // 0: not pinned
    };

    constexpr auto hp12 = EqType::highPass12dB, lp12 = EqType::lowPass12dB, lp6 = EqType::lowPass6dB;

    const struct
    {
        const char* name;
        std::vector<Pass> prePass;
        int prePeaks;
        std::vector<Pass> postPass;
        int postPeaks;
        float gainIn, bias, softness, gainOut, makeUp;
    } summary[] {
        { "In-ear earbuds", { { hp12, 3592 } }, 1, { { hp12, 15479 } }, 0, 25.5f, 0.0f, 0.0f, -18.1f, 8.0f },
        { "Phone ear speaker", { { hp12, 735 }, { lp12, 2296 } }, 1,
          { { hp12, 1614, 2.046f }, { lp12, 1190, 0.669f } }, 2, 11.5f, 0.0f, 0.0f, -11.0f, 0.0f },
        { "Phone loudspeaker", { { hp12, 249 }, { lp12, 4110 } }, 3, { { hp12, 473 }, { lp6, 5821 } }, 0,
          6.6f, 0.0f, 0.630f, 0.0f, -1.0f },
        { "Walkie Talkie", { { hp12, 1000 }, { lp12, 1000 } }, 4, { { hp12, 1000 }, { lp12, 1000 } }, 2,
          44.4f, 75.0f, 0.685f, -25.0f, 6.0f },
        { "Radio", { { hp12, 113 }, { lp12, 3321 } }, 4, { { hp12, 219 }, { lp12, 4431 } }, 1,
          0.0f, 1.0f, 0.014f, 0.0f, -3.0f },
        { "TV", { { hp12, 167 }, { lp12, 2296 } }, 5, {}, 2, 4.1f, 16.4f, 0.137f, -3.0f, 0.0f },
        { "Laptop", { { hp12, 385 }, { lp6, 13963 } }, 5, { { hp12, 274 }, { lp12, 13963 } }, 1,
          0.0f, 0.0f, 0.0f, 0.0f, 3.0f },
        { "Boombox", { { hp12, 65 }, { lp12, 2945 } }, 5, { { hp12, 113 }, { lp12, 7289 } }, 0,
          0.0f, 0.0f, 0.0f, -3.0f, 2.0f },
        { "Announcement speaker", { { hp12, 249 }, { lp6, 5228 } }, 6, {}, 2, 0.0f, 0.0f, 0.370f, 0.0f, 2.0f },
        { "Megaphone", { { hp12, 331 }, { lp6, 7540 } }, 7, { { hp12, 198 }, { lp12, 5718 } }, 3,
          17.0f, 53.4f, 0.411f, -16.0f, 1.0f },
    };

    auto speakerIds = bandIds ("PreEq_band");
    speakerIds.merge (bandIds ("PostEq_band"));
    speakerIds.insert ({ "Distortion_active", "Distortion_gainIn", "Distortion_gainOut", "Distortion_bias",
                         "Distortion_softness", "Speaker_MakeUpGain" });
    // The total is 60 + 60 + 6 = 126. It guards against a change in bandIds altering the expected
    // set.
    ASSERT_EQ (speakerIds.size(), 126u);
    // The summary needs one row per speaker. Each name must also open an existing trim file, or
    // the tag check fails.
    ASSERT_EQ (std::size (summary), speakers.size());

    const auto expectEq = [] (const std::vector<Band>& bands, const std::vector<Pass>& passes, int peaks)
    {
        std::vector<Band> passBands;
        int peakCount = 0;

        // Pass bands keep their band order, so passes[i] is matched with the i-th pass band. Any
        // band that is neither a pass filter nor a peak fails the speaker as a shelf.
        for (const auto& band : bands)
        {
            if (isPassFilter (band.type))
                passBands.push_back (band);
            else if (band.type == EqType::peak)
                ++peakCount;
            else
                ADD_FAILURE() << "band " << band.index << " is a shelf";
        }

        EXPECT_EQ (peakCount, peaks);
        // This ASSERT returns only from the lambda, so the distortion checks still run.
        ASSERT_EQ (passBands.size(), passes.size());

        for (size_t i = 0; i < passes.size(); ++i)
        {
            EXPECT_EQ (passBands[i].type, passes[i].type);
            EXPECT_EQ (passBands[i].frequency, passes[i].frequency);

            if (passes[i].q > 0.0f)
            {
                EXPECT_NEAR (passBands[i].q, passes[i].q, 1.0e-4f);
            }
        }
    };

    for (const auto& speaker : summary)
    {
        SCOPED_TRACE (speaker.name);
        const TrimFile trims (juce::String ("trim_sources_") + speaker.name + ".xml");

        EXPECT_EQ (trims.tag, "Speaker");
        EXPECT_EQ (trims.ids(), speakerIds);

        const auto pre = trims.activeBands ("PreEq_band");
        // ASSERT_FALSE stops the test before pre.front() is read on an empty list.
        ASSERT_FALSE (pre.empty());
        EXPECT_EQ (pre.front().index, 0);
        EXPECT_EQ (pre.front().type, hp12);

        // When two pre pass filters are listed, the second must sit in band 1, directly after the
        // high-pass in band 0.
        if (speaker.prePass.size() > 1)
        {
            EXPECT_EQ (pre[1].index, 1);
        }

        expectEq (pre, speaker.prePass, speaker.prePeaks);
        expectEq (trims.activeBands ("PostEq_band"), speaker.postPass, speaker.postPeaks);

        // An exact comparison works because the active flag snaps to 0 or 1.
        EXPECT_EQ (trims["Distortion_active"], 1.0f);
        EXPECT_NEAR (trims["Distortion_gainIn"], speaker.gainIn, 1.0e-4f);
        EXPECT_NEAR (trims["Distortion_bias"], speaker.bias, 1.0e-4f);
        // The tolerance is tighter here because softness steps in units of 0.001.
        EXPECT_NEAR (trims["Distortion_softness"], speaker.softness, 1.0e-5f);
        EXPECT_NEAR (trims["Distortion_gainOut"], speaker.gainOut, 1.0e-4f);
        EXPECT_NEAR (trims["Speaker_MakeUpGain"], speaker.makeUp, 1.0e-4f);
    }
}

} // namespace
} // namespace ResourceTables
