#include "dsp/DistortionStage.h"

namespace Tolvern::Korvane
{

namespace
{

float shape (float x, float biasFactor, float softness) noexcept
{
    if (x < 0.0f)
        x *= biasFactor;

    // The softer the knee, the louder the linear part.
    const auto y = (softness / 3.0f + 1.0f) * x;
    const auto d = std::abs (y) - 1.0f;
    const auto sign = std::copysign (1.0f, y);

    // Past the knee the curve rises with slope 1/100; 0.99 makes the knee meet it with equal slope.
    // With no softness the knee is empty, so s + s is never 0 there.
    float out;

    if (d <= -softness / 2.0f)
    {
        out = y;
    }
    else if (d <= softness / 2.0f)
    {
        const auto t = d + softness / 2.0f;
        out = y + sign * (t * (t * -0.99f)) / (softness + softness);
    }
    else
    {
        out = sign * (1.0f + d / 100.0f);
    }

    if (out < 0.0f)
        out /= biasFactor;

    return out;
}

} // namespace

void DistortionStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;

    for (auto* values : { &gainInValues, &gainOutValues, &biasValues, &softnessValues })
        values->resize (spec.maximumBlockSize);

    reset();
}

void DistortionStage::reset() noexcept
{
    for (auto* value : { &gainIn, &gainOut, &bias, &softness })
        value->reset (sampleRate, rampSeconds);
}

void DistortionStage::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    if (! active)
        return;

    const auto& block = context.getOutputBlock();
    const auto numSamples = block.getNumSamples();
    const auto sliceLength = gainInValues.size();

    // Blocks longer than prepared for go through in slices; an unprepared stage has no room at all.
    if (sliceLength == 0)
        return;

    for (size_t start = 0; start < numSamples; start += sliceLength)
        processSlice (block.getSubBlock (start, juce::jmin (sliceLength, numSamples - start)));
}

void DistortionStage::processSlice (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numSamples = block.getNumSamples();

    for (size_t i = 0; i < numSamples; ++i)
    {
        gainInValues[i] = gainIn.getNextValue();
        gainOutValues[i] = gainOut.getNextValue();
        biasValues[i] = bias.getNextValue() + 1.0f;
        softnessValues[i] = softness.getNextValue();
    }

    for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
    {
        auto* samples = block.getChannelPointer (channel);

        juce::FloatVectorOperations::multiply (samples, gainInValues.data(), (int) numSamples);

        for (size_t i = 0; i < numSamples; ++i)
            samples[i] = shape (samples[i], biasValues[i], softnessValues[i]);

        juce::FloatVectorOperations::multiply (samples, gainOutValues.data(), (int) numSamples);
    }
}

} // namespace Tolvern::Korvane
