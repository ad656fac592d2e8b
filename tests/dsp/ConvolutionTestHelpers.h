/*
 * Builds true-stereo impulse responses and a plain time-domain reference convolution that tests
 * compare the convolution engines against. makeResponse packs the two paths leaving one input side
 * into a two-channel buffer, and impulseAt and decayingNoise make single paths for it.
 * directTrueStereo feeds the left input through leftToLeft and leftToRight and the right input
 * through rightToLeft and rightToRight, summing in double precision. tolerance sets how far an
 * engine may stray from that reference. The probe struct hands tests a reference to the
 * convolution's builder member.
 */
#pragma once

#include "dsp/DspTestHelpers.h"
#include "dsp/TrueStereoConvolution.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Tolvern::Korvane
{

/** The convolution's builder, which tests hold back. */
struct TrueStereoConvolutionProbe
{
    static ConvolutionBuilder& builder (TrueStereoConvolution& convolution) noexcept    { return convolution.builder; }
};

} // namespace Tolvern::Korvane

/** True-stereo responses and the direct convolution that the convolution engines are checked against. */
namespace ConvolutionTestHelpers
{

/** The four paths of a true-stereo response, each a plain sample list. */
struct Paths
{
    // Each path is named source to destination: directTrueStereo adds the left input through
    // leftToRight into the right output.
    std::vector<float> leftToLeft, leftToRight, rightToLeft, rightToRight;
};

// Channel 0 takes toLeft and channel 1 takes toRight, and the shorter path is zero-padded to the
// longer one's length. Two empty paths give a buffer of zero samples.
inline juce::AudioBuffer<float> makeResponse (const std::vector<float>& toLeft, const std::vector<float>& toRight)
{
    const auto length = std::max (toLeft.size(), toRight.size());
    juce::AudioBuffer<float> response (2, (int) length);
    // The buffer's constructor leaves its samples uninitialised, so without this the shorter
    // path's tail would hold garbage instead of zeros.
    response.clear();

    for (const auto& [channel, path] : { std::pair { 0, &toLeft }, std::pair { 1, &toRight } })
        if (! path->empty())
            response.copyFrom (channel, 0, path->data(), (int) path->size());

    return response;
}

// Gives position + 1 samples, all zero except value at the end. For example, impulseAt (3, 0.5f)
// gives {0, 0, 0, 0.5}.
inline std::vector<float> impulseAt (int position, float value)
{
    std::vector<float> path ((size_t) position + 1, 0.0f);
    path.back() = value;
    return path;
}

// Seeded uniform noise in [-1, 1) under an exp (-3 i / length) envelope, so the last samples are
// about e^-3 of full scale. The same seed always gives the same path.
inline std::vector<float> decayingNoise (int length, juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<float> path ((size_t) length);

    for (int i = 0; i < length; ++i)
        path[(size_t) i] = (random.nextFloat() * 2.0f - 1.0f) * std::exp (-3.0f * (float) i / (float) length);

    return path;
}

/** Direct time-domain convolution in double precision, skipping silent input samples. */
inline void convolveInto (std::vector<double>& output, const float* input, int numSamples, const std::vector<float>& path)
{
    for (int k = 0; k < numSamples; ++k)
    {
        // A zero input sample adds nothing, so skipping it only saves time, which matters for the
        // mostly silent burst inputs.
        if (input[k] == 0.0f)
            continue;

        // Output stops at numSamples and the tail of the convolution past that is dropped. output
        // must already hold at least numSamples zeroed or accumulating entries.
        for (size_t m = 0; m < path.size() && k + (int) m < numSamples; ++m)
            output[(size_t) k + m] += (double) input[k] * (double) path[m];
    }
}

// The result has exactly the input's length. Each output is rounded to float once, after all four
// paths have been summed in double.
inline juce::AudioBuffer<float> directTrueStereo (const juce::AudioBuffer<float>& input, const Paths& paths)
{
    const auto n = input.getNumSamples();
    std::vector<double> left ((size_t) n), right ((size_t) n);
    convolveInto (left, input.getReadPointer (0), n, paths.leftToLeft);
    convolveInto (left, input.getReadPointer (1), n, paths.rightToLeft);
    convolveInto (right, input.getReadPointer (0), n, paths.leftToRight);
    convolveInto (right, input.getReadPointer (1), n, paths.rightToRight);

    juce::AudioBuffer<float> result (2, n);

    for (int i = 0; i < n; ++i)
    {
        result.setSample (0, i, (float) left[(size_t) i]);
        result.setSample (1, i, (float) right[(size_t) i]);
    }

    return result;
}

/** Noise in two bursts, the second one after the head of the response has passed. */
inline juce::AudioBuffer<float> makeBurstInput (int numSamples)
{
    // Keeps two 300-sample stretches of seeded noise, at 0 and at 17000, and leaves the rest
    // silent. A burst that would run past the end is cut off, and one starting past the end is
    // skipped, so 17100 samples give a second burst of 100.
    auto input = DspTestHelpers::makeNoise (2, numSamples, 21);
    juce::AudioBuffer<float> bursts (2, numSamples);
    bursts.clear();

    for (const auto start : { 0, 17000 })
        for (int channel = 0; channel < 2; ++channel)
            if (start < numSamples)
                bursts.copyFrom (channel, start, input, channel, start, std::min (300, numSamples - start));

    return bursts;
}

inline float tolerance (const juce::AudioBuffer<float>& expected)
{
    // An allowed error of 1e-5 relative to the expected peak over all channels, but never less
    // than 1e-5 absolute. A peak of 4 allows 4e-5, and a peak of 0.3 allows 1e-5.
    return 1.0e-5f * std::max (1.0f, expected.getMagnitude (0, expected.getNumSamples()));
}

} // namespace ConvolutionTestHelpers
