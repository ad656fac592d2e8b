#include "HostedPlugin.h"

#include <gtest/gtest.h>

namespace
{

const juce::File bundle (KORVANE_VST3_BUNDLE);

bool allFinite (const juce::AudioBuffer<float>& audio)
{
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! std::isfinite (audio.getSample (ch, i)) || std::fpclassify (audio.getSample (ch, i)) == FP_SUBNORMAL)
                return false;

    return true;
}

TEST (Hosting, DescribesThePlugIn)
{
    HostedPlugin plugin (bundle);
    const auto& description = plugin.getDescription();

    EXPECT_EQ (description.name, "Tolvern Korvane");
    EXPECT_EQ (description.manufacturerName, "Tolvern");
    EXPECT_EQ (description.version, "1.1.4");
    EXPECT_EQ (description.category, "Fx|Reverb");
    EXPECT_FALSE (description.isInstrument);
}

TEST (Hosting, ProcessesAtCommonRatesAndBlockSizes)
{
    HostedPlugin plugin (bundle);
    juce::Random random (7);

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto block : { 64, 512, 1024 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (block) + " samples");
            plugin.prepare (rate, block);
            EXPECT_EQ (plugin.getInstance().getTotalNumInputChannels(), 2);
            EXPECT_EQ (plugin.getInstance().getTotalNumOutputChannels(), 2);

            juce::AudioBuffer<float> audio (2, block * 4 + 17);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < audio.getNumSamples(); ++i)
                    audio.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

            plugin.process (audio, block);
            EXPECT_TRUE (allFinite (audio));
            plugin.release();
        }
    }
}

TEST (Hosting, StateReadsBackByteIdentical)
{
    HostedPlugin plugin (bundle);
    const auto saved = plugin.getComponentState();

    plugin.setComponentState (saved);
    EXPECT_EQ (plugin.getComponentState(), saved);
}

TEST (Hosting, UnloadAndReloadInOneProcess)
{
    for (int round = 0; round < 3; ++round)
    {
        HostedPlugin plugin (bundle);
        plugin.prepare (48000.0, 256);
        juce::AudioBuffer<float> audio (2, 256);
        audio.clear();
        plugin.process (audio, 256);
    }
}

TEST (HostTool, InfoShowsTheIdentity)
{
    juce::ChildProcess tool;
    ASSERT_TRUE (tool.start (juce::StringArray { KORVANE_HOST_TOOL, "info", bundle.getFullPathName() }));
    const auto output = tool.readAllProcessOutput();

    EXPECT_EQ (tool.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("name: Tolvern Korvane")) << output;
    EXPECT_TRUE (output.contains ("vendor: Tolvern")) << output;
    EXPECT_TRUE (output.contains ("version: 1.1.4")) << output;
}

} // namespace
