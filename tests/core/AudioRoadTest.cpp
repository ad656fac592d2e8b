/*
 * Checks the plugin's audio road end to end: a PluginProcessor is given parameter values through
 * the AudioRoad helpers, prepared at a rate and block size, run block by block, and then its
 * output or its inner state is compared. Private state is read through AudioRoadProbe and
 * DspTrimmingProbe, which expose the speaker fade, the chains, the convolution and the stretcher's
 * last keys. The order of calls matters throughout: values set before or after prepare, settle
 * before processing, and reset between measurements decide what a block hears. The cases cover
 * latency per rate, lead-in, non-finite input, fades, clearing, bus layouts, preparation, tail
 * length, state restore and non-numeric parameters.
 */
#include "core/AudioRoad.h"
#include "dsp/DspTrimmingProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <tuple>
#include <utility>

namespace
{

using TrimmingProbe = Tolvern::Korvane::DspTrimmingProbe;

namespace Param = Tolvern::Korvane::Param;
using Tolvern::Korvane::PluginProcessor;
using Probe = Tolvern::Korvane::AudioRoadProbe;

/** Speaker off and settled, wall 0, space off: every stage passes the signal on. */
void switchEveryStageOff (PluginProcessor& processor)
{
    // Settle runs after all three values are set, so the blocks that follow start from these
    // values.
    AudioRoad::set (processor, Param::SpeakerActive, 0.0f);
    AudioRoad::set (processor, Param::Wall, 0.0f);
    AudioRoad::set (processor, Param::SpaceActive, 0.0f);
    AudioRoad::settle (processor);
}

/** The wet signal alone, from a speaker stage that is off and a convolution without memory. */
void listenToTheSpaceAlone (PluginProcessor& processor)
{
    AudioRoad::set (processor, Param::SpeakerActive, 0.0f);
    AudioRoad::set (processor, Param::Wall, 0.0f);
    // SpaceActive is not touched here, so callers that want the wet path must switch it on
    // themselves, as the latency test does before calling this.
    AudioRoad::set (processor, Param::SpaceAmount, 1.0f);
    AudioRoad::settle (processor);
    // Installing the responses and then resetting leaves a convolution with the current responses
    // but no signal from earlier blocks, so the next impulse shows only its own response.
    AudioRoad::installResponses (processor);
    processor.reset();
}

/** Where the earlier of the two direct paths, left to left and right to right, peaks in the output. */
int earlierDirectPeak (PluginProcessor& processor)
{
    // Starting from the largest int lets std::min keep the earlier of the two channels' peaks.
    auto position = std::numeric_limits<int>::max();

    // Each channel gets its own buffer and a reset afterwards, so the first impulse's tail cannot
    // spill into the second measurement.
    for (const auto channel : { 0, 1 })
    {
        juce::AudioBuffer<float> impulse (2, 4096);
        impulse.clear();
        impulse.setSample (channel, 0, 0.5f);
        // Blocks are as long as the processor was prepared for, so no block is sliced.
        AudioRoad::process (processor, impulse, { processor.getBlockSize() });
        position = std::min (position, AudioRoad::peakPosition (impulse, channel));
        processor.reset();
    }

    return position;
}

TEST (AudioRoad, LatencyKeepsTheDryTheBypassedAndTheWetSignalInStep)
{
    // Latency rises with the rate but not in proportion: 175 at 44.1 kHz, 182 at 48 kHz, 264 at 96
    // kHz, 427 at 192 kHz.
    const struct
    {
        double rate;
        int latency;
    } rows[] { { 44100.0, 175 }, { 48000.0, 182 }, { 96000.0, 264 }, { 192000.0, 427 } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.rate);
        PluginProcessor processor;
        AudioRoad::prepare (processor, row.rate, 512);

        EXPECT_EQ (processor.getLatencySamples(), row.latency);
        // The trimming stage's peak alignment must equal the latency reported to the host, or the
        // wet path would peak at a different sample than the dry and bypassed paths.
        EXPECT_EQ (TrimmingProbe::peakAlignmentSamples (processor.dspTrimming), row.latency);

        const auto input = AudioRoad::makeNoise (2, 3000, 1);
        auto bypassed = input;
        // The trailing true runs the block as bypassed; even then the input comes out delayed by
        // the full latency.
        AudioRoad::process (processor, bypassed, { 512 }, true);
        EXPECT_TRUE (AudioRoad::isDelayedCopy (bypassed, input, row.latency));

        switchEveryStageOff (processor);
        auto dry = input;
        AudioRoad::process (processor, dry, { 512 });
        EXPECT_TRUE (AudioRoad::isDelayedCopy (dry, input, row.latency));

        // switchEveryStageOff turned the space off and listenToTheSpaceAlone does not turn it on,
        // so it is switched back here before listening to the wet path.
        AudioRoad::set (processor, Param::SpaceActive, 1.0f);
        listenToTheSpaceAlone (processor);
        EXPECT_EQ (earlierDirectPeak (processor), row.latency);
    }
}

