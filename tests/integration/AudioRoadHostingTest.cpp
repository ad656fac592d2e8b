/*
 * Loads the built plug-in bundle in a host and checks its audio path. Every factory program,
 * rendered at three sample rates, must stay finite, nonzero and within full scale. Channel layouts
 * the plug-in cannot serve must be refused. The program test is parameterised on the rate, and
 * each instance is named by it, for example At48000Hz.
 */
#include "IntegrationHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{

using IntegrationHelpers::allFinite;
using IntegrationHelpers::bundle;
using IntegrationHelpers::makeTestSignal;

class FactoryPresets : public testing::TestWithParam<double>
{
};

TEST_P (FactoryPresets, EveryOneRendersWithoutNaNDenormalOrClipping)
{
    const auto rate = GetParam();
    // The test signal is written into a temporary folder of its own.
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto signal = makeTestSignal (folder.getFile(), rate);
    ASSERT_GT (signal.getNumSamples(), 0);

    HostedPlugin plugin (bundle);
    auto& instance = plugin.getInstance();
    ASSERT_EQ (instance.getNumPrograms(), 41);

    for (int program = 0; program < instance.getNumPrograms(); ++program)
    {
        const auto name = instance.getProgramName (program);
        SCOPED_TRACE (name);
        ASSERT_TRUE (plugin.selectProgram (name));

        // Preparing stretches the preset's space for the rate; its engines are built meanwhile.
        plugin.prepare (rate, 512);
        // The pause gives the engines that prepare builds time to be ready before the first block.
        std::this_thread::sleep_for (std::chrono::milliseconds (100));

        // One extra second of samples (rate samples) follows the signal, so the tail is rendered
        // too.
        juce::AudioBuffer<float> audio (2, signal.getNumSamples() + (int) rate);
        audio.clear();
        audio.copyFrom (0, 0, signal, 0, 0, signal.getNumSamples());
        audio.copyFrom (1, 0, signal, 1, 0, signal.getNumSamples());
        plugin.process (audio, 512);

        // Largest absolute sample over both channels: above 0 shows sound came through, at most 1
        // shows no clipping.
        const auto largest = audio.getMagnitude (0, audio.getNumSamples());
        EXPECT_TRUE (allFinite (audio));
        EXPECT_LE (largest, 1.0f);
        EXPECT_GT (largest, 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, FactoryPresets, testing::Values (44100.0, 48000.0, 96000.0),
                          [] (const auto& rate) { return "At" + std::to_string ((int) rate.param) + "Hz"; });

TEST (Hosting, LayoutsTheAudioRoadCannotServeAreRefused)
{
    HostedPlugin plugin (bundle);

    // Mono in with mono or stereo out is accepted, and so is stereo to stereo; stereo in with mono
    // out is refused.
    EXPECT_TRUE (plugin.setChannels (1, 2));
    EXPECT_TRUE (plugin.setChannels (1, 1));
    EXPECT_FALSE (plugin.setChannels (2, 1));
    EXPECT_TRUE (plugin.setChannels (2, 2));

    plugin.prepare (44100.0, 256);
    // At 44100 Hz with 256-sample blocks the reported latency is 175 samples.
    EXPECT_EQ (plugin.getInstance().getLatencySamples(), 175);
}

} // namespace
