#include "core/AudioRoad.h"

#include <gtest/gtest.h>

namespace
{

namespace Param = Tolvern::Korvane::Param;
using Tolvern::Korvane::PluginProcessor;
using Probe = Tolvern::Korvane::AudioRoadProbe;

constexpr int kelvoria = 18;
constexpr int cathedral = 12;

/** True when every active band of both speaker cascades filters with its target already, none gliding. */
testing::AssertionResult speakerBandsHaveJumped (PluginProcessor& processor)
{
    auto activeBands = 0;

    for (auto* cascade : { &Probe::preEq (processor.audioRoad), &Probe::postEq (processor.audioRoad) })
    {
        for (size_t i = 0; i < cascade->getNumFilters(); ++i)
        {
            const auto& section = cascade->getFilter (i);

            if (! section.active)
                continue;

            ++activeBands;

            if (section.samplesLeft != 0 || section.getCoefficients().coefficients != section.target.coefficients)
                return testing::AssertionFailure() << "band " << i << " glides from the previous speaker's recipe";
        }
    }

    if (activeBands == 0)
        return testing::AssertionFailure() << "no band is active";

    return testing::AssertionSuccess();
}

TEST (ControlPath, APresetLoadBetweenBlocksMakesTheNewSpeakerJump)
{
    // Blocks shorter than the 10 ms glide, so a band that glides is still gliding after one of them.
    PluginProcessor processor;
    AudioRoad::prepare (processor, 48000.0, 64);
    auto noise = AudioRoad::makeNoise (2, 9600, 1);
    AudioRoad::process (processor, noise, { 64 });

    // Another speaker and another amount; an offline block waits for their design.
    processor.setNonRealtime (true);
    processor.presetHandler->load ("Radio, Car");
    auto block = AudioRoad::makeNoise (2, 64, 2);
    AudioRoad::process (processor, block, { 64 });

    EXPECT_TRUE (speakerBandsHaveJumped (processor));
}

TEST (ControlPath, AnOfflineBlockWaitsForTheDesignAndTheSpaceOfItsValues)
{
    PluginProcessor processor;
    AudioRoad::prepare (processor, 48000.0, 512);
    AudioRoad::settle (processor);
    processor.setNonRealtime (true);

    auto* speaker = processor.apvts->getParameter ("Speaker");
    speaker->setValueNotifyingHost (speaker->convertTo0to1 (5.0f));
    auto* space = processor.apvts->getParameter ("Space");
    space->setValueNotifyingHost (space->convertTo0to1 ((float) cathedral));

    auto block = AudioRoad::makeNoise (2, 512, 3);
    AudioRoad::process (processor, block, { 512 });

    // The block ran with the new speaker's design, and the cathedral's responses were handed to the
    // convolution before it.
    EXPECT_TRUE (processor.dspTrimming.waitForDesign (0));
    EXPECT_TRUE (processor.dspTrimming.waitForStretch (0));
    EXPECT_FALSE (processor.dspTrimming.isStretchedPairWaiting());
    EXPECT_TRUE (speakerBandsHaveJumped (processor));
}

TEST (ControlPath, AnOfflineSweepIsHeardOncePerIntervalAndTheSameEveryTime)
{
    // A new reverb length every block for two and a half intervals. Offline the first block waits for
    // its stretch, and then the first block after each interval of rendered audio; the blocks in
    // between keep the responses in force, as if the value had moved only at those blocks.
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    const auto interval = (int) (Tolvern::Korvane::DspTrimming::offlineStretchIntervalSeconds * rate);
    const auto blocksPerWait = (interval + blockSize - 1) / blockSize;
    const auto numBlocks = blocksPerWait * 5 / 2;

    const auto render = [&] (bool everyBlock)
    {
        PluginProcessor processor;
        processor.setNonRealtime (true);
        AudioRoad::prepare (processor, rate, blockSize);
        auto audio = AudioRoad::makeNoise (2, numBlocks * blockSize, 8);
        auto* reverbLength = processor.apvts->getParameter (Param::ReverbLength);
        juce::MidiBuffer midi;

        for (int block = 0; block < numBlocks; ++block)
        {
            const auto step = everyBlock ? block : block - block % blocksPerWait;
            reverbLength->setValueNotifyingHost ((float) step / (float) numBlocks);
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, block * blockSize, blockSize);
            processor.processBlock (view, midi);
        }

        return audio;
    };

    const auto swept = render (true);
    EXPECT_TRUE (AudioRoad::haveEqualSamples (swept, render (true))) << "a second render";
    EXPECT_TRUE (AudioRoad::haveEqualSamples (swept, render (false))) << "the value moved once per interval";
}

TEST (ControlPath, ARealTimeBlockGoesOnWithThePreviousSpaceWhileTheNewOneIsStretched)
{
    PluginProcessor processor;
    AudioRoad::prepare (processor, 192000.0, 512);
    AudioRoad::set (processor, Param::ReverbLength, 1.5f);
    AudioRoad::set (processor, "Space", (float) kelvoria);

    // Seconds of resampling: the block does not wait for it.
    auto block = AudioRoad::makeNoise (2, 512, 4);
    AudioRoad::process (processor, block, { 512 });
    EXPECT_FALSE (processor.dspTrimming.waitForStretch (0));
}

} // namespace