TEST (AudioRoad, AnInstanceStretchedAt48kHzBeforePreparationStillGetsItsLeadIn)
{
    PluginProcessor processor;

    // The first stretch, as the constructor's notifications cause it, has no alignment yet. The stretcher
    // thread writes the keys under the lock.
    const auto lastKeys = [&processor]
    {
        // The stretcher thread writes these keys under the same lock, so reading them without it
        // could mix a rate and an alignment from different stretches.
        const juce::ScopedLock lock (TrimmingProbe::stretchLock (processor.dspTrimming));
        return std::pair { TrimmingProbe::lastSampleRate (processor.dspTrimming), TrimmingProbe::lastPeakAlignment (processor.dspTrimming) };
    };

    // Before any prepare the stretch runs with a 48 kHz rate and no alignment at all.
    processor.dspTrimming.stretchIR();
    ASSERT_EQ (lastKeys(), std::pair (48000.0, 0));

    AudioRoad::prepare (processor, 48000.0, 512);
    // Preparing at 48 kHz gives the 48 kHz latency of 182 as the alignment, even though the rate
    // itself does not change.
    EXPECT_EQ (lastKeys().second, 182);

    listenToTheSpaceAlone (processor);
    EXPECT_EQ (earlierDirectPeak (processor), 182);
}

TEST (AudioRoad, FirstBlockAfterPreparationAlreadyConvolvesWithTheNewResponses)
{
    // The space alone, from the first block after preparation on.
    PluginProcessor processor;
    AudioRoad::set (processor, Param::SpeakerActive, 0.0f);
    AudioRoad::set (processor, Param::Wall, 0.0f);
    AudioRoad::set (processor, Param::SpaceAmount, 1.0f);
    // Values are set before prepare, so the very first block already runs with the wet path only
    // and the 96 kHz responses.
    AudioRoad::prepare (processor, 96000.0, 512);

    juce::AudioBuffer<float> impulse (2, 4096);
    impulse.clear();
    impulse.setSample (0, 0, 0.5f);
    AudioRoad::process (processor, impulse, { 512 });

    // 264 is the 96 kHz latency, so the first block peaks where a settled instance would.
    EXPECT_EQ (AudioRoad::peakPosition (impulse, 0), 264);
}

/** An instance with a preset and a few values changed, prepared as a host does after restoring them;
    offline, so every block waits for the designs and responses of its values. */
void prepareWith (PluginProcessor& processor, const juce::String& preset,
                  std::initializer_list<std::pair<juce::String, float>> values)
{
    // Non-realtime is set before anything else so that every later block waits for its designs and
    // responses.
    processor.setNonRealtime (true);
    // The preset loads before the extra values, so those values override what the preset holds.
    processor.presetHandler->load (preset);

    for (const auto& [id, value] : values)
        AudioRoad::set (processor, id, value);

    // Preparation comes last, as a host prepares after restoring state.
    AudioRoad::prepare (processor, 48000.0, 512);
}

juce::AudioBuffer<float> render (PluginProcessor& processor, const juce::AudioBuffer<float>& input)
{
    auto output = input;
    AudioRoad::process (processor, output, { 512 });
    return output;
}

TEST (AudioRoad, NonFiniteInputSamplesCountAsSilence)
{
    // Three non-finite values are placed at samples 5000 on the left and 9000 and 9001 on the
    // right, with the same samples zeroed in the reference buffer.
    const auto nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    auto zeroed = AudioRoad::makeNoise (2, 24000, 17);
    auto bad = zeroed;

    for (const auto& [channel, index, value] : { std::tuple { 0, 5000, nan }, { 1, 9000, inf }, { 0, 9001, -inf } })
    {
        bad.setSample (channel, index, value);
        zeroed.setSample (channel, index, 0.0f);
    }

    // The comparison runs once with every stage on and once with speaker and space off, so the dry
    // route is checked as well.
    for (const auto stagesOn : { 1.0f, 0.0f })
    {
        SCOPED_TRACE (stagesOn > 0.0f ? "every stage on" : "speaker and space off");

        // Each render gets a new processor, so nothing from one render carries over into the
        // other.
        const auto renderFresh = [stagesOn] (const juce::AudioBuffer<float>& input)
        {
            PluginProcessor processor;
            prepareWith (processor, "Elevator Speaker", { { Param::SpeakerActive, stagesOn }, { Param::SpaceActive, stagesOn } });
            return render (processor, input);
        };

        // Without a tolerance the two renders must match sample for sample, so a non-finite sample
        // has to count as exact silence.
        EXPECT_TRUE (AudioRoad::haveEqualSamples (renderFresh (bad), renderFresh (zeroed)));
    }
}

