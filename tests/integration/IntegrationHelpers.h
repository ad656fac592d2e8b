#pragma once

#include "HostedPlugin.h"

#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace IntegrationHelpers
{

inline const juce::File bundle { KORVANE_VST3_BUNDLE };

/** True when every sample is finite and none is subnormal: what validators reject in a plug-in's output. */
inline bool allFinite (const juce::AudioBuffer<float>& audio)
{
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! std::isfinite (audio.getSample (ch, i)) || std::fpclassify (audio.getSample (ch, i)) == FP_SUBNORMAL)
                return false;

    return true;
}

inline void fillWithNoise (juce::AudioBuffer<float>& audio, juce::Random& random, float level = 0.5f)
{
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (ch, i, level * (random.nextFloat() * 2.0f - 1.0f));
}

/** Runs the call on a thread of the host's other than its message thread, and waits for it. */
inline void onWorkerThread (const std::function<void()>& call)
{
    std::thread worker (call);
    worker.join();
}

/** The host's own copy of the plug-in's eight parameters (without its bypass and program parameters). */
inline std::vector<float> hostsValues (HostedPlugin& plugin)
{
    std::vector<float> values;

    for (int i = 0; i < 8; ++i)
        values.push_back (plugin.getInstance().getParameters()[i]->getValue());

    return values;
}

/** The plug-in's own values after the host chose that program, as a host sees them once it has handed the
    plug-in's state to its edit controller. */
inline std::vector<float> valuesOfProgram (int program)
{
    HostedPlugin plugin (bundle);
    plugin.getInstance().setCurrentProgram (program);
    plugin.setComponentState (plugin.getComponentState());
    return hostsValues (plugin);
}

struct ToolRun
{
    int exitCode = -1;
    juce::String output;
};

/** Runs the command-line host with these arguments; its standard output and error together. */
inline ToolRun runHostTool (const juce::StringArray& arguments)
{
    juce::StringArray command { KORVANE_HOST_TOOL };
    command.addArray (arguments);

    juce::ChildProcess tool;

    if (! tool.start (command))
        return { -1, "cannot start the host tool" };

    auto output = tool.readAllProcessOutput();

    // Until the process is reaped, the framework reports an exit code of 0.
    if (! tool.waitForProcessToFinish (120000))
        return { -1, output + "\n(still running)" };

    return { (int) tool.getExitCode(), output };
}

inline juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

/** The host tool's test signal, written to folder/signal.wav: plucked notes, clicks and noise bursts, a sweep. */
inline juce::AudioBuffer<float> makeTestSignal (const juce::File& folder, double rate)
{
    const auto file = folder.getChildFile ("signal.wav");
    const auto run = runHostTool ({ "signal", file.getFullPathName(), "--seconds", "3", "--rate", juce::String (rate) });
    return run.exitCode == 0 ? readWav (file) : juce::AudioBuffer<float>();
}

} // namespace IntegrationHelpers
