/*
 * Tests a cascade of filter sections on one or two channels, each section with an active flag and
 * a coefficient glide toward a target. The tests check that the frequency response equals the
 * product of the active sections' responses. They check that a glide takes rampLength samples in
 * equal steps and can be retargeted mid-way, and that immediate changes keep filter memory while
 * reset clears it. They also check that a second- to first-order glide ends on a cleared
 * first-order section, and that inactive sections pass one or two channels but clear more.
 */
#include "dsp/DspTestHelpers.h"

#include "dsp/StereoCascadedIIRs.h"

#include <gtest/gtest.h>

#include <complex>
#include <vector>

namespace
{

using Tolvern::Korvane::StereoCascadedIIRs;
using Coefficients = StereoCascadedIIRs::Coefficients;

constexpr double rate = 48000.0;

std::vector<double> valuesOf (const Coefficients& c)
{
    // Copies the coefficient array so two sets compare element by element with EXPECT_EQ.
    return { c.coefficients.begin(), c.coefficients.end() };
}

/** A framework filter run sample by sample the way a section narrows its output. */
struct ReferenceFilter
{
    // Copies the coefficients so the reference does not share the object handed to the section.
    explicit ReferenceFilter (Coefficients::Ptr c) : filter (new Coefficients (*c)) {}

    void run (const float* input, std::vector<float>& output, int numSamples)
    {
        // Appends output, so successive runs build one continuous expected vector.
        for (int i = 0; i < numSamples; ++i)
            output.push_back ((float) filter.processSample ((double) input[i]));
    }

    juce::dsp::IIR::Filter<double> filter;
};

TEST (StereoCascadedIIRs, FrequencyResponseIsTheProductOfTheActiveBands)
{
    // Seven bands of different kinds, including two first-order ones.
    const std::vector<Coefficients::Ptr> bands {
        Coefficients::makeHighPass (rate, 80.0, 0.9),
        Coefficients::makeFirstOrderHighPass (rate, 30.0),
        Coefficients::makeLowShelf (rate, 200.0, 0.7, 2.0),
        Coefficients::makePeakFilter (rate, 1000.0, 2.0, 0.5),
        Coefficients::makeHighShelf (rate, 6000.0, 0.7, 1.5),
        Coefficients::makeLowPass (rate, 12000.0, 0.8),
        Coefficients::makeFirstOrderLowPass (rate, 16000.0),
    };

    StereoCascadedIIRs cascade;
    cascade.setNumOfFilters (12);
    cascade.prepare (DspTestHelpers::makeSpec (rate));

    // Between the bands, inactive sections hold a strong peak that must not act.
    const size_t bandSections[] { 0, 1, 3, 5, 7, 9, 11 };

    // Every section first gets an 8x peak at 3 kHz, applied at once; only seven are then activated
    // with their band, and the rest keep the peak.
    for (size_t i = 0; i < 12; ++i)
        cascade.getFilter (i).setTargetCoefficients (Coefficients::makePeakFilter (rate, 3000.0, 1.0, 8.0), true);

    for (size_t i = 0; i < bands.size(); ++i)
    {
        auto& section = cascade.getFilter (bandSections[i]);
        section.active = true;
        // true applies the coefficients at once, so no glide shapes the impulse response.
        section.setTargetCoefficients (bands[i], true);
    }

    constexpr int length = 16384;
    juce::AudioBuffer<float> impulse (2, length);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);

    // The cascade ignores the bypass flag.
    juce::dsp::AudioBlock<float> block (impulse);
    juce::dsp::ProcessContextReplacing<float> context (block);
    context.isBypassed = true;
    cascade.process (context);

    // Frequencies start at 20 Hz and grow by a factor of 1.25 until just below 20 kHz.
    for (double f = 20.0; f < 20000.0; f *= 1.25)
    {
        double expected = 1.0;

        for (const auto& band : bands)
            expected *= band->getMagnitudeForFrequency (f, rate);

        for (int channel = 0; channel < 2; ++channel)
        {
            std::complex<double> response;

            // The magnitude at f comes from the discrete-time Fourier transform of the recorded
            // impulse response, summed over all 16384 samples.
            for (int n = 0; n < length; ++n)
                response += (double) impulse.getSample (channel, n)
                          * std::polar (1.0, -juce::MathConstants<double>::twoPi * f * n / rate);

            // The tolerance is relative, 1e-4 of the expected magnitude, so deep cuts and boosts
            // are judged alike.
            EXPECT_NEAR (std::abs (response), expected, 1.0e-4 * expected) << f << " Hz, channel " << channel;
        }
    }
}

