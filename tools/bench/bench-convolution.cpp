// The four-path convolution of a long and a short true-stereo room response, through our
// TrueStereoConvolution and through zita-convolver, at 48 kHz in blocks of 64, 512 and 2048 samples.
// Per block: mean, 99th percentile and worst time as a fraction of the block period, timed on the
// calling (audio) thread. zita-convolver runs its longer partitions on threads of its own, so the
// process CPU load (all threads, per second of audio) is reported beside it. Blocks arrive at the
// pace of real time, as from a sound card: zita-convolver's threads need that time to keep up. When
// allowed, the timing thread runs with real-time priority above zita-convolver's threads, as a host's
// audio thread would.

#include "ConvolutionEngines.h"

#include <BinaryData.h>
#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

using bench::Engine;
using bench::Figures;
using bench::Response;

constexpr double sampleRate = 48000.0;
constexpr double warmUpSeconds = 1.0;
constexpr double timedSeconds = 10.0;

juce::AudioBuffer<float> decodeFlac (const char* resourceName)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (resourceName, size);

    if (data == nullptr)
        return {};

    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatReader> reader (
        flac.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));

    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

// Plain linear interpolation is enough to give the benchmark a 1.5 times longer response.
juce::AudioBuffer<float> stretch (const juce::AudioBuffer<float>& source, double factor)
{
    const auto length = (int) (source.getNumSamples() * factor);
    juce::AudioBuffer<float> result (source.getNumChannels(), length);

    for (int channel = 0; channel < source.getNumChannels(); ++channel)
    {
        const auto* in = source.getReadPointer (channel);
        auto* out = result.getWritePointer (channel);

        for (int i = 0; i < length; ++i)
        {
            const auto position = i / factor;
            const auto index = (int) position;
            const auto next = std::min (index + 1, source.getNumSamples() - 1);
            const auto fraction = (float) (position - index);
            out[i] = (in[index] + fraction * (in[next] - in[index])) / (float) factor;
        }
    }

    return result;
}

const std::vector<Response>& responses()
{
    static const auto all = []
    {
        std::vector<Response> result;
        result.push_back ({ "Kelvoria x1.5", stretch (decodeFlac ("ir_public_kelvoria_L_flac"), 1.5),
                            stretch (decodeFlac ("ir_public_kelvoria_R_flac"), 1.5) });
        result.push_back ({ "Bedroom 1", decodeFlac ("ir_home_bedroom_L_414_Omni_flac"),
                            decodeFlac ("ir_home_bedroom_R_414_Omni_flac") });
        return result;
    }();

    return all;
}

std::map<std::string, Figures> results;

void runEngine (benchmark::State& state, Engine& engine, const Response& response, const std::string& key, int blockSize)
{
    if (! bench::convolvesWith (engine, response, blockSize))
    {
        state.SkipWithError ("the engine does not convolve with the response");
        return;
    }

    for (auto _ : state)
    {
        const auto figures = bench::timeBlocks ([&] (juce::AudioBuffer<float>& block)
        {
            engine.process (block);
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }, blockSize, sampleRate, warmUpSeconds, timedSeconds);

        state.SetIterationTime (figures.mean * blockSize / sampleRate);
        state.counters["mean"] = figures.mean;
        state.counters["p99"] = figures.p99;
        state.counters["worst"] = figures.worst;
        state.counters["cpu_load"] = figures.cpuLoad;
        results[key] = figures;
    }
}

std::string keyFor (const char* engineName, const Response& response, int blockSize)
{
    return std::string (engineName) + "|" + response.name + "|" + std::to_string (blockSize);
}

void ours (benchmark::State& state)
{
    const auto& response = responses()[(size_t) state.range (0)];
    const auto blockSize = (int) state.range (1);

    if (! response.isTrueStereo())
    {
        state.SkipWithError ("the response is missing from the resources");
        return;
    }

    bench::OurEngine engine (response, blockSize);
    runEngine (state, engine, response, keyFor ("ours", response, blockSize), blockSize);
}

void zita (benchmark::State& state)
{
    const auto& response = responses()[(size_t) state.range (0)];
    const auto blockSize = (int) state.range (1);

    if (! response.isTrueStereo())
    {
        state.SkipWithError ("the response is missing from the resources");
        return;
    }

    bench::ZitaEngine engine (response, blockSize);
    runEngine (state, engine, response, keyFor ("zita", response, blockSize), blockSize);
    state.counters["late_cycles"] = engine.lateCycles;
}

void configurations (benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames ({ "response", "block" })->Iterations (1)->UseManualTime()->Unit (benchmark::kMicrosecond);

    for (const auto response : { 0, 1 })
        for (const auto blockSize : { 64, 512, 2048 })
            benchmark->Args ({ response, blockSize });
}

BENCHMARK (ours)->Apply (configurations);
BENCHMARK (zita)->Apply (configurations);

void printSummary()
{
    std::printf ("\nPer block, as a fraction of the block period (response 0 = %s, %d samples; 1 = %s, %d samples):\n",
                 responses()[0].name.c_str(), responses()[0].fromLeft.getNumSamples(),
                 responses()[1].name.c_str(), responses()[1].fromLeft.getNumSamples());
    std::printf ("%-14s %6s | %22s | %22s | %22s | %18s\n", "response", "block",
                 "mean ours/zita (ratio)", "p99 ours/zita (ratio)", "worst ours/zita (ratio)", "cpu ours/zita");

    for (const auto& response : responses())
    {
        for (const auto blockSize : { 64, 512, 2048 })
        {
            const auto o = results.find (keyFor ("ours", response, blockSize));
            const auto z = results.find (keyFor ("zita", response, blockSize));

            if (o == results.end() || z == results.end())
                continue;

            const auto& a = o->second;
            const auto& b = z->second;
            std::printf ("%-14s %6d | %.4f/%.4f (%5.2f) | %.4f/%.4f (%5.2f) | %.4f/%.4f (%5.2f) | %.4f/%.4f\n",
                         response.name.c_str(), blockSize, a.mean, b.mean, a.mean / b.mean, a.p99, b.p99, a.p99 / b.p99,
                         a.worst, b.worst, a.worst / b.worst, a.cpuLoad, b.cpuLoad);
        }
    }
}

} // namespace

int main (int argc, char** argv)
{
    return bench::runBenchmarks (argc, argv, printSummary);
}
