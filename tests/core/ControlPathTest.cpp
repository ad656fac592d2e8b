#include "core/AudioRoad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace
{

namespace Param = Tolvern::Korvane::Param;
using Tolvern::Korvane::PluginProcessor;
using Probe = Tolvern::Korvane::AudioRoadProbe;

constexpr int bathroom = 1;
constexpr int wardrobe = 10;
constexpr int kelvoria = 18;
constexpr int cathedral = 12;
constexpr int sedan = 19;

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

/** An offline render of the input through a new instance holding the preset, in blocks of blockSize;
    `automate` sets values as a host's automation does, with each block's first sample. `switches` gets the
    convolution engines taken over during the render. */
juce::AudioBuffer<float> renderOffline (const juce::String& preset, const juce::AudioBuffer<float>& input, int blockSize,
                                        const std::function<void (PluginProcessor&, int)>& automate,
                                        std::int64_t* switches = nullptr)
{
    PluginProcessor processor;
    processor.setNonRealtime (true);
    processor.presetHandler->load (preset);
    AudioRoad::prepare (processor, 48000.0, blockSize);

    auto output = input;
    juce::MidiBuffer midi;

    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        automate (processor, start);
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, std::min (blockSize, output.getNumSamples() - start));
        processor.processBlock (view, midi);
    }

    if (switches != nullptr)
        *switches = Probe::convolution (processor.audioRoad).getFigures().switches;

    return output;
}

void setNormalised (PluginProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.apvts->getParameter (id);

    if (parameter->getValue() != value)
        parameter->setValueNotifyingHost (value);
}

void setSpace (PluginProcessor& processor, int index)
{
    auto* space = processor.apvts->getParameter ("Space");
    setNormalised (processor, "Space", space->convertTo0to1 ((float) index));
}

/** Short clicks on both channels, one every `spacing` samples from the first sample on. */
juce::AudioBuffer<float> makeClicks (int numSamples, int spacing)
{
    juce::AudioBuffer<float> clicks (2, numSamples);
    clicks.clear();

    for (int at = 0; at < numSamples; at += spacing)
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 48 && at + i < numSamples; ++i)
                clicks.setSample (channel, at + i, 0.5f * (1.0f - (float) i / 48.0f));

    return clicks;
}

TEST (ControlPath, AnOfflineRenderIsTheSameForEveryBlockSizeAndEveryTime)
{
    // The reverb length moves every 4096 samples, so both block sizes see the same values; the space
    // changes, and changes back sooner than half a second after. Their stretches come in on the same samples
    // whatever the block size.
    constexpr int length = 6 * 48000;
    const auto input = AudioRoad::makeNoise (2, length, 9, 0.1f);

    const auto automate = [] (PluginProcessor& processor, int start)
    {
        const auto step = (float) (start / 4096 * 4096) / (float) length;
        setNormalised (processor, Param::ReverbLength, 0.4f + 0.2f * step);
        setSpace (processor, start < 36 * 4096 || start >= 39 * 4096 ? cathedral : kelvoria);
    };

    const auto inSmallBlocks = renderOffline ("Cathedral", input, 512, automate);
    EXPECT_TRUE (AudioRoad::haveEqualSamples (inSmallBlocks, renderOffline ("Cathedral", input, 512, automate))) << "a second render";

    // The convolution cuts its response for the largest block it was prepared for: it rounds differently.
    EXPECT_TRUE (AudioRoad::haveEqualSamples (inSmallBlocks, renderOffline ("Cathedral", input, 4096, automate), 1.0e-6f))
        << "blocks of 4096";
}

TEST (ControlPath, AnOfflineSpaceChangeIsHeardFromItsBlockAndKeepsTheReverbOfWhatCameBefore)
{
    // A second space 0.68 s after the first: after its crossfade the render is the one that had it all along.
    constexpr int length = 2 * 48000, firstChange = 32 * 512, secondChange = 96 * 512;
    const auto input = makeClicks (length, 6000);

    auto changed = renderOffline ("Elevator Speaker", input, 512, [] (PluginProcessor& processor, int start)
    {
        if (start == firstChange)
            setSpace (processor, kelvoria);
        else if (start == secondChange)
            setSpace (processor, cathedral);
    });

    auto allAlong = renderOffline ("Elevator Speaker", input, 512, [] (PluginProcessor& processor, int start)
    {
        if (start == 0)
            setSpace (processor, cathedral);
    });

    const auto fadeEnd = secondChange + (int) (Tolvern::Korvane::TrueStereoConvolution::crossfadeSeconds * 48000.0);
    juce::AudioBuffer<float> afterChange (changed.getArrayOfWritePointers(), 2, fadeEnd, length - fadeEnd);
    juce::AudioBuffer<float> expected (allAlong.getArrayOfWritePointers(), 2, fadeEnd, length - fadeEnd);
    EXPECT_TRUE (AudioRoad::haveEqualSamples (afterChange, expected, 1.0e-6f));
}