TEST (StereoCascadedIIRs, GlideTakesTheRampLengthAndRestartsFromThePointReached)
{
    StereoCascadedIIRs cascade;
    cascade.setNumOfFilters (1);
    cascade.prepare (DspTestHelpers::makeSpec (rate));
    auto& section = cascade.getFilter (0);

    const auto a = Coefficients::makePeakFilter (rate, 1000.0, 1.0, 2.0);
    const auto b = Coefficients::makePeakFilter (rate, 3000.0, 2.0, 0.5);
    const auto c = Coefficients::makeLowShelf (rate, 300.0, 0.7, 3.0);

    section.setTargetCoefficients (a, true);
    // With an immediate target, one step reproduces a exactly.
    section.updateCoeffsBy1Sample();
    EXPECT_EQ (valuesOf (section.getCoefficients()), valuesOf (*a));

    section.setTargetCoefficients (b, false);
    // rampLength is 480 at 48 kHz here and 441 at 44.1 kHz below, so 10 ms in these tests.
    EXPECT_EQ (section.rampLength, 480u);

    for (int step = 0; step < 479; ++step)
        section.updateCoeffsBy1Sample();

    // After 479 of 480 steps each coefficient is one step short of b, at b + (a − b) / 480, so the
    // glide is linear.
    for (int j = 0; j < 5; ++j)
        EXPECT_NEAR (section.getCoefficients().coefficients[j],
                     b->coefficients[j] + (a->coefficients[j] - b->coefficients[j]) / 480.0, 1.0e-12);

    section.updateCoeffsBy1Sample();
    // The 480th step lands exactly on b.
    EXPECT_EQ (valuesOf (section.getCoefficients()), valuesOf (*b));

    // Mid-glide: an equal target (another object) changes nothing, a new one glides on from here.
    section.setTargetCoefficients (a, false);

    for (int step = 0; step < 100; ++step)
        section.updateCoeffsBy1Sample();

    // After 100 of 480 steps, 380 remain, and the equal target given as a new object leaves that
    // count alone.
    section.setTargetCoefficients (new Coefficients (*a), false);
    EXPECT_EQ (section.samplesLeft, 380);

    const auto reached = valuesOf (section.getCoefficients());
    // A different target restarts a full 480-step ramp from the coefficients reached.
    section.setTargetCoefficients (c, false);
    EXPECT_EQ (section.samplesLeft, 480);
    section.updateCoeffsBy1Sample();

    // One step moves each coefficient 1/480 of the way from reached toward c.
    for (int j = 0; j < 5; ++j)
        EXPECT_NEAR (section.getCoefficients().coefficients[j],
                     reached[(size_t) j] * 479.0 / 480.0 + c->coefficients[j] / 480.0, 1.0e-12);

    // Preparing for another rate ends the glide: the next step lands on the target.
    cascade.prepare (DspTestHelpers::makeSpec (44100.0));
    // Re-preparing recomputes rampLength for the new rate: 441 at 44.1 kHz.
    EXPECT_EQ (section.rampLength, 441u);
    section.updateCoeffsBy1Sample();
    EXPECT_EQ (valuesOf (section.getCoefficients()), valuesOf (*c));
}

TEST (StereoCascadedIIRs, ImmediateChangeKeepsTheMemoryAndResetClearsIt)
{
    const auto a = Coefficients::makeLowPass (rate, 2000.0, 0.7);
    const auto b = Coefficients::makePeakFilter (rate, 500.0, 1.5, 3.0);
    const auto c = Coefficients::makeHighPass (rate, 200.0, 0.7);

    StereoCascadedIIRs cascade;
    cascade.setNumOfFilters (1);
    // One channel, prepared for 256-sample blocks.
    cascade.prepare (DspTestHelpers::makeSpec (rate, 256, 1));
    auto& section = cascade.getFilter (0);
    section.active = true;
    section.setTargetCoefficients (a, true);

    auto input = DspTestHelpers::makeNoise (1, 768, 7);
    auto output = input;
    juce::dsp::AudioBlock<float> whole (output);
    const auto* in = input.getReadPointer (0);

    // This reference keeps its state across the coefficient change, so the expected output carries
    // the first block's filter memory.
    ReferenceFilter continuing (a);
    std::vector<float> expected;

    auto block = whole.getSubBlock (0, 256);
    cascade.process (juce::dsp::ProcessContextReplacing<float> (block));
    continuing.run (in, expected, 256);

    section.setTargetCoefficients (b, true);
    block = whole.getSubBlock (256, 256);
    cascade.process (juce::dsp::ProcessContextReplacing<float> (block));
    *continuing.filter.coefficients = *b;
    // Overwriting the coefficients without clearing state mirrors the section's immediate change.
    continuing.run (in + 256, expected, 256);

    // A glide pending at reset is over: the fresh filter runs the new target from the first sample.
    section.setTargetCoefficients (c, false);
    cascade.reset();
    block = whole.getSubBlock (512, 256);
    cascade.process (juce::dsp::ProcessContextReplacing<float> (block));
    // A new reference with zeroed state stands for the section after reset.
    ReferenceFilter fresh (c);
    fresh.run (in + 512, expected, 256);

    // ASSERT stops at the first sample that differs by more than a few float steps.
    for (int i = 0; i < 768; ++i)
        ASSERT_FLOAT_EQ (output.getSample (0, i), expected[(size_t) i]) << "sample " << i;
}