TEST (AudioRoad, AStageThatOverflowsIsFiniteAgainOneBlockLater)
{
    PluginProcessor processor;
    prepareWith (processor, "Elevator Speaker", {});

    // Samples far beyond any signal overflow the filters and the convolution into infinities.
    auto audio = AudioRoad::makeNoise (2, 8192, 18);
    // The view shares memory with samples 1024 to 1535 of the audio, so scaling it by the largest
    // float turns only that stretch into overflowing values.
    juce::AudioBuffer<float> huge (audio.getArrayOfWritePointers(), 2, 1024, 512);
    huge.applyGain (std::numeric_limits<float>::max());
    audio = render (processor, audio);

    // From sample 1536 on, one 512-sample block after the huge stretch ends, every sample must be
    // finite again.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 1024 + 512; i < audio.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (audio.getSample (channel, i))) << channel << ", " << i;

    // The last block must still carry sound, so recovery cannot mean a road that stays muted.
    EXPECT_GT (audio.getMagnitude (8192 - 512, 512), 0.0f);
}

TEST (AudioRoad, AFreshOrResetInstanceSoundsAsOneAfterALeadIn)
{
    // Cathedral has the speaker off with a coloured speaker chosen; Elevator Speaker has it on.
    const struct
    {
        const char* preset;
        float spaceMix;
    } rows[] { { "Cathedral", 1.0f }, { "Cathedral", 0.25f }, { "Elevator Speaker", 0.25f } };

    const auto input = AudioRoad::makeNoise (2, 24000, 19);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.preset) + " at " + juce::String (row.spaceMix));
        // fresh is only prepared, ledIn is settled first, reset is disturbed and then reset, and
        // givenLate gets its preset and mix after preparation; all four must sound alike.
        PluginProcessor fresh, ledIn, reset, givenLate;

        for (auto* processor : { &fresh, &ledIn, &reset })
            prepareWith (*processor, row.preset, { { Param::SpaceAmount, row.spaceMix } });

        // The preset and the mix come after the preparation, as with a host's first block: no glide from
        // the instance's starting preset.
        prepareWith (givenLate, "Elevator Speaker", {});
        givenLate.presetHandler->load (row.preset);
        AudioRoad::set (givenLate, Param::SpaceAmount, row.spaceMix);

        // Only ledIn gets this lead-in; the other three must match it without one.
        AudioRoad::settle (ledIn, 1.0);

        // Reset right after the speaker switch and the mix came back: no glide from the values before.
        const auto speakerOn = reset.apvts->getRawParameterValue (Param::SpeakerActive)->load();
        // 1 − value flips the switch, and 1 − mix moves the mix to its mirror, for example 0.25 to
        // 0.75, so the reset must undo a real difference.
        AudioRoad::set (reset, Param::SpeakerActive, 1.0f - speakerOn);
        AudioRoad::set (reset, Param::SpaceAmount, 1.0f - row.spaceMix);
        render (reset, input);
        AudioRoad::set (reset, Param::SpeakerActive, speakerOn);
        AudioRoad::set (reset, Param::SpaceAmount, row.spaceMix);
        reset.reset();

        // The first latency samples are cut away, for example 182 at 48 kHz, leaving 24000 − 182 =
        // 23818 samples to compare.
        const auto afterLatency = [latency = fresh.getLatencySamples()] (const juce::AudioBuffer<float>& audio)
        {
            juce::AudioBuffer<float> tail (2, audio.getNumSamples() - latency);

            for (int channel = 0; channel < 2; ++channel)
                tail.copyFrom (channel, 0, audio, channel, latency, tail.getNumSamples());

            return tail;
        };

        // After the lead-in the convolution's partitions stand at another phase: they round differently, far below hearing.
        const auto heard = afterLatency (render (ledIn, input));
        // The tolerance of 1e-5 allows for the different rounding of the convolution's partitions
        // described above.
        EXPECT_TRUE (AudioRoad::haveEqualSamples (afterLatency (render (fresh, input)), heard, 1.0e-5f));
        EXPECT_TRUE (AudioRoad::haveEqualSamples (afterLatency (render (reset, input)), heard, 1.0e-5f));
        EXPECT_TRUE (AudioRoad::haveEqualSamples (afterLatency (render (givenLate, input)), heard, 1.0e-5f)) << "given late";
    }
}

