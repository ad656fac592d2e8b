#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace juce::dsp
{

/** A gain stage that writes its per-sample gains into a buffer sized at preparation, so that a block
    needs no temporary memory. Its ramp is zero long: a new gain applies from the next sample on, which
    makes a gain set once per block one constant factor per block.

    process and setGainLinear run on the audio thread; prepare and reset on the control thread or
    between blocks.
*/
template <typename FloatType>
class GainHeap
{
public:
    void setGainLinear (FloatType newGain) noexcept     { gain.setTargetValue (newGain); }

    void prepare (const ProcessSpec& spec)
    {
        sampleRate = spec.sampleRate;
        gains.resize (spec.maximumBlockSize);
        reset();
    }

    void reset() noexcept
    {
        if (sampleRate > 0.0)
            gain.reset (sampleRate, rampDurationSeconds);
    }

    /** A bypassed context only advances the ramp. */
    void process (const ProcessContextReplacing<FloatType>& context) noexcept
    {
        auto& block = context.getOutputBlock();
        const auto numSamples = block.getNumSamples();
        const auto numChannels = block.getNumChannels();

        if (context.isBypassed)
        {
            gain.skip ((int) numSamples);
            return;
        }

        // One channel needs no gain buffer; neither does a block longer than prepared for.
        if (numChannels == 1 || numSamples > gains.size())
        {
            for (size_t i = 0; i < numSamples; ++i)
            {
                const auto g = gain.getNextValue();

                for (size_t channel = 0; channel < numChannels; ++channel)
                    block.getChannelPointer (channel)[i] *= g;
            }

            return;
        }

        for (size_t i = 0; i < numSamples; ++i)
            gains[i] = gain.getNextValue();

        for (size_t channel = 0; channel < numChannels; ++channel)
            FloatVectorOperations::multiply (block.getChannelPointer (channel), gains.data(), (int) numSamples);
    }

private:
    static constexpr double rampDurationSeconds = 0.0;

    std::vector<FloatType> gains;
    SmoothedValue<FloatType, ValueSmoothingTypes::Linear> gain;
    double sampleRate = 0.0;
};

} // namespace juce::dsp
