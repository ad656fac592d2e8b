/*
 * Shared DSP test helpers: a ProcessSpec with 48 kHz, 512-sample and two-channel defaults, seeded
 * noise buffers, the largest sample difference between two buffers, and a driver that feeds a
 * processor a buffer in uneven blocks to exercise state kept across block boundaries.
 */
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace DspTestHelpers
{

inline juce::dsp::ProcessSpec makeSpec (double sampleRate = 48000.0, juce::uint32 maximumBlockSize = 512,
                                        juce::uint32 numChannels = 2)
{
    // The aggregate fills sampleRate, maximumBlockSize and numChannels in that order.
    return { sampleRate, maximumBlockSize, numChannels };
}

// Values lie in [-1, 1), and the same seed and size always give the same buffer.
inline juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, juce::int64 seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);

    return buffer;
}

// Only channels and samples present in both buffers are compared, so extra ones are ignored. An
// empty overlap gives 0.
inline float maxAbsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float result = 0.0f;

    for (int channel = 0; channel < std::min (a.getNumChannels(), b.getNumChannels()); ++channel)
        for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
            result = std::max (result, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));

    return result;
}

/** Runs a processor over a buffer in place, in consecutive blocks of the given lengths (repeated). */
template <typename Processor>
void processInBlocks (Processor& processor, juce::AudioBuffer<float>& buffer, std::initializer_list<int> lengths)
{
    juce::dsp::AudioBlock<float> whole (buffer);
    auto length = lengths.begin();

    for (int start = 0; start < buffer.getNumSamples(); )
    {
        // The length list repeats until the buffer is used up, and the last block is cut short.
        // For example, {300, 17} over 700 samples gives 300, 17, 300, 17, 66. lengths must be
        // non-empty and hold only positive values.
        const auto n = std::min (*length, buffer.getNumSamples() - start);
        auto block = whole.getSubBlock ((size_t) start, (size_t) n);
        processor.process (juce::dsp::ProcessContextReplacing<float> (block));
        start += n;

        if (++length == lengths.end())
            length = lengths.begin();
    }
}

} // namespace DspTestHelpers
