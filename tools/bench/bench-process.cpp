// What the processor's audio road costs on the audio thread: processBlock per block, as a fraction of the
// block period (mean, 99th percentile, worst), for the default preset and "The Almighty" (Kelvoria at
// reverb length 1.5) at 48 and 96 kHz in blocks of 64, 512 and 2048 samples, and for every factory preset
// at 48 kHz in blocks of 512 against the targets (mean under 5 %, worst under 50 %). Also the time the
// stretcher takes for Kelvoria at reverb length 1.5, and the four-path convolution of the same stretched
// responses through our TrueStereoConvolution and through zita-convolver side by side. Blocks arrive at the
// pace of real time on a thread with real-time priority when allowed. A space change in the middle of a run
// is timed in bench-handover.

#include "ConvolutionEngines.h"

#include "core/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tolvern::Korvane
{

/** Makes the next stretch run although its keys are those of the last one, and tells the space in force. */
struct DspTrimmingProbe
{
    static void forgetLastStretch (DspTrimming& trimming)
    {
        const juce::ScopedLock lock (trimming.stretchLock);
        trimming.lastSpaceIndex = -1;
    }

    static int spaceIndex (const DspTrimming& trimming)    { return trimming.spaceIndex.load(); }
};

} // namespace Tolvern::Korvane

namespace
{

using Tolvern::Korvane::PluginProcessor;
using TrimmingProbe = Tolvern::Korvane::DspTrimmingProbe;

constexpr double warmUpSeconds = 1.0;
constexpr double timedSeconds = 10.0;
constexpr double sweepWarmUpSeconds = 0.5;
constexpr double sweepSeconds = 3.0;
constexpr double meanTarget = 0.05;
constexpr double worstTarget = 0.5;

const char* const defaultPreset = "Elevator Speaker";
const char* const almighty = "The Almighty";

/** A processor as a host runs it: stereo buses, the preset loaded, prepared, and the preset's responses
    built into the convolution engines at once rather than on their loader threads. */
std::unique_ptr<PluginProcessor> makeProcessor (const juce::String& preset, double rate, int blockSize)
{
    auto processor = std::make_unique<PluginProcessor>();
    const auto stereo = juce::AudioChannelSet::stereo();
    processor->setBusesLayout ({ { stereo }, { stereo } });
    processor->presetHandler->load (preset);
    processor->setRateAndBufferSizeDetails (rate, blockSize);
    processor->prepareToPlay (rate, blockSize);
    processor->dspTrimming.stretchIR();
    processor->audioRoad.applyTrimmingNow();
    processor->prepareToPlayWithChannels();
    return processor;
}

void processThrough (PluginProcessor& processor, juce::AudioBuffer<float>& block)
{
    static juce::MidiBuffer midi;
    processor.processBlock (block, midi);
    benchmark::DoNotOptimize (block.getReadPointer (0));
}

void report (benchmark::State& state, const bench::Figures& figures, int blockSize, double rate)
{
    state.SetIterationTime (figures.mean * blockSize / rate);
    state.counters["mean"] = figures.mean;
    state.counters["p99"] = figures.p99;
    state.counters["worst"] = figures.worst;
    state.counters["cpu_load"] = figures.cpuLoad;
}

std::map<std::string, bench::Figures> blockResults;
std::vector<std::pair<std::string, bench::Figures>> presetResults;
std::map<double, double> stretchSeconds;
std::map<std::string, bench::Figures> convolutionResults;
std::vector<std::string> convolvedResponses;

std::string key (const std::string& what, double rate, int blockSize)
{
    return what + "|" + std::to_string ((int) rate) + "|" + std::to_string (blockSize);
}

void processBlock (benchmark::State& state)
{
    const auto* preset = state.range (0) == 0 ? defaultPreset : almighty;
    const auto rate = (double) state.range (1);
    const auto blockSize = (int) state.range (2);
    const auto processor = makeProcessor (preset, rate, blockSize);

    for (auto _ : state)
    {
        const auto figures = bench::timeBlocks ([&] (auto& block) { processThrough (*processor, block); },
                                                blockSize, rate, warmUpSeconds, timedSeconds);
        report (state, figures, blockSize, rate);
        blockResults[key (preset, rate, blockSize)] = figures;
    }
}

void everyPreset (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    std::vector<juce::String> names;

    {
        const auto probe = std::make_unique<PluginProcessor>();
        const juce::ScopedLock lock (probe->presetHandler->listLock);

        for (const auto& preset : probe->presetHandler->factoryPresets)
            names.push_back (preset.name());
    }

    for (auto _ : state)
    {
        auto worstMean = 0.0, worstBlock = 0.0;

        for (const auto& name : names)
        {
            const auto processor = makeProcessor (name, rate, blockSize);
            const auto figures = bench::timeBlocks ([&] (auto& block) { processThrough (*processor, block); },
                                                    blockSize, rate, sweepWarmUpSeconds, sweepSeconds);
            presetResults.emplace_back (name.toStdString(), figures);
            worstMean = std::max (worstMean, figures.mean);
            worstBlock = std::max (worstBlock, figures.worst);
        }

        state.SetIterationTime (1.0);
        state.counters["largest_mean"] = worstMean;
        state.counters["largest_worst"] = worstBlock;
    }
}

void stretchKelvoria (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const auto processor = makeProcessor (almighty, rate, 512);
    auto& trimming = processor->dspTrimming;

    for (auto _ : state)
    {
        TrimmingProbe::forgetLastStretch (trimming);
        const auto start = std::chrono::steady_clock::now();
        trimming.stretchIR();
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime (seconds);
        stretchSeconds[rate] = seconds;
    }
}

/** The stretched pair of a preset's space at 48 kHz, as the stretcher hands it to the convolution. */
const bench::Response& stretchedResponse (int which)
{
    static const auto responses = []
    {
        std::vector<bench::Response> result;

        for (const auto* preset : { defaultPreset, almighty })
        {
            auto processor = std::make_unique<PluginProcessor>();
            processor->presetHandler->load (preset);
            processor->setRateAndBufferSizeDetails (48000.0, 512);
            processor->prepareToPlay (48000.0, 512);

            // prepareToPlay handed its pair over; one more stretch makes a copy to take.
            auto& trimming = processor->dspTrimming;

            TrimmingProbe::forgetLastStretch (trimming);
            trimming.stretchIR();
            auto* pair = trimming.takeStretchedPair();
            const auto space = processor->spaces.getName ((unsigned int) TrimmingProbe::spaceIndex (trimming));
            result.push_back ({ space.toStdString() + (std::string (preset) == almighty ? " x1.5" : ""),
                                pair->fromLeft, pair->fromRight, pair->sampleRate });
            trimming.giveBackStretchedPair (pair);
        }

        return result;
    }();

    return responses[(size_t) which];
}

template <typename EngineType>
void convolution (benchmark::State& state, const char* engineName)
{
    const auto& response = stretchedResponse ((int) state.range (0));
    const auto blockSize = (int) state.range (1);
    EngineType engine (response, blockSize);

    if (! bench::convolvesWith (engine, response, blockSize))
    {
        state.SkipWithError ("the engine does not convolve with the response");
        return;
    }

    for (auto _ : state)
    {
        const auto figures = bench::timeBlocks ([&] (auto& block) { engine.process (block); },
                                                blockSize, response.sampleRate, warmUpSeconds, timedSeconds);
        report (state, figures, blockSize, response.sampleRate);
        convolutionResults[key (std::string (engineName) + "|" + response.name, response.sampleRate, blockSize)] = figures;

        if (std::find (convolvedResponses.begin(), convolvedResponses.end(), response.name) == convolvedResponses.end())
            convolvedResponses.push_back (response.name);
    }
}

void ours (benchmark::State& state)    { convolution<bench::OurEngine> (state, "ours"); }
void zita (benchmark::State& state)    { convolution<bench::ZitaEngine> (state, "zita"); }

BENCHMARK (processBlock)
    ->ArgNames ({ "almighty", "rate", "block" })
    ->ArgsProduct ({ { 0, 1 }, { 48000, 96000 }, { 64, 512, 2048 } })
    ->Iterations (1)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (everyPreset)->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);