TEST (AudioRoad, WallRestoredBeforePreparationIsDesignedForTheHostsRate)
{
    // One wall designed at 48 kHz before the host prepares at 44.1 kHz, one designed at 44.1 kHz.
    PluginProcessor early, late;
    // early gets its wall before preparation, at the rate it holds by default; late gets it after
    // preparing at 44.1 kHz.
    AudioRoad::set (early, Param::Wall, 1.0f);
    AudioRoad::prepare (early, 44100.0, 512);
    AudioRoad::prepare (late, 44100.0, 512);
    AudioRoad::set (late, Param::Wall, 1.0f);

    const auto& bands = TrimmingProbe::wallEqFilters (late.dspTrimming);
    // At least one band must be active, otherwise two inactive cascades would match without
    // showing anything.
    ASSERT_TRUE (std::any_of (bands.begin(), bands.end(), [] (const auto& band) { return band.active; }));

    for (size_t band = 0; band < TrimmingProbe::wallEqFilters (early.dspTrimming).size(); ++band)
    {
        const auto& a = TrimmingProbe::wallEqFilters (early.dspTrimming)[band];
        const auto& b = TrimmingProbe::wallEqFilters (late.dspTrimming)[band];
        EXPECT_EQ (a.active, b.active) << band;
        // Equal coefficients show that the wall set before preparation was designed again for the
        // host's rate.
        EXPECT_EQ (a.coefficients->coefficients, b.coefficients->coefficients) << band;
    }
}

TEST (AudioRoad, SpeakerFadeRunsWholeBlocksAndEndsInAClearedChain)
{
    for (const auto blockSize : { 64, 480, 512, 1000, 2048 })
    {
        SCOPED_TRACE (blockSize);
        PluginProcessor processor;
        AudioRoad::prepare (processor, 48000.0, blockSize);
        // The fade is 2640 samples at 48 kHz whatever the block size.
        ASSERT_EQ (Probe::speakerFadeLength (processor.audioRoad), 2640);

        auto noise = AudioRoad::makeNoise (2, 4 * blockSize, 2);
        AudioRoad::process (processor, noise, { blockSize });
        ASSERT_FALSE (Probe::speakerBypassed (processor.audioRoad));

        AudioRoad::set (processor, Param::SpeakerActive, 0.0f);

        // A ceiling division: with 480-sample blocks (2640 + 479) / 480 = 6, since 5 blocks give
        // only 2400; with 64 it is 42, and with 2048 it is 2.
        const auto expectedBlocks = (2640 + blockSize - 1) / blockSize;
        auto blocksRun = 0;

        // Three extra blocks show that the fade does not start again once it has ended.
        for (int block = 0; block < expectedBlocks + 3; ++block)
        {
            auto audio = AudioRoad::makeNoise (2, blockSize, 3 + block);
            const auto before = Probe::speakerFadeSamplesLeft (processor.audioRoad);
            AudioRoad::process (processor, audio, { blockSize });

            // Block 0 counts because the fade starts in it, when the count was still 0 before the
            // block.
            if (block == 0 || before > 0)
            {
                ++blocksRun;
                // After block n the count is 2640 − (n + 1) · blockSize, floored at 0; with
                // 1000-sample blocks that is 1640, then 640, then 0.
                EXPECT_EQ (Probe::speakerFadeSamplesLeft (processor.audioRoad), std::max (0, 2640 - (block + 1) * blockSize)) << block;
            }
        }

        EXPECT_EQ (blocksRun, expectedBlocks);
        EXPECT_TRUE (Probe::speakerBypassed (processor.audioRoad));

        // A cleared chain leaves no tail of the noise it filtered.
        juce::AudioBuffer<float> silence (2, blockSize);
        silence.clear();
        juce::dsp::AudioBlock<float> block (silence);
        // Feeding silence through the speaker chain shows whether its filters still hold memory of
        // the noise.
        Probe::speakerChain (processor.audioRoad).process (juce::dsp::ProcessContextReplacing<float> (block));
        EXPECT_EQ (silence.getMagnitude (0, blockSize), 0.0f);
    }
}

TEST (AudioRoad, SpeakerAmountOfExactlyZeroCountsAsOff)
{
    PluginProcessor processor;
    AudioRoad::prepare (processor, 48000.0, 512);
    auto audio = AudioRoad::makeNoise (2, 512, 15);
    AudioRoad::process (processor, audio, { 512 });
    // The default instance has the speaker switched on, so an amount of zero is the only thing
    // that turns it off below.
    ASSERT_EQ (processor.apvts->getRawParameterValue (Param::SpeakerActive)->load(), 1.0f);

    AudioRoad::set (processor, Param::SpeakerAmount, 0.0f);
    AudioRoad::process (processor, audio, { 512 });
    EXPECT_TRUE (Probe::speakerBypassed (processor.audioRoad));
    // Bypass is reported as soon as the fade starts, while 2640 − 512 = 2128 samples of the fade
    // are still left.
    EXPECT_EQ (Probe::speakerFadeSamplesLeft (processor.audioRoad), 2640 - 512);
}