TEST (StereoCascadedIIRs, GlideFromSecondToFirstOrderEndsWithAClearedFirstOrderSection)
{
    const auto a = Coefficients::makePeakFilter (rate, 1000.0, 1.0, 2.0);
    const auto b = Coefficients::makeFirstOrderLowPass (rate, 3000.0);
    // A first-order set has three coefficients; a second-order set has five.
    ASSERT_EQ (b->coefficients.size(), 3);

    StereoCascadedIIRs cascade;
    cascade.setNumOfFilters (1);
    cascade.prepare (DspTestHelpers::makeSpec (rate, 1024, 1));
    auto& section = cascade.getFilter (0);
    section.active = true;
    section.setTargetCoefficients (a, true);

    auto input = DspTestHelpers::makeNoise (1, 1024 + 480 + 200, 11);
    juce::dsp::AudioBlock<float> whole (input);
    auto block = whole.getSubBlock (0, 1024);
    cascade.process (juce::dsp::ProcessContextReplacing<float> (block));

    section.setTargetCoefficients (b, false);
    block = whole.getSubBlock (1024, 1);
    // Processing one sample advances the glide by one step.
    cascade.process (juce::dsp::ProcessContextReplacing<float> (block));

    const auto& glide = section.getCoefficients().coefficients;
    ASSERT_EQ (glide.size(), 5);
    // During the glide the shorter target is taken as five coefficients padded with zeros, so the
    // third moves toward b's third and the fourth and fifth toward 0.
    EXPECT_NEAR (glide[2], a->coefficients[2] * 479.0 / 480.0 + b->coefficients[2] / 480.0, 1.0e-12);
    EXPECT_NEAR (glide[3], a->coefficients[3] * 479.0 / 480.0, 1.0e-12);
    EXPECT_NEAR (glide[4], a->coefficients[4] * 479.0 / 480.0, 1.0e-12);

    block = whole.getSubBlock (1025, 479);
    cascade.process (juce::dsp::ProcessContextReplacing<float> (block));
    // After all 480 steps the section still holds five coefficients, the last two now zero.
    EXPECT_EQ (valuesOf (section.getCoefficients()),
               (std::vector<double> { b->coefficients[0], b->coefficients[1], b->coefficients[2], 0.0, 0.0 }));

    // The input is copied before the next block filters it in place.
    const auto unfiltered = std::vector<float> (input.getReadPointer (0, 1504), input.getReadPointer (0, 1704));
    block = whole.getSubBlock (1504, 200);
    cascade.process (juce::dsp::ProcessContextReplacing<float> (block));
    // The next block switches the section to b's own three coefficients.
    EXPECT_EQ (valuesOf (section.getCoefficients()), valuesOf (*b));

    ReferenceFilter fresh (b);
    std::vector<float> expected;
    // Matching a fresh filter sample for sample means the section's memory was cleared when it
    // became first order.
    fresh.run (unfiltered.data(), expected, 200);

    for (int i = 0; i < 200; ++i)
        ASSERT_FLOAT_EQ (input.getSample (0, 1504 + i), expected[(size_t) i]) << "sample " << i;
}

TEST (StereoCascadedIIRs, InactiveSectionsPassOneAndTwoChannelsAndClearOthers)
{
    struct Case
    {
        int numChannels;
        bool passes;
    };

    // Three channels go beyond stereo, and that input is expected to come out silent.
    for (const auto& test : { Case { 1, true }, Case { 2, true }, Case { 3, false } })
    {
        StereoCascadedIIRs cascade;
        cascade.setNumOfFilters (12);
        cascade.prepare (DspTestHelpers::makeSpec (rate));

        // Glides are started, but no section is set active, so none of them filters.
        for (size_t i = 0; i < 12; ++i)
            cascade.getFilter (i).setTargetCoefficients (Coefficients::makePeakFilter (rate, 1000.0, 1.0, 4.0), false);

        const auto input = DspTestHelpers::makeNoise (test.numChannels, 300, 3);
        auto output = input;
        juce::dsp::AudioBlock<float> block (output);
        cascade.process (juce::dsp::ProcessContextReplacing<float> (block));

        if (test.passes)
            EXPECT_EQ (DspTestHelpers::maxAbsDifference (output, input), 0.0f) << test.numChannels << " channels";
        else
            EXPECT_EQ (output.getMagnitude (0, 300), 0.0f) << test.numChannels << " channels";

        // Inactive sections do not advance their glides either.
        EXPECT_EQ (cascade.getFilter (5).samplesLeft, 480);
    }
}

} // namespace
