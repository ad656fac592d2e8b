/*
 * Tests that the plugin's processor allocates no heap memory while processing, counting
 * allocations around each call. Block lengths vary, and parameters change either between blocks or
 * inside the counted region. Newly stretched response pairs are handed over, some blocks are
 * bypassed, and some carry non-numbers or overflowing samples. Wherever the convolution runs, a
 * warm-up comes first. Each test skips when the counter is unavailable.
 */
#include "core/AudioRoad.h"
#include "dsp/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

namespace
{

namespace Param = Tolvern::Korvane::Param;
using Tolvern::Korvane::PluginProcessor;

// Block lengths are cycled in order; they include 1 and odd sizes, and none exceeds the prepared
// 512.
constexpr std::array blockLengths { 512, 100, 1, 511, 64, 256, 37 };

/** Between blocks, as host automation or the editor would: new recipes, fades and, every 40 blocks, a new
    space whose stretched pair is ready for the next block. */
void changeSettings (PluginProcessor& processor, int block, bool newResponses)
{
    // Each parameter changes on its own period, so changes land on blocks of different lengths;
    // block 3, for example, sets Wall to 3/7.
    if (block % 10 == 3)
        AudioRoad::set (processor, Param::Wall, (float) (block % 7) / 7.0f);

    if (block % 10 == 6)
        AudioRoad::set (processor, Param::SpeakerAmount, 0.2f + (float) (block % 5) / 10.0f);

    if (block % 25 == 9)
        AudioRoad::set (processor, "Speaker", (float) (block % 10));

    if (block % 30 == 15)
        AudioRoad::set (processor, Param::SpeakerActive, (float) ((block / 30) % 2));

    // stretchIR runs here, outside the counted region, so only the hand-over of the waiting pair
    // falls inside a block.
    if (newResponses && block % 40 == 20)
    {
        AudioRoad::set (processor, "Space", (float) (block % 39));
        processor.dspTrimming.stretchIR();
    }
}

class ProcessorAllocation : public testing::Test
{
protected:
    void SetUp() override
    {
        if (! AllocationCounter::isAvailable())
            GTEST_SKIP() << "the sanitizers' allocator cannot be counted";

        // Prepared at 48 kHz with 512-sample blocks, the largest length in blockLengths.
        AudioRoad::prepare (processor, 48000.0, 512);
    }

    PluginProcessor processor;
    juce::MidiBuffer midi;
};

TEST_F (ProcessorAllocation, BlocksAndHandOversAllocateNothingWhileTheConvolutionRests)
{
    // The convolution stops 0.1 s after the space goes off; everything else goes on, hand-overs included.
    AudioRoad::set (processor, Param::SpaceActive, 0.0f);
    AudioRoad::settle (processor);

    long allocations = 0;
    auto responsesHandedOver = 0;
    juce::AudioBuffer<float> audio = AudioRoad::makeNoise (2, 512, 1);

    for (int block = 0; block < 400; ++block)
    {
        changeSettings (processor, block, true);
        // Read before the block, so a pair that was waiting before and is gone after counts as
        // handed over during that block.
        const auto waiting = processor.dspTrimming.isStretchedPairWaiting();
        // A view over the leading samples of one buffer, referring to audio's channels rather than
        // holding new memory.
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, 0, blockLengths[(size_t) block % blockLengths.size()]);

        allocations += AllocationCounter::countDuring ([&]
        {
            // The first five blocks of every 50 take the bypassed path, which must not allocate
            // either.
            if (block % 50 < 5)
                processor.processBlockBypassed (view, midi);
            else
                processor.processBlock (view, midi);
        });

        responsesHandedOver += waiting && ! processor.dspTrimming.isStretchedPairWaiting() ? 1 : 0;
    }

    EXPECT_EQ (allocations, 0);
    // A new space is set every 40 blocks, which gives 10 chances in 400 blocks; at least 8 must be
    // taken up.
    EXPECT_GE (responsesHandedOver, 8);
}