TEST (AudioRoad, SpeakerSwitchedBackDuringAFadeTurnsAroundWithoutAReset)
{
    PluginProcessor processor;
    AudioRoad::prepare (processor, 48000.0, 512);

    auto noise = AudioRoad::makeNoise (2, 2048, 4);
    AudioRoad::process (processor, noise, { 512 });

    AudioRoad::set (processor, Param::SpeakerActive, 0.0f);
    auto audio = AudioRoad::makeNoise (2, 1024, 5);
    AudioRoad::process (processor, audio, { 512 });
    // Two 512-sample blocks into the fade, 2640 − 1024 = 1616 samples are left.
    EXPECT_EQ (Probe::speakerFadeSamplesLeft (processor.audioRoad), 2640 - 1024);

    AudioRoad::set (processor, Param::SpeakerActive, 1.0f);
    AudioRoad::process (processor, audio, { 512 });
    EXPECT_FALSE (Probe::speakerBypassed (processor.audioRoad));
    // Switching back leaves the count where it was, 1616, and ends the bypass without running
    // another fade step.
    EXPECT_EQ (Probe::speakerFadeSamplesLeft (processor.audioRoad), 2640 - 1024);

    // The chain still carries the noise: no reset happened.
    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    juce::dsp::AudioBlock<float> block (silence);
    Probe::speakerChain (processor.audioRoad).process (juce::dsp::ProcessContextReplacing<float> (block));
    EXPECT_GT (silence.getMagnitude (0, 512), 0.0f);
}

TEST (AudioRoad, ResetEndsAFadeOutButKeepsTheSpeakerOn)
{
    PluginProcessor processor;
    AudioRoad::prepare (processor, 48000.0, 512);
    auto audio = AudioRoad::makeNoise (2, 512, 6);
    AudioRoad::process (processor, audio, { 512 });

    // A reset while the speaker is on and no fade runs leaves it on.
    processor.reset();
    AudioRoad::process (processor, audio, { 512 });
    EXPECT_FALSE (Probe::speakerBypassed (processor.audioRoad));

    AudioRoad::set (processor, Param::SpeakerActive, 0.0f);
    AudioRoad::process (processor, audio, { 512 });
    ASSERT_GT (Probe::speakerFadeSamplesLeft (processor.audioRoad), 0);

    // A reset during the fade-out ends it at once instead of letting it run on, and the speaker
    // then stays off.
    processor.reset();
    EXPECT_EQ (Probe::speakerFadeSamplesLeft (processor.audioRoad), 0);
    AudioRoad::process (processor, audio, { 512 });
    EXPECT_TRUE (Probe::speakerBypassed (processor.audioRoad));
    EXPECT_EQ (Probe::speakerFadeSamplesLeft (processor.audioRoad), 0);
}

TEST (AudioRoad, ResetClearsTheWallsMemoryToo)
{
    PluginProcessor processor;
    AudioRoad::prepare (processor, 48000.0, 512);
    AudioRoad::set (processor, Param::Wall, 1.0f);
    auto audio = AudioRoad::makeNoise (2, 2048, 16);
    AudioRoad::process (processor, audio, { 512 });

    processor.reset();

    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    juce::dsp::AudioBlock<float> block (silence);
    // After the reset, silence fed through the wall chain must come out as exact silence.
    Probe::wallChain (processor.audioRoad).process (juce::dsp::ProcessContextReplacing<float> (block));
    EXPECT_EQ (silence.getMagnitude (0, 512), 0.0f);
}

