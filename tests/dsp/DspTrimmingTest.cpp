/*
 * Tests DspTrimming, the part that designs EQ bands and distortion settings from speaker and wall
 * amounts and stretches a space's impulse responses to a rate, alignment and reverb length.
 * Trimming owns a whole PluginProcessor per test and works on its dspTrimming. It sets parameters
 * through AudioRoad::set and reads internal state through DspTrimmingProbe and AudioRoadProbe.
 * Stretching puts test responses in place of space 12's under the stretch lock and runs stretchIR
 * on the test's own thread. It takes the finished pair with takeStretchedPair and always returns
 * it with giveBackStretchedPair.
 */
#include "core/AudioRoad.h"

#include "dsp/DspTrimming.h"
#include "dsp/DspTrimmingProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace
{

using TrimmingProbe = Tolvern::Korvane::DspTrimmingProbe;

namespace Param = Tolvern::Korvane::Param;
namespace EqType = Tolvern::Korvane::EqType;
using Tolvern::Korvane::DspTrimming;
using Tolvern::Korvane::PluginProcessor;
using Coefficients = DspTrimming::Coefficients;

// The sizes are compared first, then each coefficient against a relative bound of 2e-6 × max (1,
// |expected|). An expected −1.9 allows 3.8e-6, and 0.3 allows 2e-6.
testing::AssertionResult haveNearlyEqualValues (const Coefficients& actual, const Coefficients& expected)
{
    if (actual.coefficients.size() != expected.coefficients.size())
        return testing::AssertionFailure() << actual.coefficients.size() << " coefficients instead of "
                                           << expected.coefficients.size();

    for (int i = 0; i < actual.coefficients.size(); ++i)
    {
        const auto a = actual.coefficients[i], e = expected.coefficients[i];

        if (std::abs (a - e) > 2.0e-6 * std::max (1.0, std::abs (e)))
            return testing::AssertionFailure() << "coefficient " << i << " is " << a << " instead of " << e;
    }

    return testing::AssertionSuccess();
}

// Exactly these five values, which pass the input unchanged. A coefficient set of any other length
// never counts as identity.
bool isIdentity (const Coefficients& c)
{
    return c.coefficients == juce::Array<double> { 1.0, 0.0, 0.0, 0.0, 0.0 };
}

class Trimming : public testing::Test
{
protected:
    PluginProcessor processor;
    // Declared after processor so that processor is constructed before this reference binds to its
    // member.
    DspTrimming& trimming = processor.dspTrimming;
};

TEST_F (Trimming, BandsScaleTheirCornersGainsAndQWithTheAmount)
{
    using C = Coefficients;
    const auto gain = [] (float db) { return (double) juce::Decibels::decibelsToGain (db); };

    const struct
    {
        const char* name;
        float rate;
        EqType::Index type;
        float frequency, gainDb, q, amount;
        C::Ptr expected;
    } rows[] {
        { "high pass 12 at full amount", 48000.0f, EqType::highPass12dB, 249.0f, 0.0f, 1.2f, 1.0f, C::makeHighPass (48000.0, 249.0, 1.2) },
        { "high pass 12 at half", 48000.0f, EqType::highPass12dB, 249.0f, 0.0f, 1.2f, 0.5f, C::makeHighPass (48000.0, 73.5, 0.83025) },
        { "high pass 6 at half", 48000.0f, EqType::highPass6dB, 249.0f, 0.0f, 1.2f, 0.5f, C::makeFirstOrderHighPass (48000.0, 73.5) },
        { "low pass 12 at half", 48000.0f, EqType::lowPass12dB, 4110.0f, 0.0f, 0.9f, 0.5f, C::makeLowPass (48000.0, 9349.858, 0.75525) },
        { "low pass 6 at half", 48000.0f, EqType::lowPass6dB, 4110.0f, 0.0f, 0.9f, 0.5f, C::makeFirstOrderLowPass (48000.0, 9349.858) },
        { "peak at half", 48000.0f, EqType::peak, 1000.0f, -8.3f, 2.0f, 0.5f, C::makePeakFilter (48000.0, 1000.0, 2.0, gain (-4.15f)) },
        { "low shelf at full", 48000.0f, EqType::lowShelf, 200.0f, 6.0f, 0.7f, 1.0f, C::makeLowShelf (48000.0, 200.0, 0.7, gain (6.0f)) },
        { "high shelf at half", 48000.0f, EqType::highShelf, 8000.0f, -3.0f, 0.7f, 0.5f, C::makeHighShelf (48000.0, 8000.0, 0.7, gain (-1.5f)) },
        { "corner above the limit", 44100.0f, EqType::peak, 22000.0f, 3.0f, 1.0f, 1.0f, C::makePeakFilter (44100.0, 20947.5, 1.0, gain (3.0f)) },
        { "corner below 15 Hz", 48000.0f, EqType::highPass12dB, 10.0f, 0.0f, 0.707f, 1.0f, C::makeHighPass (48000.0, 15.0, 0.707) },
        { "scaled corner below 15 Hz", 48000.0f, EqType::highPass6dB, 10.0f, 0.0f, 0.707f, 0.5f, C::makeFirstOrderHighPass (48000.0, 15.0) },
        { "low pass beyond the limit", 44100.0f, EqType::lowPass12dB, 21000.0f, 0.0f, 0.707f, 0.25f, C::makeLowPass (44100.0, 20947.5, 0.707) },
    };

    for (const auto& row : rows)
    {
        // The design uses the probe's sampleRate, so each row sets it before building a fresh
        // band.
        TrimmingProbe::sampleRate (trimming) = row.rate;
        DspTrimming::FilterData band;
        TrimmingProbe::updateFilter (trimming, band, true, row.type, row.frequency, row.gainDb, row.q, false, row.amount);

        EXPECT_TRUE (band.active) << row.name;
        EXPECT_TRUE (haveNearlyEqualValues (*band.coefficients, *row.expected)) << row.name;
    }
}

TEST_F (Trimming, BandsAtNoAmountAreIdentitiesWaitingForAReset)
{
    // Zero, a negative amount and NaN all count as no amount. The band turns off, asks for a reset
    // and holds identity coefficients even though it was active with a real peak.
    for (const auto amount : { 0.0f, -0.5f, std::numeric_limits<float>::quiet_NaN() })
    {
        DspTrimming::FilterData band { true, false, Coefficients::makePeakFilter (48000.0, 1000.0, 1.0, 2.0) };
        TrimmingProbe::updateFilter (trimming, band, true, EqType::peak, 1000.0f, 6.0f, 1.0f, false, amount);

        EXPECT_FALSE (band.active) << amount;
        EXPECT_TRUE (band.reset) << amount;
        EXPECT_TRUE (isIdentity (*band.coefficients)) << amount;
    }
}

TEST_F (Trimming, OnlyABandThatSwitchesOnStartsFromAClearedMemory)
{
    DspTrimming::FilterData band { false, false, Coefficients::makePeakFilter (48000.0, 1000.0, 1.0, 2.0) };

    // A band going from off to on asks for a reset of its filter memory.
    TrimmingProbe::updateFilter (trimming, band, true, EqType::peak, 1000.0f, 6.0f, 1.0f, false, 1.0f);
    EXPECT_TRUE (band.reset);

    band.reset = false;
    // Retuning a band that is already active leaves reset false, so its memory carries over.
    TrimmingProbe::updateFilter (trimming, band, true, EqType::peak, 2000.0f, 6.0f, 1.0f, false, 1.0f);
    EXPECT_FALSE (band.reset);

    const auto recipe = band.coefficients;
    // With type index 7 the band keeps the same coefficient object, and the reset argument of true
    // does not set reset.
    TrimmingProbe::updateFilter (trimming, band, true, (EqType::Index) 7, 500.0f, 6.0f, 1.0f, true, 1.0f);
    EXPECT_EQ (band.coefficients, recipe);
    EXPECT_FALSE (band.reset);

    // Switching a band off never asks for a reset by itself.
    TrimmingProbe::updateFilter (trimming, band, false, EqType::peak, 2000.0f, 6.0f, 1.0f, false, 1.0f);
    EXPECT_FALSE (band.active);
    EXPECT_FALSE (band.reset);
}

TEST_F (Trimming, SpeakerAmountScalesTheWholeSpeakerAndZeroSwitchesItOff)
{
    AudioRoad::set (processor, Param::SpeakerAmount, 1.0f);
    ASSERT_EQ (TrimmingProbe::speakerIndex (trimming), 0);

    // The earbuds' trims: an active distortion with 25.5 dB in and -18.1 dB out.
    EXPECT_TRUE (TrimmingProbe::distortionActive (trimming));
    // Speaker index 0 at full amount gives these trims, and the next step shows that the dB values
    // scale linearly with the amount: 25.5 × 0.5 = 12.75.
    EXPECT_NEAR (TrimmingProbe::distortionGainIn (trimming), 25.5f, 1.0e-4f);
    EXPECT_NEAR (TrimmingProbe::distortionGainOut (trimming), -18.1f, 1.0e-4f);

    AudioRoad::set (processor, Param::SpeakerAmount, 0.5f);
    EXPECT_NEAR (TrimmingProbe::distortionGainIn (trimming), 12.75f, 1.0e-4f);

    // A generation counter rather than a flag: a published design that needs a reset shows as a
    // changed value.
    const auto resetBefore = TrimmingProbe::preEqFilters (trimming)[0].resetGeneration;
    AudioRoad::set (processor, Param::SpeakerAmount, 0.0f);

    for (const auto* bands : { &TrimmingProbe::preEqFilters (trimming), &TrimmingProbe::postEqFilters (trimming) })
    {
        for (const auto& band : *bands)
        {
            EXPECT_FALSE (band.active);
            EXPECT_NE (band.resetGeneration, resetBefore) << "the published design asks for a reset";
            EXPECT_TRUE (isIdentity (*band.coefficients));
        }
    }

    EXPECT_FALSE (TrimmingProbe::distortionActive (trimming));
    // At zero amount the whole speaker is off: identity bands, no distortion and unity make-up
    // gain.
    EXPECT_EQ (TrimmingProbe::speakerMakeUpGain (trimming), 1.0f);
}

TEST_F (Trimming, AnotherSpeakerMakesEverythingJump)
{
    using Probe = Tolvern::Korvane::AudioRoadProbe;
    AudioRoad::prepare (processor, 48000.0, 512);
    auto& road = processor.audioRoad;
    auto& distortion = Probe::distortion (road);

    // After a hand-over every speaker band has jumped to its target, or glides when one of them does.
    const auto jumped = [&]
    {
        for (auto* cascade : { &Probe::preEq (road), &Probe::postEq (road) })
            for (size_t i = 0; i < cascade->getNumFilters(); ++i)
                if (cascade->getFilter (i).active && cascade->getFilter (i).samplesLeft != 0)
                    return false;

        return ! distortion.gainIn.isSmoothing() && ! distortion.bias.isSmoothing();
    };

    // Selecting another speaker by its parameter, then handing over at once, must land every band
    // and distortion value on its target.
    AudioRoad::set (processor, "Speaker", 4.0f);
    road.applyTrimmingNow();
    EXPECT_TRUE (jumped());

    // A new amount glides: the same bands stay on and nothing jumps.
    AudioRoad::set (processor, Param::SpeakerAmount, 0.9f);
    road.applyTrimmingNow();
    EXPECT_FALSE (jumped());
}

TEST_F (Trimming, WallAmountScalesTheWallsTrims)
{
    // At its default the wall trim is neutral: unity make-up gain and every wall band off.
    EXPECT_EQ (TrimmingProbe::wallMakeUpGain (trimming), 1.0f);

    for (const auto& band : TrimmingProbe::wallEqFilters (trimming))
        EXPECT_FALSE (band.active);

    AudioRoad::set (processor, Param::Wall, 1.0f);
    // Full wall amount raises make-up gain to this value and turns on at least one band, and going
    // back to zero restores the neutral state.
    EXPECT_NEAR (TrimmingProbe::wallMakeUpGain (trimming), 2.818383f, 1.0e-5f);
    EXPECT_TRUE (std::any_of (TrimmingProbe::wallEqFilters (trimming).begin(), TrimmingProbe::wallEqFilters (trimming).end(),
                              [] (const auto& band) { return band.active; }));

    AudioRoad::set (processor, Param::Wall, 0.0f);
    EXPECT_EQ (TrimmingProbe::wallMakeUpGain (trimming), 1.0f);

    for (const auto& band : TrimmingProbe::wallEqFilters (trimming))
        EXPECT_FALSE (band.active);
}

TEST_F (Trimming, HandOverMovesEverythingOnceAndRepeatsHarmlessly)
{
    AudioRoad::prepare (processor, 48000.0, 512);
    // Settling, setting the wall and space, and then stretching on this thread leave a stretched
    // pair waiting for the hand-over below.
    AudioRoad::settle (processor, 0.01);
    AudioRoad::set (processor, Param::Wall, 0.6f);
    AudioRoad::set (processor, "Space", 12.0f);
    trimming.stretchIR();
    ASSERT_TRUE (trimming.isStretchedPairWaiting());

    processor.audioRoad.applyTrimmingNow();

    // The hand-over takes the waiting pair, so none is left.
    EXPECT_FALSE (trimming.isStretchedPairWaiting());

    auto& cascade = Tolvern::Korvane::AudioRoadProbe::wallEq (processor.audioRoad);
    auto& distortion = Tolvern::Korvane::AudioRoadProbe::distortion (processor.audioRoad);

    // The snapshot flattens everything a hand-over can move. For each wall band it takes the
    // active flag, the samples left and the target coefficients, then the four distortion targets.
    const auto snapshot = [&]
    {
        std::vector<double> values;

        for (size_t i = 0; i < cascade.getNumFilters(); ++i)
        {
            const auto& section = cascade.getFilter (i);
            values.push_back (section.active ? 1.0 : 0.0);
            values.push_back ((double) section.samplesLeft);
            values.insert (values.end(), section.target.coefficients.begin(), section.target.coefficients.end());
        }

        for (const auto* value : { &distortion.gainIn, &distortion.gainOut, &distortion.bias, &distortion.softness })
            values.push_back ((double) value->getTargetValue());

        return values;
    };

    for (size_t i = 0; i < cascade.getNumFilters(); ++i)
        EXPECT_EQ (cascade.getFilter (i).active, TrimmingProbe::wallEqFilters (trimming)[i].active) << i;

    // The road holds gainIn as linear gain converted from the trimming's dB value, and bias as a
    // percentage times 0.01.
    EXPECT_EQ (distortion.gainIn.getTargetValue(), juce::Decibels::decibelsToGain (TrimmingProbe::distortionGainIn (trimming).load()));
    EXPECT_EQ (distortion.bias.getTargetValue(), TrimmingProbe::distortionBias (trimming) * 0.01f);

    const auto first = snapshot();
    // With nothing new designed, a second hand-over must leave every value in the snapshot exactly
    // as it was.
    processor.audioRoad.applyTrimmingNow();
    EXPECT_EQ (snapshot(), first);
}

/** Responses made for a test, put in place of a catalogue space's own while no stretch runs. */
class Stretching : public Trimming
{
protected:
    // The catalogue space whose data useResponses replaces.
    static constexpr int spaceIndex = 12;

    // The stretch lock is held so no stretch reads the space while it changes. lengthSeconds is
    // derived from irL at 48 kHz, and both gain trims get gainDb through their normalised range.
    // lastSpaceIndex is then set to -1 so the next stretch treats the space as new.
    void useResponses (juce::AudioBuffer<float> fromLeft, juce::AudioBuffer<float> fromRight, bool trueStereo = true,
                       float gainDb = 0.0f)
    {
        const juce::ScopedLock lock (TrimmingProbe::stretchLock (trimming));
        auto space = processor.spaces.getData (spaceIndex);
        space->irL = std::move (fromLeft);
        space->irR = std::move (fromRight);
        space->sampleRate = 48000.0f;
        space->lengthSeconds = (float) space->irL.getNumSamples() / 48000.0f;
        space->isTrueStereo = trueStereo;

        for (const auto* id : { "GainL", "GainR" })
        {
            auto* gain = space->trims->apvts->getParameter (id);
            gain->setValueNotifyingHost (gain->convertTo0to1 (gainDb));
        }

        TrimmingProbe::lastSpaceIndex (trimming) = -1;
    }

    /** Stretches on this thread for these settings and takes the pair out. */
    std::pair<juce::AudioBuffer<float>, juce::AudioBuffer<float>> stretch (float rate, int alignment, float reverbLength)
    {
        {
            const juce::ScopedLock lock (TrimmingProbe::stretchLock (trimming));
            TrimmingProbe::sampleRate (trimming) = rate;
            TrimmingProbe::peakAlignmentSamples (trimming) = alignment;
            TrimmingProbe::spaceIndex (trimming) = spaceIndex;
            TrimmingProbe::reverbLength (trimming) = reverbLength;
        }

        trimming.stretchIR();

        // A null pair means stretchIR produced nothing, and the caller gets two empty buffers.
        // Otherwise the buffers are copied out before the pair is given back.
        auto* pair = trimming.takeStretchedPair();

        if (pair == nullptr)
            return {};

        std::pair<juce::AudioBuffer<float>, juce::AudioBuffer<float>> result { pair->fromLeft, pair->fromRight };
        trimming.giveBackStretchedPair (pair);
        return result;
    }

    // Two silent channels with the listed samples set. Each position must be below length.
    static juce::AudioBuffer<float> impulses (int length, std::initializer_list<std::pair<int, float>> toLeft,
                                              std::initializer_list<std::pair<int, float>> toRight)
    {
        juce::AudioBuffer<float> response (2, length);
        response.clear();

        for (const auto& [position, value] : toLeft)
            response.setSample (0, position, value);

        for (const auto& [position, value] : toRight)
            response.setSample (1, position, value);

        return response;
    }
};

TEST_F (Stretching, EarlierPeakOfTheDirectPathsLandsOnTheAlignment)
{
    // shift: the silence put in front, or minus the resampler's warm-up samples dropped from the front.
    const struct
    {
        const char* name;
        int leftPeak, rightPeak;
        float negativeBefore;
        int shift;
    } rows[] {
        // At 48 kHz and reverb length 1 the resampler moves everything 100 samples later.
        { "both peaks at 150", 50, 50, 0.0f, 32 },
        { "the right one earlier", 80, 60, 0.0f, 22 },
        { "peaks at 200", 100, 100, 0.0f, -18 },
        { "a larger negative sample first", 60, 60, -1.0f, 22 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const std::initializer_list<std::pair<int, float>> left { { row.leftPeak - 20, row.negativeBefore }, { row.leftPeak, 0.5f } };
        useResponses (impulses (2000, left, { { 10, 0.25f } }), impulses (2000, { { 10, 0.25f } }, { { row.rightPeak, 0.5f } }));

        const auto [fromLeft, fromRight] = stretch (48000.0f, 182, 1.0f);

        // The responses keep their 2000 samples plus the shift, and each direct path's peak lands
        // at shift + peak + 100.
        ASSERT_EQ (fromLeft.getNumSamples(), row.shift + 2000);
        ASSERT_EQ (fromRight.getNumSamples(), row.shift + 2000);
        EXPECT_EQ (AudioRoad::peakPosition (fromLeft, 0), row.shift + row.leftPeak + 100);
        EXPECT_EQ (AudioRoad::peakPosition (fromRight, 1), row.shift + row.rightPeak + 100);

        // jmax skips the check for a negative shift, where warm-up samples were dropped instead of
        // silence being added.
        for (const auto* pair : { &fromLeft, &fromRight })
            for (int channel = 0; channel < 2; ++channel)
                EXPECT_EQ (pair->getMagnitude (channel, 0, juce::jmax (0, row.shift)), 0.0f);
    }
}

TEST_F (Stretching, RatioSetsLengthLoudnessAndAlignment)
{
    // At 96 kHz and reverb length 1.5 the resampler's own delay of 300 samples passes the alignment of
    // 264: the warm-up in front of the peak is dropped, and the peak still lands on the alignment.
    const struct
    {
        float rate, reverbLength;
        int alignment, peak;
    } rows[] { { 48000.0f, 1.0f, 182, 182 }, { 44100.0f, 1.0f, 175, 175 }, { 48000.0f, 1.5f, 182, 182 },
               { 96000.0f, 1.5f, 264, 264 }, { 192000.0f, 0.75f, 427, 427 } };

    // An impulse whose stretched sum is the trim gain, whatever the ratio: longer is quieter.
    useResponses (impulses (3000, { { 5, 1.0f } }, {}), impulses (3000, {}, { { 5, 1.0f } }), true, 4.0f);
    // The trim of 4 dB less 22 dB is the expected sum of the stretched impulse.
    const auto trimGain = juce::Decibels::decibelsToGain (4.0f - 22.0f);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.rate) + " Hz, reverb length " + juce::String (row.reverbLength));
        const auto [fromLeft, fromRight] = stretch (row.rate, row.alignment, row.reverbLength);
        // For example, 96 kHz at reverb length 1.5 gives a ratio of 3 and a stretched length of
        // 9000 samples.
        const auto ratio = row.rate / 48000.0f * row.reverbLength;
        const auto stretchedLength = (int) std::floor (3000.0f * ratio);
        // The lead-in, or minus the warm-up samples dropped, never more than the resampler's delay.
        const auto leadIn = fromLeft.getNumSamples() - stretchedLength;

        // The resampler's delay scales with the ratio: at a ratio of 3, at most 300 samples may be
        // missing from the front.
        EXPECT_GE (leadIn, -(int) (100.0f * ratio));
        EXPECT_EQ (fromRight.getNumSamples(), fromLeft.getNumSamples());
        EXPECT_EQ (AudioRoad::peakPosition (fromLeft, 0), row.peak);

        const auto* samples = fromLeft.getReadPointer (0);
        // Spreading the impulse over more samples makes each one quieter, so the sum stays within
        // 2% of the trim gain.
        EXPECT_NEAR (std::accumulate (samples, samples + fromLeft.getNumSamples(), 0.0), trimGain, 0.02 * trimGain);
    }
}

