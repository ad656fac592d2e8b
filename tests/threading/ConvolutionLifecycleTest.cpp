#include "dsp/ConvolutionTestHelpers.h"

#include "dsp/TrueStereoConvolution.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

namespace
{

using ConvolutionTestHelpers::decayingNoise;
using ConvolutionTestHelpers::directTrueStereo;
using ConvolutionTestHelpers::makeResponse;
using ConvolutionTestHelpers::Paths;
using Tolvern::Korvane::TrueStereoConvolution;

int countThreads()
{
    const std::filesystem::directory_iterator tasks ("/proc/self/task");
    return (int) std::distance (begin (tasks), end (tasks));
}

Paths makePaths (int length, juce::int64 seed)
{
    return { decayingNoise (length, seed), decayingNoise (length, seed + 1), decayingNoise (length, seed + 2),
             decayingNoise (length, seed + 3) };
}

void load (TrueStereoConvolution& convolution, const Paths& paths)
{
    convolution.loadImpulseResponses (makeResponse (paths.leftToLeft, paths.leftToRight),
                                      makeResponse (paths.rightToLeft, paths.rightToRight), 48000.0);
}

void processInBlocks (TrueStereoConvolution& convolution, juce::dsp::AudioBlock<float> audio)
{
    for (size_t start = 0; start < audio.getNumSamples(); start += 512)
    {
        auto block = audio.getSubBlock (start, std::min<size_t> (512, audio.getNumSamples() - start));
        convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
    }
}

void runLoaded (TrueStereoConvolution& convolution, int seconds)
{
    auto noise = DspTestHelpers::makeNoise (2, seconds * 48000, 7);
    processInBlocks (convolution, juce::dsp::AudioBlock<float> (noise));
}

TEST (ConvolutionLifecycle, DestroyingInstancesWhileTheirJobsRunLeavesNoThread)
{
    // The thread sanitizer starts a thread of its own along with the first one: it exists before counting.
    std::thread ([] {}).join();
    const auto before = countThreads();
    const auto paths = makePaths (400000, 1);

    // Four at once, each destroyed on its own thread right after its blocks posted jobs to the workers.
    std::vector<std::thread> instances;

    for (int i = 0; i < 4; ++i)
    {
        instances.emplace_back ([&paths]
        {
            TrueStereoConvolution convolution;
            load (convolution, paths);
            convolution.prepare (DspTestHelpers::makeSpec());
            EXPECT_GT (convolution.getFigures().workers, 0);
            runLoaded (convolution, 3);

            // A second response is being built while the instance goes.
            load (convolution, paths);
        });
    }

    for (auto& instance : instances)
        instance.join();

    EXPECT_EQ (countThreads(), before);
}

TEST (ConvolutionLifecycle, AResponseLoadedDuringProcessingSoundsAfterTheCrossfadeAsIfItHadHeardEverything)
{
    const auto oldPaths = makePaths (30000, 10), newPaths = makePaths (20000, 20);
    TrueStereoConvolution convolution;
    load (convolution, oldPaths);
    convolution.prepare (DspTestHelpers::makeSpec());

    auto output = DspTestHelpers::makeNoise (2, 48000, 3);
    auto input = output;
    constexpr int switchAt = 10 * 512;
    juce::dsp::AudioBlock<float> whole (output);
    processInBlocks (convolution, whole.getSubBlock (0, switchAt));

    // As in an offline render: the next block waits for the new engine, which has taken in the input before
    // it, so the reverb of that input rings on through the switch.
    load (convolution, newPaths);
    convolution.setNonRealtime (true);
    processInBlocks (convolution, whole.getSubBlock (switchAt));

    const auto expected = directTrueStereo (input, newPaths);
    const auto fadeEnd = switchAt + (int) (TrueStereoConvolution::crossfadeSeconds * 48000.0);

    auto error = 0.0f, peak = 0.0f;

    for (int channel = 0; channel < 2; ++channel)
    {
        for (int i = fadeEnd; i < output.getNumSamples(); ++i)
        {
            error = std::max (error, std::abs (output.getSample (channel, i) - expected.getSample (channel, i)));
            peak = std::max (peak, std::abs (expected.getSample (channel, i)));
        }
    }

    EXPECT_LE (error, 1.0e-5f * peak);

    // Before the end of the fade the old response still sounds.
    EXPECT_GT (std::abs (output.getSample (0, switchAt + 100) - expected.getSample (0, switchAt + 100)), 1.0e-3f);
}

/** A click of random height every `spacing` samples: sparse, so that its direct convolution is cheap. */
juce::AudioBuffer<float> makeClicks (int numSamples, int spacing, juce::int64 seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> clicks (2, numSamples);
    clicks.clear();

    for (int at = 0; at < numSamples; at += spacing)
        for (int channel = 0; channel < 2; ++channel)
            clicks.setSample (channel, at, random.nextFloat() - 0.5f);

    return clicks;
}

TEST (ConvolutionLifecycle, ANewResponseIsTakenOverSoonAlthoughTheBuilderMissesEveryBlockBoundary)
{
    // The builder is held back after each catch-up while blocks keep coming, or the blocks come back to back,
    // faster than real time: either way the engine it offers is behind the stream when the audio thread sees it.
    const struct
    {
        const char* what;
        int holdMicroseconds, pauseMicroseconds;
    } schedules[] { { "builder held back", 20000, 200 }, { "blocks faster than real time", 0, 0 } };

    using Tolvern::Korvane::TrueStereoConvolutionProbe;
    constexpr int blockSize = 512, maximumBlocks = 3000, blocksAfterSwitch = 60, loadBlock = 100;
    const auto oldPaths = makePaths (20000, 30), newPaths = makePaths (20000, 40);
    const auto input = makeClicks (maximumBlocks * blockSize, 997, 8);

    for (const auto& schedule : schedules)
    {
        SCOPED_TRACE (schedule.what);
        TrueStereoConvolution convolution;
        load (convolution, oldPaths);
        convolution.prepare (DspTestHelpers::makeSpec (48000.0, blockSize));
        TrueStereoConvolutionProbe::builder (convolution).holdOffersForTesting (schedule.holdMicroseconds);

        auto output = input;
        auto offeredAt = -1, switchedAt = -1, block = 0;

        for (; block < maximumBlocks && (switchedAt < 0 || block < switchedAt + blocksAfterSwitch); ++block)
        {
            if (block == loadBlock)
                load (convolution, newPaths);

            if (offeredAt < 0 && block > loadBlock && TrueStereoConvolutionProbe::builder (convolution).hasBuilt())
                offeredAt = block;

            juce::dsp::AudioBlock<float> audio (output);
            auto slice = audio.getSubBlock ((size_t) (block * blockSize), blockSize);
            convolution.process (juce::dsp::ProcessContextReplacing<float> (slice));

            if (switchedAt < 0 && convolution.getFigures().switches > 0)
                switchedAt = block;

            std::this_thread::sleep_for (std::chrono::microseconds (schedule.pauseMicroseconds));
        }

        ASSERT_GE (switchedAt, 0) << "the new response was not taken over in " << maximumBlocks << " blocks";

        // The engine on offer had taken in the input up to its response's load at least: the audio thread
        // takes it at once and closes the gap by a block per block.
        if (offeredAt >= 0)
        {
            EXPECT_LE (switchedAt - offeredAt, offeredAt - loadBlock + 2);
        }

        const auto length = block * blockSize;
        juce::AudioBuffer<float> heard (2, length);

        for (int channel = 0; channel < 2; ++channel)
            heard.copyFrom (channel, 0, input, channel, 0, length);

        const auto expected = directTrueStereo (heard, newPaths);
        const auto fadeEnd = switchedAt * blockSize + (int) (TrueStereoConvolution::crossfadeSeconds * 48000.0);

        auto error = 0.0f, peak = 0.0f;

        for (int channel = 0; channel < 2; ++channel)
        {
            for (int i = fadeEnd; i < length; ++i)
            {
                error = std::max (error, std::abs (output.getSample (channel, i) - expected.getSample (channel, i)));
                peak = std::max (peak, std::abs (expected.getSample (channel, i)));
            }
        }

        EXPECT_LE (error, 1.0e-5f * peak);
    }
}

} // namespace
