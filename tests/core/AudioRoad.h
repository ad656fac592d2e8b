#pragma once

#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace Tolvern::Korvane
{

/** The audio road's stages and counters, for tests that follow its fades and run-on from inside. */
struct AudioRoadProbe
{
    static auto& speakerChain (AudioRoad& road) noexcept        { return road.speakerChain; }
    static auto& wallChain (AudioRoad& road) noexcept           { return road.wallChain; }
    static auto& preEq (AudioRoad& road) noexcept               { return road.speakerChain.get<AudioRoad::speakerPreEq>(); }
    static auto& postEq (AudioRoad& road) noexcept              { return road.speakerChain.get<AudioRoad::speakerPostEq>(); }
    static auto& distortion (AudioRoad& road) noexcept          { return road.speakerChain.get<AudioRoad::speakerDistortion>(); }
    static auto& wallEq (AudioRoad& road) noexcept              { return road.wallChain.get<AudioRoad::wallEq>(); }
    static const auto& spec (const AudioRoad& road) noexcept    { return road.processSpec; }
    static int speakerFadeLength (const AudioRoad& road) noexcept        { return road.speakerFadeLength; }
    static int speakerFadeSamplesLeft (const AudioRoad& road) noexcept   { return road.speakerFadeSamplesLeft; }
    static bool speakerBypassed (const AudioRoad& road) noexcept         { return road.speakerBypassed; }
    static int samplesSinceSpaceOff (const AudioRoad& road) noexcept     { return road.samplesSinceSpaceOff; }
    static bool convolutionIsReset (const AudioRoad& road) noexcept      { return road.convolutionIsReset; }
    static const auto& convolution (const AudioRoad& road) noexcept      { return road.trueStereoConvolution; }
};

} // namespace Tolvern::Korvane

/** Drives a processor's audio road as a host does, with a few shortcuts that make a test deterministic. */
namespace AudioRoad
{

using Tolvern::Korvane::PluginProcessor;

/** Enables stereo buses, unless a layout was chosen, then sets the framework's rate and block size as a
    host's wrapper does, then calls prepareToPlay. */
inline void prepare (PluginProcessor& processor, double sampleRate, int blockSize)
{
    if (processor.getMainBusNumOutputChannels() == 0)
        processor.setBusesLayout ({ { juce::AudioChannelSet::stereo() }, { juce::AudioChannelSet::stereo() } });

    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

/** Sets a main parameter to a plain value, notifying its listeners on this thread, and waits until the
    designer has published the design for it, so the next block takes it over. */
inline void set (PluginProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.apvts->getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    EXPECT_TRUE (processor.dspTrimming.waitForDesign (10000));
}

/** Stretches for the current settings on this thread, hands the pair over and builds the convolution
    engines from it at once, instead of on their loader threads with a crossfade. */
inline void installResponses (PluginProcessor& processor)
{
    processor.dspTrimming.stretchIR();
    processor.audioRoad.applyTrimmingNow();
    processor.prepareToPlayWithChannels();
}

/** Runs the buffer through processBlock in consecutive blocks of the given lengths (repeated). */
inline void process (PluginProcessor& processor, juce::AudioBuffer<float>& audio, std::initializer_list<int> lengths,
                     bool bypassed = false)
{
    juce::MidiBuffer midi;
    auto length = lengths.begin();

    for (int start = 0; start < audio.getNumSamples(); )
    {
        const auto n = std::min (*length, audio.getNumSamples() - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, n);

        if (bypassed)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);

        start += n;

        if (++length == lengths.end())
            length = lengths.begin();
    }
}

/** Silence through every stage for that many seconds: fades, glides and the space's run-on end. */
inline void settle (PluginProcessor& processor, double seconds = 0.25)
{
    juce::AudioBuffer<float> silence (processor.getMainBusNumOutputChannels(), (int) (seconds * processor.getSampleRate()));
    silence.clear();
    process (processor, silence, { processor.getBlockSize() });
}

/** The index of the first most positive sample of a channel. */
inline int peakPosition (const juce::AudioBuffer<float>& audio, int channel)
{
    const auto* samples = audio.getReadPointer (channel);
    return (int) (std::max_element (samples, samples + audio.getNumSamples()) - samples);
}

inline juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, juce::int64 seed, float level = 0.5f)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, level * (random.nextFloat() * 2.0f - 1.0f));

    return buffer;
}

/** True when both buffers have the same size and their samples differ by no more than tolerance. */
inline testing::AssertionResult haveEqualSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b,
                                                  float tolerance = 0.0f)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return testing::AssertionFailure() << "the buffers differ in size";

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (! (std::abs (a.getSample (channel, i) - b.getSample (channel, i)) <= tolerance))
                return testing::AssertionFailure() << "channel " << channel << ", sample " << i << ": "
                                                   << a.getSample (channel, i) << " and " << b.getSample (channel, i);

    return testing::AssertionSuccess();
}

/** True when every channel of output is the same channel of input delayed by exactly delay samples,
    with silence before it. */
inline testing::AssertionResult isDelayedCopy (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input,
                                               int delay)
{
    for (int channel = 0; channel < output.getNumChannels(); ++channel)
    {
        for (int i = 0; i < output.getNumSamples(); ++i)
        {
            const auto expected = i >= delay ? input.getSample (channel, i - delay) : 0.0f;

            if (output.getSample (channel, i) != expected)
                return testing::AssertionFailure() << "channel " << channel << ", sample " << i << ": "
                                                   << output.getSample (channel, i) << " instead of " << expected;
        }
    }

    return testing::AssertionSuccess();
}

} // namespace AudioRoad