TEST (AudioRoad, ConvolutionRunsOnForATenthOfASecondThenIsClearedOnce)
{
    for (const auto blockSize : { 64, 512, 2048 })
    {
        SCOPED_TRACE (blockSize);
        PluginProcessor processor;
        // 4800 samples is a tenth of a second at 48 kHz.
        AudioRoad::prepare (processor, 48000.0, blockSize);
        auto audio = AudioRoad::makeNoise (2, blockSize, 7);
        AudioRoad::process (processor, audio, { blockSize });

        AudioRoad::set (processor, Param::SpaceActive, 0.0f);

        // The loop runs 50 blocks past the limit; for 512-sample blocks block 9 reaches 4608 and
        // is still running, and block 10 would reach 5120, which the count holds at 4800.
        for (int block = 1; block <= 4800 / blockSize + 50; ++block)
        {
            AudioRoad::process (processor, audio, { blockSize });
            const auto stillRunning = block * blockSize < 4800;

            // The count stops at the limit: it can never wrap.
            EXPECT_EQ (Probe::samplesSinceSpaceOff (processor.audioRoad), std::min (block * blockSize, 4800)) << block;
            // The convolution counts as reset from the block that reaches 4800 samples and stays
            // so on every later block.
            EXPECT_EQ (Probe::convolutionIsReset (processor.audioRoad), ! stillRunning) << block;
        }

        // Switching the space back on sets the count to 0 and the convolution is no longer marked
        // as reset.
        AudioRoad::set (processor, Param::SpaceActive, 1.0f);
        AudioRoad::process (processor, audio, { blockSize });
        EXPECT_EQ (Probe::samplesSinceSpaceOff (processor.audioRoad), 0);
        EXPECT_FALSE (Probe::convolutionIsReset (processor.audioRoad));
    }
}

TEST (AudioRoad, SpaceMixOutsideItsRangeActsAsItsNearestEnd)
{
    PluginProcessor processor;
    AudioRoad::prepare (processor, 48000.0, 512);
    AudioRoad::installResponses (processor);
    const auto input = AudioRoad::makeNoise (2, 4096, 8);
    auto* spaceAmount = processor.apvts->getRawParameterValue (Param::SpaceAmount);

    const auto renderWith = [&] (float amount)
    {
        // Storing into the raw value skips the parameter's own range, so out-of-range and NaN
        // amounts reach the road directly.
        spaceAmount->store (amount);
        AudioRoad::settle (processor, 0.1);
        // Each render starts from a reset so that earlier renders leave nothing in the filters or
        // the convolution.
        processor.reset();
        auto output = input;
        AudioRoad::process (processor, output, { 512 });
        return output;
    };

    const auto none = renderWith (0.0f), full = renderWith (1.0f);
    // The dry render must carry sound, so matching it is more than matching silence.
    ASSERT_GT (none.getMagnitude (0, 4096), 0.0f);

    EXPECT_TRUE (AudioRoad::haveEqualSamples (renderWith (-0.5f), none));
    // A NaN amount must act like 0, the lower end.
    EXPECT_TRUE (AudioRoad::haveEqualSamples (renderWith (std::numeric_limits<float>::quiet_NaN()), none));
    EXPECT_TRUE (AudioRoad::haveEqualSamples (renderWith (1.5f), full));
}

TEST (AudioRoad, BuffersOfNoneOrThreeChannelsComeBackUntouchedAndLeaveTheHandOverWaiting)
{
    // After a first block: before it, a real-time road has new responses handed over at once.
    PluginProcessor processor;
    AudioRoad::prepare (processor, 48000.0, 512);
    AudioRoad::settle (processor, 0.01);
    // Space 12 differs from the default index, so the stretch below yields a new pair of responses
    // to hand over.
    AudioRoad::set (processor, "Space", 12.0f);
    processor.dspTrimming.stretchIR();
    ASSERT_TRUE (processor.dspTrimming.isStretchedPairWaiting());

    for (const auto channels : { 0, 3 })
    {
        for (const auto bypassed : { false, true })
        {
            auto audio = AudioRoad::makeNoise (channels, 512, 9);
            const auto input = audio;
            // Neither 0 nor 3 channels, bypassed or not, may change the audio or take the waiting
            // pair.
            AudioRoad::process (processor, audio, { 512 }, bypassed);
            EXPECT_TRUE (AudioRoad::haveEqualSamples (audio, input)) << channels << (bypassed ? " bypassed" : "");
            EXPECT_TRUE (processor.dspTrimming.isStretchedPairWaiting()) << channels;
        }
    }

    auto stereo = AudioRoad::makeNoise (2, 512, 10);
    AudioRoad::process (processor, stereo, { 512 });
    // The first stereo block takes the waiting pair.
    EXPECT_FALSE (processor.dspTrimming.isStretchedPairWaiting());
}

TEST (AudioRoad, MonoInputFillsBothChannelsAndAMonoBufferStaysMono)
{
    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();

    for (const auto& [input, output] : { std::pair { mono, stereo }, std::pair { mono, mono } })
    {
        SCOPED_TRACE (output.size());
        PluginProcessor processor;
        // The layout is set before preparation, so the road is prepared for it.
        ASSERT_TRUE (processor.setBusesLayout ({ { input }, { output } }));
        AudioRoad::prepare (processor, 48000.0, 512);
        switchEveryStageOff (processor);

        auto audio = AudioRoad::makeNoise (output.size(), 2048, 11);
        auto expected = audio;

        // With a stereo output the expected right channel is a copy of the left; with a mono
        // output the loop does not run.
        for (int channel = 1; channel < output.size(); ++channel)
            expected.copyFrom (channel, 0, audio, 0, 0, 2048);

        AudioRoad::process (processor, audio, { 512 });
        // 182 is the 48 kHz latency, so the mono input shows up delayed on every output channel.
        EXPECT_TRUE (AudioRoad::isDelayedCopy (audio, expected, 182));
    }
}

