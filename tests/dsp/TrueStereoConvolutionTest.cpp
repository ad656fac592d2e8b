#include "dsp/DspTestHelpers.h"

#include "dsp/TrueStereoConvolution.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using Tolvern::Korvane::TrueStereoConvolution;

/** The four paths of a true-stereo response, each a plain sample list. */
struct Paths
{
    std::vector<float> leftToLeft, leftToRight, rightToLeft, rightToRight;
};

juce::AudioBuffer<float> makeResponse (const std::vector<float>& toLeft, const std::vector<float>& toRight)
{
    const auto length = std::max (toLeft.size(), toRight.size());
    juce::AudioBuffer<float> response (2, (int) length);
    response.clear();

    for (const auto& [channel, path] : { std::pair { 0, &toLeft }, std::pair { 1, &toRight } })
        if (! path->empty())
            response.copyFrom (channel, 0, path->data(), (int) path->size());

    return response;
}

void load (TrueStereoConvolution& convolution, const Paths& paths)
{
    convolution.loadImpulseResponses (makeResponse (paths.leftToLeft, paths.leftToRight),
                                      makeResponse (paths.rightToLeft, paths.rightToRight), 48000.0);
}

std::vector<float> impulseAt (int position, float value)
{
    std::vector<float> path ((size_t) position + 1, 0.0f);
    path.back() = value;
    return path;
}

std::vector<float> decayingNoise (int length, juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<float> path ((size_t) length);

    for (int i = 0; i < length; ++i)
        path[(size_t) i] = (random.nextFloat() * 2.0f - 1.0f) * std::exp (-3.0f * (float) i / (float) length);

    return path;
}

/** Direct time-domain convolution in double precision, skipping silent input samples. */
void convolveInto (std::vector<double>& output, const float* input, int numSamples, const std::vector<float>& path)
{
    for (int k = 0; k < numSamples; ++k)
    {
        if (input[k] == 0.0f)
            continue;

        for (size_t m = 0; m < path.size() && k + (int) m < numSamples; ++m)
            output[(size_t) k + m] += (double) input[k] * (double) path[m];
    }
}

juce::AudioBuffer<float> directTrueStereo (const juce::AudioBuffer<float>& input, const Paths& paths)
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
juce::AudioBuffer<float> makeBurstInput (int numSamples)
{
    auto input = DspTestHelpers::makeNoise (2, numSamples, 21);
    juce::AudioBuffer<float> bursts (2, numSamples);
    bursts.clear();

    for (const auto start : { 0, 17000 })
        for (int channel = 0; channel < 2; ++channel)
            if (start < numSamples)
                bursts.copyFrom (channel, start, input, channel, start, std::min (300, numSamples - start));

    return bursts;
}

float tolerance (const juce::AudioBuffer<float>& expected)
{
    return 1.0e-5f * std::max (1.0f, expected.getMagnitude (0, expected.getNumSamples()));
}

TEST (TrueStereoConvolution, PassesLPlusRToBothSidesBeforeAnyResponse)
{
    TrueStereoConvolution convolution;
    convolution.prepare (DspTestHelpers::makeSpec());

    const auto input = DspTestHelpers::makeNoise (2, 2000, 1);
    auto output = input;
    DspTestHelpers::processInBlocks (convolution, output, { 512 });

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 2000; ++i)
            ASSERT_NEAR (output.getSample (channel, i), input.getSample (0, i) + input.getSample (1, i), 1.0e-5f)
                << "channel " << channel << ", sample " << i;
}

TEST (TrueStereoConvolution, RoutesEveryPathLikeADirectConvolution)
{
    struct Case
    {
        const char* name;
        Paths paths;
    };

    const Case cases[] {
        { "straight", { impulseAt (0, 1.0f), {}, {}, impulseAt (0, 1.0f) } },
        { "swapped", { {}, impulseAt (0, 1.0f), impulseAt (0, 1.0f), {} } },
        { "four delays", { impulseAt (0, 0.5f), impulseAt (3, 0.25f), impulseAt (7, -0.75f), impulseAt (1, 1.0f) } },
        { "longer than the head",
          { decayingNoise (20000, 1), decayingNoise (19000, 2), decayingNoise (18000, 3), decayingNoise (20500, 4) } },
    };

    for (const auto& test : cases)
    {
        TrueStereoConvolution convolution;
        load (convolution, test.paths);
        convolution.prepare (DspTestHelpers::makeSpec());

        auto output = makeBurstInput (22000);
        const auto expected = directTrueStereo (output, test.paths);
        DspTestHelpers::processInBlocks (convolution, output, { 512 });

        EXPECT_LT (DspTestHelpers::maxAbsDifference (output, expected), tolerance (expected)) << test.name;
    }
}

TEST (TrueStereoConvolution, OneChannelGoesThroughTheLeftToLeftPathOnly)
{
    TrueStereoConvolution convolution;
    load (convolution, { impulseAt (2, 0.5f), impulseAt (0, 1.0f), impulseAt (0, 1.0f), impulseAt (0, 1.0f) });
    convolution.prepare (DspTestHelpers::makeSpec());

    const auto input = DspTestHelpers::makeNoise (1, 1000, 2);
    auto output = input;
    DspTestHelpers::processInBlocks (convolution, output, { 512 });

    for (int i = 2; i < 1000; ++i)
        ASSERT_NEAR (output.getSample (0, i), 0.5f * input.getSample (0, i - 2), 1.0e-5f) << "sample " << i;
}

TEST (TrueStereoConvolution, ThreeChannelBlockComesBackSilent)
{
    TrueStereoConvolution convolution;
    convolution.prepare (DspTestHelpers::makeSpec());

    auto buffer = DspTestHelpers::makeNoise (3, 512, 3);
    DspTestHelpers::processInBlocks (convolution, buffer, { 512 });

    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
}

TEST (TrueStereoConvolution, ResetLeavesNoTail)
{
    TrueStereoConvolution convolution;
    load (convolution, { decayingNoise (48000, 5), decayingNoise (48000, 6), decayingNoise (48000, 7), decayingNoise (48000, 8) });
    convolution.prepare (DspTestHelpers::makeSpec());

    auto noise = DspTestHelpers::makeNoise (2, 8192, 4);
    DspTestHelpers::processInBlocks (convolution, noise, { 512 });
    ASSERT_GT (noise.getMagnitude (0, 8192), 0.1f);

    convolution.reset();
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    DspTestHelpers::processInBlocks (convolution, silence, { 512 });

    EXPECT_EQ (silence.getMagnitude (0, 48000), 0.0f);
}

TEST (TrueStereoConvolution, BlocksOfChangingLengthGiveTheSameResultAsConstantOnes)
{
    const Paths paths { decayingNoise (20000, 9), decayingNoise (20000, 10), decayingNoise (20000, 11), decayingNoise (20000, 12) };
    const auto input = DspTestHelpers::makeNoise (2, 30000, 13);

    TrueStereoConvolution constant, changing;
    auto constantOutput = input, changingOutput = input;

    for (auto* convolution : { &constant, &changing })
    {
        load (*convolution, paths);
        convolution->prepare (DspTestHelpers::makeSpec());
    }

    DspTestHelpers::processInBlocks (constant, constantOutput, { 512 });
    // 1500 samples are more than prepared for: they go through in slices.
    DspTestHelpers::processInBlocks (changing, changingOutput, { 1, 511, 100, 37, 512, 256, 1500, 3 });

    EXPECT_LT (DspTestHelpers::maxAbsDifference (changingOutput, constantOutput), tolerance (constantOutput));
}

} // namespace