TEST_F (Stretching, MatchesOnePassOfTheFrameworksResamplerSampleForSample)
{
    // Long enough for several slices between the looks at whether the thread is to exit.
    const auto fromLeft = AudioRoad::makeNoise (2, 100000, 1), fromRight = AudioRoad::makeNoise (2, 100000, 2);
    useResponses (fromLeft, fromRight, true, -3.0f);

    // 96 kHz at reverb length 1.5 is a ratio of 3, so 100000 samples become 300000 and the gain is
    // divided by 3 to keep the sum.
    const auto [left, right] = stretch (96000.0f, 264, 1.5f);
    const auto trim = processor.spaces.getData (spaceIndex)->trims->apvts->getRawParameterValue ("GainL")->load();
    const auto gain = juce::Decibels::decibelsToGain (trim - 22.0f) / 3.0f;
    // At this ratio the resampler's warm-up passes the alignment, so its first samples are dropped.
    const auto offset = left.getNumSamples() - 300000;
    ASSERT_LT (offset, 0);

    for (const auto& [stretched, source] : { std::pair { &left, &fromLeft }, std::pair { &right, &fromRight } })
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            std::vector<float> expected (300000);
            juce::WindowedSincInterpolator interpolator;
            // One call at speed 1/3 reads 100000 input samples and writes 300000 outputs, the
            // reference for every sample of the stretch.
            interpolator.process (1.0 / 3.0, source->getReadPointer (channel), expected.data(), 300000, 100000, 0);

            const auto* samples = stretched->getReadPointer (channel);

            // The first −offset reference samples are the dropped warm-up. The rest must match
            // exactly, not just nearly.
            for (int i = -offset; i < 300000; ++i)
                ASSERT_EQ (samples[i + offset], expected[(size_t) i] * gain) << "channel " << channel << ", sample " << i;
        }
    }
}

