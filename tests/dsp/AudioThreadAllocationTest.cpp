/*
 * Checks that the audio-thread paths of the DSP stages allocate nothing on the calling thread,
 * using the allocation counter. The fixture skips every test when the counter is unavailable and
 * shares one noise buffer, which each test processes in sub-blocks. The first test shows that the
 * counter does see framework containers, so a zero in the later tests means something. The others
 * exercise filter hand-over, distortion with gain, and convolution, including swapping responses
 * while audio runs.
 */
#include "dsp/AllocationCounter.h"
#include "dsp/ConvolutionTestHelpers.h"

#include "dsp/DistortionStage.h"
#include "dsp/GainHeap.h"
#include "dsp/StereoCascadedIIRs.h"
#include "dsp/TrueStereoConvolution.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace
{

using Coefficients = Tolvern::Korvane::StereoCascadedIIRs::Coefficients;

class AudioThreadAllocation : public testing::Test
{
protected:
    void SetUp() override
    {
        if (! AllocationCounter::isAvailable())
            GTEST_SKIP() << "the sanitizers' allocator cannot be counted";
    }

    // Two channels of 512 noise samples from seed 17; sub-blocks of it supply every shorter
    // length.
    juce::AudioBuffer<float> buffer = DspTestHelpers::makeNoise (2, 512, 17);
};

TEST_F (AudioThreadAllocation, CounterSeesFrameworkArraysAndHeapBlocks)
{
    const auto recipe = Coefficients::makePeakFilter (48000.0, 1000.0, 1.0, 2.0);
    Coefficients copy;
    juce::dsp::IIR::Filter<double> filter;

    // Copying coefficient arrays and setting a filter's coefficients both allocate, so these
    // counts must be above zero.
    EXPECT_GT (AllocationCounter::countDuring ([&] { copy = *recipe; }), 0);
    EXPECT_GT (AllocationCounter::countDuring ([&] { filter.coefficients = recipe; filter.reset(); }), 0);
}

TEST_F (AudioThreadAllocation, CascadeHandOverAndProcessingDoNotAllocate)
{
    const std::vector<Coefficients::Ptr> recipes {
        Coefficients::makeFirstOrderHighPass (48000.0, 100.0), Coefficients::makePeakFilter (48000.0, 1000.0, 1.0, 2.0),
        Coefficients::makeFirstOrderLowPass (48000.0, 5000.0), Coefficients::makeHighShelf (48000.0, 4000.0, 0.7, 0.5),
        Coefficients::makeLowPass (48000.0, 9000.0, 0.7),
    };

    Tolvern::Korvane::StereoCascadedIIRs cascade;
    cascade.setNumOfFilters (12);
    cascade.prepare (DspTestHelpers::makeSpec());

    // Every block changes orders, both immediately and by gliding, and switches sections on and off.
    const auto allocations = AllocationCounter::countDuring ([&]
    {
        for (size_t round = 0; round < 20; ++round)
        {
            for (size_t i = 0; i < cascade.getNumFilters(); ++i)
            {
                auto& section = cascade.getFilter (i);
                // Every third section, a different one each round, is switched off; a section
                // changing state has samplesLeft cleared before its flag flips.
                const auto active = (i + round) % 3 != 0;

                if (section.active != active)
                    section.samplesLeft = 0;

                section.active = active;
                // Recipes rotate through the five shapes; even rounds pass true and odd rounds
                // false, covering both kinds of change.
                section.setTargetCoefficients (recipes[(i + round) % recipes.size()], round % 2 == 0);
            }

            if (round % 5 == 4)
                cascade.reset();

            // Lengths run from 100 to 480 samples, always within the 512-sample buffer.
            auto block = juce::dsp::AudioBlock<float> (buffer).getSubBlock (0, 100 + round * 20);
            cascade.process (juce::dsp::ProcessContextReplacing<float> (block));
        }
    });

    EXPECT_EQ (allocations, 0);
}

TEST_F (AudioThreadAllocation, DistortionAndGainDoNotAllocate)
{
    Tolvern::Korvane::DistortionStage distortion;
    juce::dsp::GainHeap<float> gain;
    distortion.prepare (DspTestHelpers::makeSpec());
    gain.prepare (DspTestHelpers::makeSpec());
    distortion.active = true;

    const auto allocations = AllocationCounter::countDuring ([&]
    {
        for (int round = 0; round < 20; ++round)
        {
            distortion.gainIn.setTargetValue (1.0f + (float) round);
            distortion.softness.setTargetValue ((float) (round % 3) * 0.5f);

            if (round % 5 == 4)
                distortion.reset();

            gain.setGainLinear (0.1f * (float) round);

            juce::dsp::AudioBlock<float> block (buffer);
            distortion.process (juce::dsp::ProcessContextReplacing<float> (block));
            gain.process (juce::dsp::ProcessContextReplacing<float> (block));
            // Gain runs again on a single channel, so the mono path is counted too.
            auto mono = block.getSingleChannelBlock (0);
            gain.process (juce::dsp::ProcessContextReplacing<float> (mono));
        }
    });

    EXPECT_EQ (allocations, 0);
}

TEST_F (AudioThreadAllocation, ConvolutionAllocatesNothingOnceItsTransformsHaveRun)
{
    // Responses of 40000 samples per channel, each seed giving different noise.
    const auto response = [] (juce::int64 seed) { return DspTestHelpers::makeNoise (2, 40000, seed); };

    Tolvern::Korvane::TrueStereoConvolution convolution;
    convolution.loadImpulseResponses (response (1), response (2), 48000.0);
    convolution.prepare (DspTestHelpers::makeSpec());

    const auto run = [&] (int rounds)
    {
        for (int round = 0; round < rounds; ++round)
        {
            for (const auto length : { 512, 100, 1, 511, 64, 256, 37 })
            {
                auto block = juce::dsp::AudioBlock<float> (buffer).getSubBlock (0, (size_t) length);
                convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
            }
        }
    };

    // The first transforms of each size take FFTW's work buffers; every later one reuses them.
    run (30);
    // Sixty more rounds after the warm-up, over the same seven lengths including 1 and odd sizes,
    // must allocate nothing.
    EXPECT_EQ (AllocationCounter::countDuring ([&] { run (60); }), 0);

    auto fromLeft = response (3), fromRight = response (4);
    // The responses are built outside the window and moved in, so only the load and the reset
    // themselves are counted.
    EXPECT_EQ (AllocationCounter::countDuring ([&]
    {
        convolution.loadImpulseResponses (std::move (fromLeft), std::move (fromRight), 48000.0);
        convolution.reset();
    }), 0);

    // A response loaded while the signal runs is crossfaded in, and the old engine handed back to be freed.
    run (1);
    auto nextLeft = response (5), nextRight = response (6);
    // With non-realtime mode on, the load and the ten rounds after it together must allocate
    // nothing on this thread.
    convolution.setNonRealtime (true);

    EXPECT_EQ (AllocationCounter::countDuring ([&]
    {
        convolution.loadImpulseResponses (std::move (nextLeft), std::move (nextRight), 48000.0);
        run (10);
    }), 0);

    // In real time an engine offered behind the stream is taken and fed the input it lacks, block by block.
    convolution.setNonRealtime (false);
    Tolvern::Korvane::TrueStereoConvolutionProbe::builder (convolution).holdOffersForTesting (20000);
    // The switch count is taken before the load, so a rise shows that the new engine was taken.
    const auto switches = convolution.getFigures().switches;
    auto lastLeft = response (7), lastRight = response (8);
    long allocations = 0;

    allocations += AllocationCounter::countDuring ([&]
    {
        convolution.loadImpulseResponses (std::move (lastLeft), std::move (lastRight), 48000.0);
    });

    // Runs one round at a time, sleeping between rounds so the background work can finish, until
    // the switch count rises or 2000 rounds pass; only this thread's allocations are summed.
    for (int round = 0; round < 2000 && convolution.getFigures().switches == switches; ++round)
    {
        allocations += AllocationCounter::countDuring ([&] { run (1); });
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    // Confirms that the switch happened, so the zero count covers taking and feeding the late
    // engine.
    EXPECT_GT (convolution.getFigures().switches, switches);
    EXPECT_EQ (allocations, 0);
}

} // namespace