TEST (AudioRoad, BlocksLongerThanPreparedGoThroughInSlices)
{
    PluginProcessor sliced, regular;
    const auto input = AudioRoad::makeNoise (2, 3 * 512 + 17, 12);
    auto slicedOutput = input, regularOutput = input;

    for (auto* processor : { &sliced, &regular })
    {
        AudioRoad::prepare (*processor, 48000.0, 512);
        AudioRoad::installResponses (*processor);
    }

    // One block of 1553 samples, longer than the 512 the instance was prepared for, must give
    // exactly what 512-sample blocks give.
    AudioRoad::process (sliced, slicedOutput, { 3 * 512 + 17 });
    AudioRoad::process (regular, regularOutput, { 512 });

    EXPECT_TRUE (AudioRoad::haveEqualSamples (slicedOutput, regularOutput));
}

TEST (AudioRoad, BusLayoutsAreThoseTheMembersCanServe)
{
    PluginProcessor processor;
    const auto layout = [] (int inputs, int outputs)
    {
        return PluginProcessor::BusesLayout { { juce::AudioChannelSet::canonicalChannelSet (inputs) },
                                              { juce::AudioChannelSet::canonicalChannelSet (outputs) } };
    };

    const struct
    {
        int inputs, outputs;
        bool supported;
    } rows[] {
        { 0, 0, true }, { 0, 1, true }, { 0, 2, true }, { 1, 1, true }, { 1, 2, true }, { 2, 2, true },
        { 1, 0, false }, { 2, 0, false }, { 2, 1, false }, { 2, 3, false }, { 3, 3, false }, { 6, 6, false },
    };

    for (const auto& row : rows)
        EXPECT_EQ (processor.isBusesLayoutSupported (layout (row.inputs, row.outputs)), row.supported)
            << row.inputs << " in, " << row.outputs << " out";

    // A rejected layout is refused by setBusesLayout too, not only reported as unsupported.
    EXPECT_FALSE (processor.setBusesLayout (layout (2, 1)));
}

TEST (AudioRoad, BusChangesPrepareAgainOnlyOncePrepared)
{
    PluginProcessor processor;
    const auto stereo = juce::AudioChannelSet::stereo(), mono = juce::AudioChannelSet::mono();

    ASSERT_TRUE (processor.setBusesLayout ({ { mono }, { mono } }));
    // Before preparation the channel count follows the layout, but no fade length is known yet.
    EXPECT_EQ (Probe::spec (processor.audioRoad).numChannels, 1u);
    EXPECT_EQ (Probe::speakerFadeLength (processor.audioRoad), 0);

    ASSERT_TRUE (processor.setBusesLayout ({ { juce::AudioChannelSet::disabled() }, { juce::AudioChannelSet::disabled() } }));
    // Disabled buses leave the channel count as the last layout left it.
    EXPECT_EQ (Probe::spec (processor.audioRoad).numChannels, 1u);

    AudioRoad::prepare (processor, 48000.0, 512);
    ASSERT_TRUE (processor.setBusesLayout ({ { stereo }, { stereo } }));
    auto audio = AudioRoad::makeNoise (2, 512, 13);
    AudioRoad::process (processor, audio, { 512 });
    AudioRoad::set (processor, Param::SpeakerActive, 0.0f);
    AudioRoad::process (processor, audio, { 512 });
    ASSERT_GT (Probe::speakerFadeSamplesLeft (processor.audioRoad), 0);

    ASSERT_TRUE (processor.setBusesLayout ({ { mono }, { stereo } }));
    EXPECT_EQ (Probe::spec (processor.audioRoad).numChannels, 2u);
    // A layout change after preparation prepares again: the spec follows the two outputs and the
    // running fade is cleared.
    EXPECT_EQ (Probe::speakerFadeSamplesLeft (processor.audioRoad), 0);
}