TEST (ControlPath, DenseOfflineSpaceAutomationCostsAStretchPerHalfSecondAndACalmChangeIsHeardFromItsBlock)
{
    // The space alternates with every block for a second, rests, then changes once more a second later; against
    // the same render without the alternation, which is the space the render holds from then on.
    constexpr int length = 3 * 48000, blockSize = 512, alternateUntil = 94 * blockSize, calmChange = 188 * blockSize;
    const auto input = makeClicks (length, 6000);

    const auto automation = [] (bool alternating)
    {
        return [alternating] (PluginProcessor& processor, int start)
        {
            if (start >= calmChange)
                setSpace (processor, bathroom);
            else
                setSpace (processor, alternating && start < alternateUntil && (start / blockSize) % 2 == 1 ? sedan : wardrobe);
        };
    };

    std::int64_t switches = 0;
    auto alternated = renderOffline ("Elevator Speaker", input, blockSize, automation (true), &switches);
    auto calm = renderOffline ("Elevator Speaker", input, blockSize, automation (false));

    // The space the render starts with, then at most one new one per half second.
    EXPECT_LE (switches, 1 + (int) std::ceil (length / (0.5 * 48000.0)));

    const auto fadeEnd = calmChange + (int) (Tolvern::Korvane::TrueStereoConvolution::crossfadeSeconds * 48000.0);
    juce::AudioBuffer<float> afterChange (alternated.getArrayOfWritePointers(), 2, fadeEnd, length - fadeEnd);
    juce::AudioBuffer<float> expected (calm.getArrayOfWritePointers(), 2, fadeEnd, length - fadeEnd);
    EXPECT_TRUE (AudioRoad::haveEqualSamples (afterChange, expected, 1.0e-6f));
}

TEST (ControlPath, AMovingReverbLengthKeepsEveryClicksTailOffline)
{
    // Twelve clicks, one a second, under a slow ramp of the reverb length, against the same without it.
    constexpr int spacing = 48000, length = 12 * spacing;
    const auto input = makeClicks (length, spacing);

    const auto ramped = renderOffline ("Cathedral", input, 512, [] (PluginProcessor& processor, int start)
    {
        setNormalised (processor, Param::ReverbLength, 0.5f + 0.05f * (float) start / (float) length);
    });

    const auto still = renderOffline ("Cathedral", input, 512, [] (PluginProcessor& processor, int)
    {
        setNormalised (processor, Param::ReverbLength, 0.5f);
    });

    const auto energy = [] (const juce::AudioBuffer<float>& audio, int start, int count)
    {
        auto sum = 0.0;

        for (int channel = 0; channel < 2; ++channel)
            for (int i = start; i < start + count; ++i)
                sum += juce::square ((double) audio.getSample (channel, i));

        return sum;
    };

    // From 0.3 s to 0.9 s after each click the reverb rings on as it does without the ramp.
    for (int click = 0; click < 12; ++click)
    {
        const auto start = click * spacing + spacing * 3 / 10, count = spacing * 6 / 10;
        const auto decibels = 10.0 * std::log10 (energy (ramped, start, count) / energy (still, start, count));
        EXPECT_LT (std::abs (decibels), 3.0) << "click " << click;
    }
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

TEST (ControlPath, InRealTimeAReverbLengthOnTheMoveIsHeardAPassAtATime)
{
    // A new value every 10 ms for 3 s, as real-time automation moves it: Kelvoria's stretches, each longer
    // than that, come through while it moves instead of giving way to the next value.
    PluginProcessor processor;
    processor.presetHandler->load ("The Almighty");
    AudioRoad::prepare (processor, 48000.0, 512);
    AudioRoad::settle (processor, 0.01);

    auto* length = processor.apvts->getParameter (Param::ReverbLength);
    auto pairs = 0;

    for (int step = 0; step < 300; ++step)
    {
        length->setValueNotifyingHost ((float) (step % 100) / 100.0f);
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

        if (processor.dspTrimming.isStretchedPairWaiting())
        {
            ++pairs;
            processor.audioRoad.applyTrimmingNow();
        }
    }

    EXPECT_GE (pairs, 1);
}

/** A host's transport: the timeline position of the next block. */
struct Timeline : public juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (position);
        return info;
    }

    juce::int64 position = 0;
};

TEST (ControlPath, AnOfflineRenderDependsOnNothingBeforeItAndCutsItsPartitionsByTheTimeline)
{
    // Cathedral rendered from timeline sample -586, as a host's pre-roll may start: once fresh, once after
    // two seconds of playing noise in real time, and once with a pre-roll 16 samples longer.
    constexpr int renderLength = 3 * 48000, blockSize = 512;
    const auto clicks = makeClicks (renderLength, 24000);
    const auto noise = AudioRoad::makeNoise (2, 2 * 48000, 11);

    const auto render = [&] (int preRoll, bool playedBefore)
    {
        PluginProcessor processor;
        Timeline timeline;
        processor.setPlayHead (&timeline);
        processor.presetHandler->load ("Cathedral");
        AudioRoad::prepare (processor, 48000.0, blockSize);

        if (playedBefore)
        {
            auto played = noise;
            timeline.position = 123456;
            AudioRoad::process (processor, played, { blockSize });
        }

        processor.setNonRealtime (true);
        juce::AudioBuffer<float> output (2, preRoll + renderLength);
        output.clear();

        for (int channel = 0; channel < 2; ++channel)
            output.copyFrom (channel, preRoll, clicks, channel, 0, renderLength);

        juce::MidiBuffer midi;

        for (int start = 0; start < output.getNumSamples(); start += blockSize)
        {
            timeline.position = start - preRoll - 586;
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, std::min (blockSize, output.getNumSamples() - start));
            processor.processBlock (view, midi);
        }

        juce::AudioBuffer<float> fromZero (2, renderLength);

        for (int channel = 0; channel < 2; ++channel)
            fromZero.copyFrom (channel, 0, output, channel, preRoll, renderLength);

        return fromZero;
    };

    const auto fresh = render (0, false);
    EXPECT_TRUE (AudioRoad::haveEqualSamples (fresh, render (0, true))) << "after playing in real time";
    EXPECT_TRUE (AudioRoad::haveEqualSamples (fresh, render (16, false))) << "a longer pre-roll";
}

} // namespace
