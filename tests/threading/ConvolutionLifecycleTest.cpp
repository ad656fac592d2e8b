#include "dsp/ConvolutionTestHelpers.h"

#include "dsp/TrueStereoConvolution.h"

#include <gtest/gtest.h>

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

} // namespace
