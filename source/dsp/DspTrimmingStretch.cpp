#include "dsp/DspTrimming.h"

#include "catalogue/Spaces.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

namespace Tolvern::Korvane
{

namespace
{

/** The first index of the most positive sample in [start, end); start when fewer than two samples. */
int findPeak (const float* samples, int start, int end)
{
    auto peak = start;

    for (auto i = start + 1; i < end; ++i)
        if (samples[i] > samples[peak])
            peak = i;

    return peak;
}

} // namespace

StretchKeys DspTrimming::currentStretchKeys() const noexcept
{
    return { spaceIndex.load(), reverbLength.load(), sampleRate.load(), peakAlignmentSamples.load() };
}

void DspTrimming::stretchIR()
{
    const juce::ScopedLock stretching (stretchLock);

    // The generation is read before the keys, so a finished pass never claims keys newer than it used.
    const auto generation = stretchRequested.load (std::memory_order_acquire);
    const auto keys = currentStretchKeys();
    const auto index = keys.spaceIndex;
    const auto length = keys.reverbLength;
    const auto rate = keys.sampleRate;
    const auto alignment = keys.alignment;

    const auto finish = [&]
    {
        lastSpaceIndex = index;
        lastReverbLength = length;
        lastSampleRate = (double) rate;
        lastPeakAlignment = alignment;
        stretchFinished.store (generation, std::memory_order_release);
    };

    if (index == lastSpaceIndex && length == lastReverbLength && (double) rate == lastSampleRate
        && alignment == lastPeakAlignment)
    {
        finish();
        return;
    }

    const auto space = spaces.getData ((unsigned int) index);

    if (space == nullptr)
    {
        finish();
        return;
    }

    const auto ratio = rate / space->sampleRate * length;

    // Lengths beyond the buffers' index range, or a ratio that is no number, stretch nothing.
    const auto maximumLength = (float) (std::numeric_limits<int>::max() - alignment);
    const auto lengthL = std::floor ((float) space->irL.getNumSamples() * ratio);
    const auto lengthR = std::floor ((float) space->irR.getNumSamples() * ratio);

    if (! (ratio > 0.0f) || ! (lengthL < maximumLength) || ! (lengthR < maximumLength) || alignment < 0)
    {
        finish();
        return;
    }

    const auto gainL = juce::Decibels::decibelsToGain (trimValue (*space->trims, "GainL") + spaceGainOffsetDb) / ratio;
    const auto gainR = juce::Decibels::decibelsToGain (trimValue (*space->trims, "GainR") + spaceGainOffsetDb) / ratio;
    const auto numL = (int) lengthL;
    const auto numR = (int) lengthR;
    const auto speedRatio = 1.0 / (double) ratio;

    // Each response is resampled behind room for the longest lead-in, then moved forward in place. The
    // pairs given back go first, so that a sweep holds no more stretched copies than it needs.
    stretchedPairs.freeGivenBack();
    auto pair = std::make_unique<StretchedPair>();
    auto& pairL = pair->fromLeft;
    auto& pairR = pair->fromRight;
    pairL.setSize (2, alignment + numL);
    pairR.setSize (2, alignment + numR);
    pairL.clear();
    pairR.clear();

    // The four paths are independent: each runs on a thread of its own, the first on this one. Their
    // pointers are taken here, as taking a write pointer marks the whole buffer as not clear.
    struct Path
    {
        const float* source;
        int sourceLength;
        float* destination;
        int numOutputSamples;
    };

    const auto makePath = [alignment] (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& into, int channel,
                                       int numOutputSamples)
    {
        return Path { source.getReadPointer (channel), source.getNumSamples(), into.getWritePointer (channel) + alignment,
                      numOutputSamples };
    };

    std::vector<Path> paths { makePath (space->irL, pairL, 0, numL), makePath (space->irR, pairR, 1, numR) };

    if (space->isTrueStereo)
    {
        paths.push_back (makePath (space->irL, pairL, 1, numL));
        paths.push_back (makePath (space->irR, pairR, 0, numR));
    }

    std::vector<char> complete (paths.size(), 0);

    const auto runPath = [&] (size_t i)
    {
        const auto& path = paths[i];
        complete[i] = resample (path.source, path.sourceLength, path.destination, path.numOutputSamples, speedRatio, keys) ? 1 : 0;
    };

    std::vector<std::thread> helpers;

    for (size_t i = 1; i < paths.size(); ++i)
    {
        try
        {
            helpers.emplace_back (runPath, i);
        }
        catch (const std::system_error&)
        {
            // No thread to be had: the path runs here instead.
            runPath (i);
        }
    }

    runPath (0);

    for (auto& helper : helpers)
        helper.join();

    // A superseded pass leaves nothing behind; the newest keys get a pass of their own.
    if (std::find (complete.begin(), complete.end(), 0) != complete.end())
        return;

    // The interpolator delays its output by its base latency in source samples.
    const auto delay = (int) (juce::WindowedSincInterpolator::getBaseLatency() * ratio);
    const auto peakL = findPeak (pairL.getReadPointer (0) + alignment, delay, juce::jmin (alignment + delay, numL));
    const auto peakR = findPeak (pairR.getReadPointer (1) + alignment, delay, juce::jmin (alignment + delay, numR));
    // Silence in front moves the earlier peak onto the latency. At high rates with long reverbs the
    // resampler's delay alone passes the latency: then its warm-up before the peak is dropped instead, so
    // that the wet signal never lags the dry one it is mixed with.
    const auto shift = alignment - juce::jmin (peakL, peakR);
    const auto leadIn = juce::jmax (0, shift);
    const auto dropped = juce::jmax (0, -shift);

    for (auto [buffer, numSamples, gain] : { std::tuple { &pairL, numL, gainL }, std::tuple { &pairR, numR, gainR } })
    {
        const auto kept = juce::jmax (0, numSamples - dropped);

        for (int channel = 0; channel < 2; ++channel)
        {
            auto* samples = buffer->getWritePointer (channel);
            std::memmove (samples + leadIn, samples + alignment + dropped, (size_t) kept * sizeof (float));
            juce::FloatVectorOperations::clear (samples, leadIn);
        }

        buffer->setSize (2, leadIn + kept, true, false, true);
        buffer->applyGain (gain);
    }

    pair->sampleRate = (double) rate;
    pair->keys = keys;
    stretchedPairs.publish (std::move (pair));
    handOverWaitingPair();
    finish();
}

bool DspTrimming::isSuperseded (const StretchKeys& keys) const noexcept
{
    auto wanted = currentStretchKeys();

    // In real time a pass for a reverb length on the move runs to its end, so that the sound follows the
    // length a pass at a time instead of waiting for it to rest; offline the block that waits wants the newest.
    if (! renderingOffline.load())
        wanted.reverbLength = keys.reverbLength;

    return ! (wanted == keys);
}

bool DspTrimming::resample (const float* source, int sourceLength, float* destination, int numOutputSamples,
                            double speedRatio, const StretchKeys& keys) const
{
    juce::WindowedSincInterpolator interpolator;
    interpolator.reset();
    auto consumed = 0;

    for (int start = 0; start < numOutputSamples; start += stretchSliceLength)
    {
        if (irStretcher.threadShouldExit() || isSuperseded (keys))
            return false;

        const auto count = juce::jmin (stretchSliceLength, numOutputSamples - start);

        // Past its end the source reads as silence, as the interpolator's history drains.
        if (consumed < sourceLength)
        {
            consumed += interpolator.process (speedRatio, source + consumed, destination + start, count,
                                              sourceLength - consumed, 0);
        }
        else
        {
            const float silence = 0.0f;
            interpolator.process (speedRatio, &silence, destination + start, count, 1, 0);
        }
    }

    return true;
}

float DspTrimming::getStretchedReverbLength() const
{
    const auto space = spaces.getData ((unsigned int) spaceIndex.load());
    return space != nullptr ? space->lengthSeconds * reverbLength.load() : 0.0f;
}

int DspTrimming::getLongestStretchLength (float rate, float reverbLengthToUse) const
{
    double longest = 0.0;

    for (const auto& category : spaces.categories)
        for (const auto& item : category.items)
            if (item.data != nullptr)
                longest = juce::jmax (longest, (double) juce::jmax (item.data->irL.getNumSamples(), item.data->irR.getNumSamples())
                                                   * rate / item.data->sampleRate * reverbLengthToUse);

    return (int) juce::jmin ((double) std::numeric_limits<int>::max() / 2, longest + peakAlignmentSamples.load());
}

} // namespace Tolvern::Korvane