TEST_F (Stretching, SpaceThatIsNotTrueStereoHasSilentCrossPaths)
{
    useResponses (AudioRoad::makeNoise (2, 5000, 3), AudioRoad::makeNoise (2, 5000, 4), false);
    const auto [fromLeft, fromRight] = stretch (48000.0f, 182, 1.0f);

    // Without true stereo the cross channels are fully silent while each direct channel still
    // carries signal.
    EXPECT_EQ (fromLeft.getMagnitude (1, 0, fromLeft.getNumSamples()), 0.0f);
    EXPECT_EQ (fromRight.getMagnitude (0, 0, fromRight.getNumSamples()), 0.0f);
    EXPECT_GT (fromLeft.getMagnitude (0, 0, fromLeft.getNumSamples()), 0.0f);
    EXPECT_GT (fromRight.getMagnitude (1, 0, fromRight.getNumSamples()), 0.0f);
}

TEST_F (Stretching, OnlyNewKeysStretchAndAMissingSpaceKeepsThePreviousPair)
{
    useResponses (impulses (2000, { { 50, 1.0f } }, {}), impulses (2000, {}, { { 50, 1.0f } }));
    // The first stretch records the keys, so repeating stretchIR with them unchanged must leave no
    // pair waiting.
    stretch (48000.0f, 182, 1.0f);

    trimming.stretchIR();
    EXPECT_FALSE (trimming.isStretchedPairWaiting()) << "the same keys";

    const struct
    {
        const char* name;
        float rate;
        int alignment;
        float reverbLength;
    } changes[] { { "rate", 44100.0f, 182, 1.0f }, { "alignment", 44100.0f, 175, 1.0f }, { "reverb length", 44100.0f, 175, 1.25f } };

    for (const auto& change : changes)
    {
        const auto [fromLeft, fromRight] = stretch (change.rate, change.alignment, change.reverbLength);
        EXPECT_GT (fromLeft.getNumSamples(), 0) << change.name;
    }

    // Index 39 leaves no pair waiting but is still recorded as the last space index.
    TrimmingProbe::spaceIndex (trimming) = 39;
    trimming.stretchIR();

    EXPECT_FALSE (trimming.isStretchedPairWaiting());
    EXPECT_EQ (TrimmingProbe::lastSpaceIndex (trimming), 39);
}

TEST_F (Stretching, StretchedLengthIsKnownBeforeTheStretch)
{
    useResponses (AudioRoad::makeNoise (2, 96000, 5), AudioRoad::makeNoise (2, 96000, 6));

    TrimmingProbe::spaceIndex (trimming) = spaceIndex;
    TrimmingProbe::reverbLength (trimming) = 0.75f;
    // 96000 samples at 48 kHz make a 2 s response, so a reverb length of 0.75 gives 1.5. An index
    // of −1 gives 0.
    EXPECT_EQ (trimming.getStretchedReverbLength(), 1.5f);

    TrimmingProbe::spaceIndex (trimming) = -1;
    EXPECT_EQ (trimming.getStretchedReverbLength(), 0.0f);
}

} // namespace
