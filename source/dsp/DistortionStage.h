#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace Tolvern::Korvane
{

/** The speaker's overdrive: a soft-knee, asymmetric waveshaper with smoothed input gain, output gain,
    bias and softness. The curve is linear up to 1 - softness / 2, bends through a quadratic knee and
    then rises with a slope of 1/100; a bias makes the negative half-wave clip earlier.

    The flag and the four targets are written between blocks on the audio thread, never during process;
    prepare runs on the control thread, reset on either.
*/
class DistortionStage
{
public:
    /** Sizes the per-sample buffers for the maximum block size and jumps the smoothers to their targets. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Jumps each smoother to its target and gives it a ramp of rampSeconds for later changes. */
    void reset() noexcept;

    /** Shapes the block while active; an inactive stage leaves the block and its smoothers alone.
        The context's bypass flag is not consulted.
    */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    static constexpr double rampSeconds = 0.01;

    bool active = false;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gainIn { 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gainOut { 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> bias;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> softness;

private:
    void processSlice (const juce::dsp::AudioBlock<float>& block) noexcept;

    double sampleRate = 48000.0;
    std::vector<float> gainInValues, gainOutValues, biasValues, softnessValues;
};

} // namespace Tolvern::Korvane
