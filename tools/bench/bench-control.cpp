// How long the control path keeps a choice from being heard: the time from choosing the preset
// "The Almighty" (Kelvoria at reverb length 1.5), or from a state restore naming it, until its space sounds,
// at 48, 96 and 192 kHz; and how long a restore takes that names "The Almighty" but holds other values, so
// that the stretch the preset's load starts is superseded at once. Blocks run at the pace of real time;
// the choice is made on another thread, as an editor or a host does.

#include "ConvolutionEngines.h"

#include "core/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace
{

using Tolvern::Korvane::PluginProcessor;

constexpr int blockSize = 512;
constexpr double giveUpSeconds = 60.0;
const char* const almighty = "The Almighty";
const char* const defaultPreset = "Elevator Speaker";

struct Result
{
    double untilSounds = -1.0;
    double callSeconds = 0.0;
};

std::map<std::string, Result> results;

void setParameter (PluginProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.apvts->getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

float parameterValue (PluginProcessor& processor, const char* id)
{
    return processor.apvts->getRawParameterValue (id)->load();
}

/** "The Almighty" in every value but its space and reverb length, which are the default preset's, prepared
    as a host does; prepareToPlay stretches and builds the engines before it returns. */
std::unique_ptr<PluginProcessor> makeProcessor (double rate)
{
    auto processor = std::make_unique<PluginProcessor>();
    const auto stereo = juce::AudioChannelSet::stereo();
    processor->setBusesLayout ({ { stereo }, { stereo } });
    const auto space = parameterValue (*processor, "Space");
    const auto reverbLength = parameterValue (*processor, "ReverbLength");
    processor->presetHandler->load (almighty);
    setParameter (*processor, "Space", space);
    setParameter (*processor, "ReverbLength", reverbLength);
    processor->setRateAndBufferSizeDetails (rate, blockSize);
    processor->prepareToPlay (rate, blockSize);
    return processor;
}

/** Runs two equal processors on the same noise in real time; at the start another thread runs change on
    one of them. Returns the time until their outputs first differ, and how long change took. */
template <typename Change>
Result timeUntilHeard (double rate, Change&& change)
{
    const auto changed = makeProcessor (rate);
    const auto unchanged = makeProcessor (rate);
    Result result;
    const auto start = std::chrono::steady_clock::now();

    std::thread chooser ([&]
    {
        change (*changed);
        result.callSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    });

    result.untilSounds = bench::secondsUntilOutputsDiffer (*changed, *unchanged, rate, blockSize, giveUpSeconds, start);
    chooser.join();
    return result;
}

juce::MemoryBlock almightyState()
{
    PluginProcessor processor;
    processor.presetHandler->load (almighty);
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

/** The default preset's values under the name "The Almighty": the restore loads that preset first. */
juce::MemoryBlock defaultValuesNamedAlmighty()
{
    PluginProcessor processor;
    processor.presetHandler->load (defaultPreset);
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    auto xml = PluginProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    xml->setAttribute ("PresetName", almighty);
    PluginProcessor::copyXmlToBinary (*xml, blob);
    return blob;
}

std::string key (const char* what, double rate)
{
    return std::string (what) + " at " + std::to_string ((int) rate) + " Hz";
}

void record (benchmark::State& state, const std::string& name, const Result& result)
{
    state.SetIterationTime (std::max (result.untilSounds, result.callSeconds));
    state.counters["until_heard_s"] = result.untilSounds;
    state.counters["call_s"] = result.callSeconds;
    results[name] = result;
}

void choosePreset (benchmark::State& state)
{
    const auto rate = (double) state.range (0);

    for (auto _ : state)
        record (state, key ("choose", rate),
                timeUntilHeard (rate, [] (PluginProcessor& p) { p.presetHandler->load (almighty); }));
}

void restoreState (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const auto blob = almightyState();

    for (auto _ : state)
        record (state, key ("restore", rate), timeUntilHeard (rate, [&] (PluginProcessor& p)
        {
            p.setStateInformation (blob.getData(), (int) blob.getSize());
        }));
}

/** The restore's own duration; its values equal the current ones, so nothing new is heard. */
void restoreOtherValues (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const auto blob = defaultValuesNamedAlmighty();

    for (auto _ : state)
    {
        PluginProcessor processor;
        const auto stereo = juce::AudioChannelSet::stereo();
        processor.setBusesLayout ({ { stereo }, { stereo } });
        processor.presetHandler->load (defaultPreset);
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);

        const auto start = std::chrono::steady_clock::now();
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        Result result;
        result.callSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        record (state, key ("restore naming it, default values", rate), result);
    }
}

BENCHMARK (choosePreset)->ArgName ("rate")->Arg (48000)->Arg (96000)->Arg (192000)
    ->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (restoreState)->ArgName ("rate")->Arg (48000)->Arg (96000)->Arg (192000)
    ->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (restoreOtherValues)->ArgName ("rate")->Arg (48000)->Arg (192000)
    ->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);

void printSummary()
{
    std::printf ("\n\"%s\" until heard (seconds; blocks of %d in real time):\n", almighty, blockSize);

    for (const auto& [name, result] : results)
        std::printf ("%-50s until heard %7.3f   call %7.3f\n", name.c_str(), result.untilSounds, result.callSeconds);
}

} // namespace

int main (int argc, char** argv)
{
    // Processors make their icons under the message-manager lock: this thread is the message thread.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return bench::runBenchmarks (argc, argv, printSummary);
}