TEST_F (ProcessorAllocation, ConvolvingBlocksAndHandOversAllocateNothing)
{
    AudioRoad::set (processor, Param::SpaceActive, 1.0f);
    AudioRoad::set (processor, Param::SpaceAmount, 0.5f);
    AudioRoad::installResponses (processor);

    // Once each of the engine's transform sizes has run, FFTW's work buffers come from their pool.
    auto warmUp = AudioRoad::makeNoise (2, 40000, 2);
    // Warm-up of 40000 samples in 512-sample blocks, before counting starts.
    AudioRoad::process (processor, warmUp, { 512 });
    auto audio = AudioRoad::makeNoise (2, 512, 3);

    long allocations = 0;
    auto responsesHandedOver = 0;

    for (int block = 0; block < 400; ++block)
    {
        changeSettings (processor, block, true);
        const auto waiting = processor.dspTrimming.isStretchedPairWaiting();
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, 0, blockLengths[(size_t) block % blockLengths.size()]);

        allocations += AllocationCounter::countDuring ([&] { processor.processBlock (view, midi); });
        responsesHandedOver += waiting && ! processor.dspTrimming.isStretchedPairWaiting() ? 1 : 0;
    }

    // changeSettings never touches SpaceActive, so the convolution stays on for the whole loop.
    EXPECT_EQ (processor.apvts->getRawParameterValue (Param::SpaceActive)->load(), 1.0f);
    EXPECT_EQ (allocations, 0);
    EXPECT_GE (responsesHandedOver, 8);
}

TEST_F (ProcessorAllocation, AutomationOfEveryParameterInsideTheCountAllocatesNothing)
{
    // As the host's wrapper applies automation: on the audio thread, right before the block.
    AudioRoad::set (processor, Param::SpaceAmount, 0.5f);
    AudioRoad::installResponses (processor);
    auto warmUp = AudioRoad::makeNoise (2, 40000, 2);
    AudioRoad::process (processor, warmUp, { 512 });
    auto audio = AudioRoad::makeNoise (2, 512, 5);

    // The host's wrapper holds the parameters, in layout order; only setting their values is counted.
    const std::array ids { "Speaker", "SpeakerActive", "SpeakerAmount", "Wall", "Space", "SpaceActive", "SpaceAmount", "ReverbLength" };
    // Pointers are looked up once before the loop, so the lookup falls outside what is counted.
    std::array<juce::RangedAudioParameter*, ids.size()> parameters {};

    for (size_t i = 0; i < ids.size(); ++i)
        parameters[i] = processor.apvts->getParameter (ids[i]);

    long allocations = 0;

    for (int block = 0; block < 300; ++block)
    {
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, 0, blockLengths[(size_t) block % blockLengths.size()]);
        // Each value matches the id at the same index; at block 45, for example, Space gets (45 /
        // 30) % 39 = 1 and SpaceActive gets (45 / 45 + 1) % 2 = 0.
        const std::array values { (float) (block % 10), (float) ((block / 20) % 2), 0.1f + (float) (block % 9) / 10.0f,
                                  (float) (block % 7) / 7.0f, (float) ((block / 30) % 39), (float) ((block / 45 + 1) % 2),
                                  (float) (block % 5) / 4.0f, 0.7f + (float) (block % 8) / 10.0f };

        allocations += AllocationCounter::countDuring ([&]
        {
            // convertTo0to1 maps each plain value into the normalised range that
            // setValueNotifyingHost expects.
            for (size_t i = 0; i < parameters.size(); ++i)
                parameters[i]->setValueNotifyingHost (parameters[i]->convertTo0to1 (values[i]));

            processor.processBlock (view, midi);
        });
    }

    EXPECT_EQ (allocations, 0);
}

TEST_F (ProcessorAllocation, BadSamplesAndAnOverflowAllocateNothing)
{
    AudioRoad::installResponses (processor);
    auto warmUp = AudioRoad::makeNoise (2, 40000, 6);
    AudioRoad::process (processor, warmUp, { 512 });

    // A block with samples that are no number, one that overflows the stages, then the road starting again.
    auto bad = AudioRoad::makeNoise (2, 512, 7), huge = AudioRoad::makeNoise (2, 512, 8), after = AudioRoad::makeNoise (2, 512, 9);
    bad.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    bad.setSample (1, 200, std::numeric_limits<float>::infinity());
    huge.applyGain (std::numeric_limits<float>::max());

    const auto allocations = AllocationCounter::countDuring ([&]
    {
        for (auto* block : { &bad, &huge, &after })
            processor.processBlock (*block, midi);
    });

    EXPECT_EQ (allocations, 0);
    // The block after the two bad ones must carry sound again, so processing resumed rather than
    // staying silent.
    EXPECT_GT (after.getMagnitude (0, 512), 0.0f);
}

} // namespace
