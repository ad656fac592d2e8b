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