TEST (AudioRoad, PreparingTwiceAlikeKeepsEverythingAndAReleasePreparesAgain)
{
    PluginProcessor processor;
    AudioRoad::prepare (processor, 48000.0, 512);
    auto audio = AudioRoad::makeNoise (2, 512, 14);
    AudioRoad::process (processor, audio, { 512 });
    AudioRoad::set (processor, Param::SpeakerActive, 0.0f);
    AudioRoad::process (processor, audio, { 512 });
    const auto fade = Probe::speakerFadeSamplesLeft (processor.audioRoad);
    ASSERT_GT (fade, 0);

    AudioRoad::prepare (processor, 48000.0, 512);
    // A second prepare with the same rate and block size keeps the running fade.
    EXPECT_EQ (Probe::speakerFadeSamplesLeft (processor.audioRoad), fade);

    processor.releaseResources();
    // After a release the maximum block size is 0, and a block processed then leaves the fade
    // untouched.
    EXPECT_EQ (Probe::spec (processor.audioRoad).maximumBlockSize, 0u);
    AudioRoad::process (processor, audio, { 512 });
    EXPECT_EQ (Probe::speakerFadeSamplesLeft (processor.audioRoad), fade);

    AudioRoad::prepare (processor, 48000.0, 512);
    // The first prepare after the release is a full one and clears the fade.
    EXPECT_EQ (Probe::speakerFadeSamplesLeft (processor.audioRoad), 0);
}

TEST (AudioRoad, TailFollowsTheSpaceAndTheReverbLengthAtOnce)
{
    PluginProcessor processor;
    AudioRoad::set (processor, "Space", 12.0f);
    AudioRoad::set (processor, Param::ReverbLength, 0.75f);

    const auto cathedral = processor.spaces.getData (12);
    ASSERT_NE (cathedral, nullptr);
    const auto reverbLength = processor.apvts->getRawParameterValue (Param::ReverbLength)->load();
    EXPECT_NEAR (reverbLength, 0.75f, 1.0e-6f);
    // The tail is the space's length in seconds times the reverb length as stored, not the exact
    // 0.75.
    EXPECT_EQ (processor.getTailLengthSeconds(), (double) (cathedral->lengthSeconds * reverbLength));

    // The parameter still holds 12, so a tail of 0 here shows that the tail follows the trimming
    // stage's own index.
    TrimmingProbe::spaceIndex (processor.dspTrimming) = 39;
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
}

TEST (AudioRoad, RestoredStateIsStretchedBeforeTheRestoreReturns)
{
    PluginProcessor processor;
    AudioRoad::prepare (processor, 96000.0, 512);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);

    for (auto* param : xml->getChildIterator())
    {
        // The space is written by its name in the state, and the reverb length as a plain number.
        if (param->getStringAttribute ("id") == "Space")
            param->setAttribute ("value", "Public Places/Cathedral");
        else if (param->getStringAttribute ("id") == Param::ReverbLength)
            param->setAttribute ("value", 1.25);
    }

    juce::AudioProcessor::copyXmlToBinary (*xml, state);
    processor.setStateInformation (state.getData(), (int) state.getSize());

    // The stretcher thread writes these keys under the lock; reading them right after the restore
    // shows the stretch was done before setStateInformation returned.
    const juce::ScopedLock lock (TrimmingProbe::stretchLock (processor.dspTrimming));
    EXPECT_EQ (TrimmingProbe::lastSpaceIndex (processor.dspTrimming), 12);
    EXPECT_EQ (TrimmingProbe::lastReverbLength (processor.dspTrimming), processor.apvts->getRawParameterValue (Param::ReverbLength)->load());
    EXPECT_NEAR (TrimmingProbe::lastReverbLength (processor.dspTrimming), 1.25f, 1.0e-6f);
    // The rate comes from the earlier prepare at 96 kHz, not from the restored state.
    EXPECT_EQ (TrimmingProbe::lastSampleRate (processor.dspTrimming), 96000.0);
}

TEST (AudioRoad, ParameterValuesThatAreNoNumberChangeNothing)
{
    PluginProcessor processor;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto amount = TrimmingProbe::speakerAmount (processor.dspTrimming).load();
    const auto length = TrimmingProbe::reverbLength (processor.dspTrimming).load();

    for (const auto* id : { "SpeakerAmount", "Wall", "Speaker", "Space", "ReverbLength" })
        processor.parameterChanged (id, nan);

    EXPECT_EQ (TrimmingProbe::speakerAmount (processor.dspTrimming), amount);
    // The wall amount and the space index are compared with 0 and 3, the values the test expects a
    // new instance to hold.
    EXPECT_EQ (TrimmingProbe::wallAmount (processor.dspTrimming), 0.0f);
    EXPECT_EQ (TrimmingProbe::reverbLength (processor.dspTrimming), length);
    EXPECT_EQ (TrimmingProbe::spaceIndex (processor.dspTrimming), 3);
}

} // namespace
