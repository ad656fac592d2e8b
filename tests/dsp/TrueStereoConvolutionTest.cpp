/*
 * Checks the true-stereo convolver against a direct four-path convolution computed by the test
 * helpers. Each test builds two stereo responses from four paths, prepares the convolver, feeds
 * audio through it in blocks and compares the output with the reference. The order of calls varies
 * on purpose: a response loaded before prepare, or kept across a second prepare, must still be
 * used. Other cases check what happens with no response loaded, with a mono block and with a
 * three-channel block. They also check that reset drops the tail and that mixed block lengths give
 * the same result as constant ones.
 */
#include "dsp/ConvolutionTestHelpers.h"
#include "dsp/DspTestHelpers.h"

#include "dsp/TrueStereoConvolution.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using Tolvern::Korvane::TrueStereoConvolution;
using ConvolutionTestHelpers::decayingNoise;
using ConvolutionTestHelpers::directTrueStereo;
using ConvolutionTestHelpers::impulseAt;
using ConvolutionTestHelpers::makeBurstInput;
using ConvolutionTestHelpers::makeResponse;
using ConvolutionTestHelpers::Paths;
using ConvolutionTestHelpers::tolerance;

// Builds two stereo responses, both tagged 48000 Hz. The first is made from the leftToLeft and
// leftToRight paths, and the second from rightToLeft and rightToRight.
void load (TrueStereoConvolution& convolution, const Paths& paths)
{
    convolution.loadImpulseResponses (makeResponse (paths.leftToLeft, paths.leftToRight),
                                      makeResponse (paths.rightToLeft, paths.rightToRight), 48000.0);
}

// With no response loaded, each output channel must equal left plus right, within 1e-5 on every
// one of the 2000 samples.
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

    // An empty path stands for silence on that route. "straight" sends each side to itself and
    // "swapped" crosses them. "four delays" gives every path its own gain and delay. The last case
    // uses decaying noise of 18000 to 20500 samples.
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
        // The response is loaded before prepare here, so prepare must keep a response it was
        // handed earlier.
        load (convolution, test.paths);
        convolution.prepare (DspTestHelpers::makeSpec());

        // The burst buffer is the reference input for directTrueStereo and is then processed in
        // place. The expected output must therefore be taken before processing overwrites the
        // buffer.
        auto output = makeBurstInput (22000);
        const auto expected = directTrueStereo (output, test.paths);
        DspTestHelpers::processInBlocks (convolution, output, { 512 });

        EXPECT_LT (DspTestHelpers::maxAbsDifference (output, expected), tolerance (expected)) << test.name;
    }
}

TEST (TrueStereoConvolution, OneChannelGoesThroughTheLeftToLeftPathOnly)
{
    TrueStereoConvolution convolution;
    // The left-to-left path is a gain of 0.5 delayed by 2 samples, while the other three paths are
    // unit impulses. If any of those three leaked into the mono output, the half-level delayed
    // copy would no longer match.
    load (convolution, { impulseAt (2, 0.5f), impulseAt (0, 1.0f), impulseAt (0, 1.0f), impulseAt (0, 1.0f) });
    convolution.prepare (DspTestHelpers::makeSpec());

    const auto input = DspTestHelpers::makeNoise (1, 1000, 2);
    auto output = input;
    DspTestHelpers::processInBlocks (convolution, output, { 512 });

    // Starts at 2 because the first two outputs come from the delay line before the first input
    // sample arrives.
    for (int i = 2; i < 1000; ++i)
        ASSERT_NEAR (output.getSample (0, i), 0.5f * input.getSample (0, i - 2), 1.0e-5f) << "sample " << i;
}

TEST (TrueStereoConvolution, ThreeChannelBlockComesBackSilent)
{
    TrueStereoConvolution convolution;
    convolution.prepare (DspTestHelpers::makeSpec());

    // With three channels the block must come back silent. getMagnitude over all channels must be
    // exactly zero.
    auto buffer = DspTestHelpers::makeNoise (3, 512, 3);
    DspTestHelpers::processInBlocks (convolution, buffer, { 512 });

    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
}

TEST (TrueStereoConvolution, ResetLeavesNoTail)
{
    TrueStereoConvolution convolution;
    // Responses of 48000 samples, one second at 48 kHz, ring well past the 8192-sample burst.
    // Silence fed in afterwards would carry that tail unless reset clears the history.
    load (convolution, { decayingNoise (48000, 5), decayingNoise (48000, 6), decayingNoise (48000, 7), decayingNoise (48000, 8) });
    convolution.prepare (DspTestHelpers::makeSpec());

    auto noise = DspTestHelpers::makeNoise (2, 8192, 4);
    DspTestHelpers::processInBlocks (convolution, noise, { 512 });
    // Makes sure the burst produced sound; otherwise the silence check after reset would pass
    // without proving anything.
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

    // Two convolvers with identical responses process the same noise: one in constant 512-sample
    // blocks, the other in a mix of sizes.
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

TEST (TrueStereoConvolution, PreparingAgainKeepsTheResponseAtANewBlockSizeOrRate)
{
    // Three long paths and one 100-sample path. The second prepare, at 64 samples, must rebuild
    // for the smaller block without losing any of the four paths.
    const Paths paths { decayingNoise (30000, 14), decayingNoise (29000, 15), decayingNoise (30000, 16), decayingNoise (100, 17) };
    TrueStereoConvolution convolution;
    load (convolution, paths);
    convolution.prepare (DspTestHelpers::makeSpec (48000.0, 512));
    convolution.prepare (DspTestHelpers::makeSpec (48000.0, 64));

    auto output = makeBurstInput (40000);
    const auto expected = directTrueStereo (output, paths);
    DspTestHelpers::processInBlocks (convolution, output, { 64 });
    EXPECT_LT (DspTestHelpers::maxAbsDifference (output, expected), tolerance (expected));

    // At twice the rate the response lasts as long, so its energy spreads over twice the samples.
    convolution.prepare (DspTestHelpers::makeSpec (96000.0, 512));
    // An impulse on the left input only, so output channel 0 comes from the 30000-sample
    // left-to-left path. At 96 kHz that path should last 60000 samples, and the test allows 200
    // samples either way.
    juce::AudioBuffer<float> impulse (2, 80000);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    DspTestHelpers::processInBlocks (convolution, impulse, { 512 });

    // Trims trailing samples below 1e-6 and returns the length up to the last audible one, or 0
    // when every sample is quiet.
    const auto lastSound = [] (const float* samples, int length)
    {
        while (length > 0 && std::abs (samples[length - 1]) < 1.0e-6f)
            --length;

        return length;
    };

    EXPECT_NEAR (lastSound (impulse.getReadPointer (0), 80000), 60000, 200);
}

} // namespace
