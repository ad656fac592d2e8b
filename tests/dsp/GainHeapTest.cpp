/*
 * Tests a gain processor in the framework's dsp namespace. Each block must come out scaled by the
 * gain set just before it, for one and two channels, and a bypassed context must leave the samples
 * as they were.
 */
#include "dsp/DspTestHelpers.h"

#include "dsp/GainHeap.h"

#include <gtest/gtest.h>

namespace
{

TEST (GainHeap, EveryBlockIsScaledByTheGainSetBeforeIt)
{
    struct Step
    {
        float gain;
        int length;
    };

    // The last block is longer than prepared for.
    const Step steps[] { { 0.5f, 64 }, { 2.0f, 100 }, { 2.0f, 512 }, { 0.0f, 7 }, { 1.25f, 300 }, { 0.75f, 700 } };

    // A new processor for each channel count, prepared for 512-sample blocks, which the 700-sample
    // last step exceeds.
    for (const auto numChannels : { 1, 2 })
    {
        juce::dsp::GainHeap<float> gain;
        gain.prepare (DspTestHelpers::makeSpec (48000.0, 512));

        for (const auto& step : steps)
        {
            juce::AudioBuffer<float> buffer (numChannels, step.length);

            for (int channel = 0; channel < numChannels; ++channel)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 1.0f, step.length);

            gain.setGainLinear (step.gain);
            juce::dsp::AudioBlock<float> block (buffer);
            gain.process (juce::dsp::ProcessContextReplacing<float> (block));

            // An all-ones input scaled by gain g has both minimum and maximum equal to g, which is
            // what emptyRange(g) holds; any ramp from the previous gain would widen the range.
            for (int channel = 0; channel < numChannels; ++channel)
                EXPECT_EQ (juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (channel), step.length),
                           juce::Range<float>::emptyRange (step.gain))
                    << numChannels << " channels, gain " << step.gain;
        }
    }
}

TEST (GainHeap, BypassedContextLeavesTheBlockUntouched)
{
    juce::dsp::GainHeap<float> gain;
    gain.prepare (DspTestHelpers::makeSpec());
    gain.setGainLinear (0.25f);

    const auto input = DspTestHelpers::makeNoise (2, 256, 5);
    auto output = input;
    juce::dsp::AudioBlock<float> block (output);
    juce::dsp::ProcessContextReplacing<float> context (block);
    context.isBypassed = true;
    gain.process (context);

    // Comparing against exactly zero requires the bypassed block to be bit-identical, not merely
    // close.
    EXPECT_EQ (DspTestHelpers::maxAbsDifference (output, input), 0.0f);
}

} // namespace
