#pragma once

#include "HostedPlugin.h"

#include <cmath>

namespace IntegrationHelpers
{

inline const juce::File bundle { KORVANE_VST3_BUNDLE };

/** True when every sample is finite and none is subnormal: what validators reject in a plug-in's output. */
inline bool allFinite (const juce::AudioBuffer<float>& audio)
{
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! std::isfinite (audio.getSample (ch, i)) || std::fpclassify (audio.getSample (ch, i)) == FP_SUBNORMAL)
                return false;

    return true;
}

inline void fillWithNoise (juce::AudioBuffer<float>& audio, juce::Random& random, float level = 0.5f)
{
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (ch, i, level * (random.nextFloat() * 2.0f - 1.0f));
}

} // namespace IntegrationHelpers