BENCHMARK (stretchKelvoria)->ArgName ("rate")->Arg (48000)->Arg (96000)->Arg (192000)
    ->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (ours)->ArgNames ({ "response", "block" })->ArgsProduct ({ { 0, 1 }, { 64, 512, 2048 } })
    ->Iterations (1)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (zita)->ArgNames ({ "response", "block" })->ArgsProduct ({ { 0, 1 }, { 64, 512, 2048 } })
    ->Iterations (1)->UseManualTime()->Unit (benchmark::kMicrosecond);

void printFigures (const char* label, const bench::Figures& f)
{
    std::printf ("%-34s mean %.4f  p99 %.4f  worst %.4f  cpu %.4f\n", label, f.mean, f.p99, f.worst, f.cpuLoad);
}

void printSummary()
{
    std::printf ("\nprocessBlock per block, as a fraction of the block period:\n");

    for (const auto* preset : { defaultPreset, almighty })
        for (const auto rate : { 48000.0, 96000.0 })
            for (const auto blockSize : { 64, 512, 2048 })
                if (const auto found = blockResults.find (key (preset, rate, blockSize)); found != blockResults.end())
                    printFigures ((std::string (preset) + ", " + std::to_string ((int) rate) + " Hz, "
                                   + std::to_string (blockSize)).c_str(), found->second);

    if (! presetResults.empty())
    {
        std::printf ("\nEvery factory preset at 48000 Hz, 512 samples (targets: mean < %.2f, worst < %.2f):\n",
                     meanTarget, worstTarget);

        for (const auto& [name, figures] : presetResults)
        {
            printFigures (name.c_str(), figures);

            if (figures.mean >= meanTarget || figures.worst >= worstTarget)
                std::printf ("    ^ misses the target\n");
        }
    }

    for (const auto& [rate, seconds] : stretchSeconds)
        std::printf ("\nStretch of Kelvoria at reverb length 1.5, %d Hz: %.3f s", (int) rate, seconds);


    std::printf ("\n\nFour-path convolution of the stretched responses at 48000 Hz, ours / zita-convolver (ratio):\n");

    for (const auto& name : convolvedResponses)
    {
        for (const auto blockSize : { 64, 512, 2048 })
        {
            const auto o = convolutionResults.find (key ("ours|" + name, 48000.0, blockSize));
            const auto z = convolutionResults.find (key ("zita|" + name, 48000.0, blockSize));

            if (o == convolutionResults.end() || z == convolutionResults.end())
                continue;

            const auto& a = o->second;
            const auto& b = z->second;
            std::printf ("%-26s %5d | mean %.4f/%.4f (%5.2f) | p99 %.4f/%.4f (%5.2f) | worst %.4f/%.4f (%5.2f) | cpu %.4f/%.4f\n",
                         name.c_str(), blockSize, a.mean, b.mean, a.mean / b.mean, a.p99, b.p99, a.p99 / b.p99,
                         a.worst, b.worst, a.worst / b.worst, a.cpuLoad, b.cpuLoad);
        }
    }
}

} // namespace

int main (int argc, char** argv)
{
    // Processors make their icons under the message-manager lock: this thread is the message thread.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return bench::runBenchmarks (argc, argv, printSummary);
}
