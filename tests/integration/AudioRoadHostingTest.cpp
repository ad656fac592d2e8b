#include "IntegrationHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{

using IntegrationHelpers::allFinite;
using IntegrationHelpers::bundle;

juce::String runHostTool (const juce::StringArray& arguments)
{
    juce::StringArray command { KORVANE_HOST_TOOL };
    command.addArray (arguments);

    juce::ChildProcess tool;

    if (! tool.start (command))
        return "cannot start the host tool";

    const auto output = tool.readAllProcessOutput();
    return tool.getExitCode() == 0 ? juce::String() : output;
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

/** The host tool's test signal: plucked notes, clicks and noise bursts, a sweep. */
juce::AudioBuffer<float> makeTestSignal (const juce::File& folder, double rate)
{
    const auto file = folder.getChildFile ("signal.wav");
    const auto error = runHostTool ({ "signal", file.getFullPathName(), "--seconds", "3", "--rate", juce::String (rate) });
    EXPECT_TRUE (error.isEmpty()) << error;
    return readWav (file);
}

class FactoryPresets : public testing::TestWithParam<double>
{
};

TEST_P (FactoryPresets, EveryOneRendersWithoutNaNDenormalOrClipping)
{
    const auto rate = GetParam();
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
        std::this_thread::sleep_for (std::chrono::milliseconds (100));

        juce::AudioBuffer<float> audio (2, signal.getNumSamples() + (int) rate);
        audio.clear();
        audio.copyFrom (0, 0, signal, 0, 0, signal.getNumSamples());
        audio.copyFrom (1, 0, signal, 1, 0, signal.getNumSamples());
        plugin.process (audio, 512);

        const auto largest = audio.getMagnitude (0, audio.getNumSamples());
        EXPECT_TRUE (allFinite (audio));
        EXPECT_LE (largest, 1.0f);
        EXPECT_GT (largest, 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, FactoryPresets, testing::Values (44100.0, 48000.0, 96000.0),
                          [] (const auto& rate) { return "At" + std::to_string ((int) rate.param) + "Hz"; });

TEST (HostTool, BypassedRenderIsTheInputDelayedByTheLatency)
{
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto input = makeTestSignal (folder.getFile(), 48000.0);
    const auto output = folder.getFile().getChildFile ("out.wav");

    for (const auto* channels : { "--stereo", "--mono" })
    {
        SCOPED_TRACE (channels);
        juce::StringArray arguments { "render", bundle.getFullPathName(), folder.getFile().getChildFile ("signal.wav").getFullPathName(),
                                      output.getFullPathName(), "--bypass" };

        // A mono input reaches both channels.
        if (juce::String (channels) == "--mono")
            arguments.add (channels);

        const auto error = runHostTool (arguments);
        ASSERT_TRUE (error.isEmpty()) << error;

        const auto rendered = readWav (output);
        ASSERT_EQ (rendered.getNumSamples(), input.getNumSamples());
        auto mismatches = 0;

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto source = juce::String (channels) == "--mono" ? 0 : channel;

            for (int i = 0; i < rendered.getNumSamples(); ++i)
            {
                const auto expected = i >= 182 ? input.getSample (source, i - 182) : 0.0f;
                mismatches += rendered.getSample (channel, i) == expected ? 0 : 1;
            }
        }

        EXPECT_EQ (mismatches, 0);
    }
}

TEST (HostTool, AnOfflineRenderRightAfterChoosingCathedralHasItsReverbFromTheFirstBlock)
{
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto signal = makeTestSignal (folder.getFile(), 48000.0);
    const auto output = folder.getFile().getChildFile ("out.wav");

    // The tool prepares the plug-in before it chooses the space, as a host does when the user picks one.
    const auto error = runHostTool ({ "render", bundle.getFullPathName(), folder.getFile().getChildFile ("signal.wav").getFullPathName(),
                                      output.getFullPathName(), "--param", "Space=Cathedral" });
    ASSERT_TRUE (error.isEmpty()) << error;
    const auto rendered = readWav (output);

    // The same space chosen before preparing: it is in place before the first block.
    HostedPlugin plugin (bundle);
    ASSERT_TRUE (plugin.setParameterText ("Space", "Cathedral"));
    plugin.prepare (48000.0, 512);
    auto expected = signal;
    plugin.process (expected, 512);

    ASSERT_EQ (rendered.getNumSamples(), expected.getNumSamples());
    const auto tolerance = 1.0e-4f * expected.getMagnitude (0, expected.getNumSamples());
    auto firstDifferent = -1;

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < expected.getNumSamples() && firstDifferent < 0; ++i)
            if (std::abs (rendered.getSample (channel, i) - expected.getSample (channel, i)) > tolerance)
                firstDifferent = i;

    EXPECT_EQ (firstDifferent, -1) << "the render differs from sample " << firstDifferent;
}

TEST (Hosting, LayoutsTheAudioRoadCannotServeAreRefused)
{
    HostedPlugin plugin (bundle);

    EXPECT_TRUE (plugin.setChannels (1, 2));
    EXPECT_TRUE (plugin.setChannels (1, 1));
    EXPECT_FALSE (plugin.setChannels (2, 1));
    EXPECT_TRUE (plugin.setChannels (2, 2));

    plugin.prepare (44100.0, 256);
    EXPECT_EQ (plugin.getInstance().getLatencySamples(), 175);
}

} // namespace
