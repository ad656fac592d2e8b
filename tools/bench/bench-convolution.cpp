// The four-path convolution of "The Almighty"'s response (Kelvoria at reverb length 1.5), paced in real
// time as a sound card would, through our TrueStereoConvolution (after), the framework's convolution it
// replaced (before) and zita-convolver, both in its waiting mode and in its mode that goes on when late.
// Each block a do-nothing step is timed in the same loop: the machine's noise floor. Every case runs three
// times and each figure is the median of the three: per block as a fraction of the block period (mean,
// 99th percentile, worst), the CPU load of all the process's threads per second of audio, and the late
// jobs or cycles each engine counts. Also our engine's memory per instance, its workers' priority, the
// time its destruction takes, and every factory preset through processBlock at 48 kHz in blocks of 512.

#include "ConvolutionEngines.h"

#include "core/PluginProcessor.h"

#include <BinaryData.h>
#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using bench::Engine;
using bench::Figures;
using bench::Response;

// Passed to bench::timeBlocks as the warm-up for each engine run; the preset runs pass 0.5 in its
// place and presetSeconds as their timed length.
constexpr double warmUpSeconds = 1.0;
constexpr double timedSeconds = 10.0;
constexpr double presetSeconds = 3.0;
// Each engine case and each preset runs this many times; the figures kept are bench::median of the
// runs.
constexpr int runs = 3;

// One row of the comparison: instances engines are built alike, and each processes its own copy of
// every block.
struct Case
{
    double rate;
    int blockSize, instances;
};

// Six cases: block sizes 64, 512 and 2048 at 48 kHz, 512 at 96 and 192 kHz, and four instances at
// 48 kHz and 512; a case's index is the benchmark's "case" argument.
const Case cases[] { { 48000.0, 64, 1 }, { 48000.0, 512, 1 }, { 48000.0, 2048, 1 },
                     { 96000.0, 512, 1 }, { 192000.0, 512, 1 }, { 48000.0, 512, 4 } };

// The index into this list is the "engine" argument that makeEngine maps; index 0 must stay our
// engine, as printSummary only prints a case that has a result for engineNames[0].
const char* const engineNames[] { "after (ours)", "before (framework)", "zita, waiting", "zita, late-contin" };

// Returns an empty buffer when the resource is not found or is not readable as FLAC; the reader
// owns the MemoryInputStream, which reads the resource data in place.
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

// Plain linear interpolation is enough to give the benchmark a response of the stretched length.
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
            // Maps an output sample back to a source position: at factor 1.5, i = 4 gives position
            // 2.667, so index 2, next 3 and fraction 0.667.
            const auto position = i / factor;
            const auto index = (int) position;
            // Clamped to the last sample so the final output positions never read past the source.
            const auto next = std::min (index + 1, source.getNumSamples() - 1);
            const auto fraction = (float) (position - index);
            // Dividing by factor keeps the sum of the samples, and so the gain at low frequencies,
            // close to the source's when there are factor times as many samples.
            out[i] = (in[index] + fraction * (in[next] - in[index])) / (float) factor;
        }
    }

    return result;
}

/** Kelvoria at reverb length 1.5, at the given rate. */
const Response& almighty (double rate)
{
    // Cached per rate, so each rate decodes and stretches once; the returned reference stays valid
    // because std::map never moves its nodes.
    static std::map<double, Response> responses;

    if (auto found = responses.find (rate); found != responses.end())
        return found->second;

    // Reverb length times the rate ratio: 1.5 at 48 kHz, 3.0 at 96 kHz, 6.0 at 192 kHz.
    const auto factor = 1.5 * rate / 48000.0;
    return responses[rate] = { "Kelvoria x1.5", stretch (decodeFlac ("ir_public_kelvoria_L_flac"), factor),
                               stretch (decodeFlac ("ir_public_kelvoria_R_flac"), factor), rate };
}

// Indexes 0 to 2 pick one engine each; 3, or any other value, gives zita in its mode that goes on
// when late.
std::unique_ptr<Engine> makeEngine (int engine, const Response& response, int blockSize)
{
    switch (engine)
    {
        case 0:  return std::make_unique<bench::OurEngine> (response, blockSize);
        case 1:  return std::make_unique<bench::FrameworkEngine> (response, blockSize);
        case 2:  return std::make_unique<bench::ZitaEngine> (response, blockSize, bench::ZitaEngine::Mode::waits);
        default: return std::make_unique<bench::ZitaEngine> (response, blockSize, bench::ZitaEngine::Mode::continuesWhenLate);
    }
}

// The second field of /proc/self/statm is the resident page count; times the page size and divided
// by 2^20 it gives MiB.
double residentMiB()
{
    long pages = 0, resident = 0;
    std::ifstream ("/proc/self/statm") >> pages >> resident;
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

// Keyed "case name|engine name"; notes are keyed by case name alone, and presetResults keep
// program order.
std::map<std::string, Figures> results;
std::map<std::string, std::string> notes;
std::vector<std::pair<std::string, Figures>> presetResults;

// For example { 48000, 512, 4 } gives "48000 Hz, 512 samples, 4 instances".
std::string caseName (const Case& c)
{
    return std::to_string ((int) c.rate) + " Hz, " + std::to_string (c.blockSize) + " samples, "
         + std::to_string (c.instances) + (c.instances == 1 ? " instance" : " instances");
}

void convolution (benchmark::State& state)
{
    const auto& c = cases[(size_t) state.range (0)];
    const auto engineIndex = (int) state.range (1);
    const auto& response = almighty (c.rate);
    const auto key = caseName (c) + "|" + engineNames[engineIndex];

    for (auto _ : state)
    {
        std::vector<Figures> figures;
        auto slowestDestruction = 0.0;

        for (int run = 0; run < runs; ++run)
        {
            // Read before any instance exists, so the later difference divided by c.instances is
            // the resident memory per instance.
            const auto residentBefore = residentMiB();
            std::vector<std::unique_ptr<Engine>> instances;

            for (int i = 0; i < c.instances; ++i)
                instances.push_back (makeEngine (engineIndex, response, c.blockSize));

            // Only the first instance is checked; a failure marks the whole benchmark skipped and
            // records no result for it.
            if (! bench::convolvesWith (*instances.front(), response, c.blockSize))
            {
                state.SkipWithError ("the engine does not convolve with the response");
                return;
            }

            // Only on the first run and only for our engine, so each case gets one note, measured
            // while its instances are live.
            if (auto* ours = dynamic_cast<bench::OurEngine*> (instances.front().get()); ours != nullptr && run == 0)
            {
                const auto engine = ours->convolution.getFigures();
                char text[200];
                std::snprintf (text, sizeof (text), "per instance %.1f MiB counted, %.1f MiB resident; %d workers, %d at SCHED_FIFO",
                               (double) engine.memoryBytes / (1024.0 * 1024.0), (residentMiB() - residentBefore) / c.instances,
                               engine.workers, engine.realtimeWorkers);
                notes[caseName (c)] = text;
            }

            // Late counts accumulated before timing, such as during construction, are subtracted
            // below so only the run's own count remains.
            std::int64_t lateBefore = 0;

            for (const auto& instance : instances)
                lateBefore += instance->lateCount();

            // One stereo buffer per instance, allocated before timing so the timed callback
            // allocates nothing.
            std::vector<juce::AudioBuffer<float>> blocks ((size_t) c.instances, juce::AudioBuffer<float> (2, c.blockSize));

            auto result = bench::timeBlocks ([&] (juce::AudioBuffer<float>& block)
            {
                // Each instance gets its own copy of the block, as each track of a host has its own buffer.
                for (size_t i = 0; i < instances.size(); ++i)
                {
                    blocks[i].makeCopyOf (block, true);
                    instances[i]->process (blocks[i]);
                    benchmark::DoNotOptimize (blocks[i].getReadPointer (0));
                }
            }, c.blockSize, c.rate, warmUpSeconds, timedSeconds);

            for (const auto& instance : instances)
                result.late += instance->lateCount();

            result.late -= lateBefore;
            figures.push_back (result);

            // Destruction is timed apart from processing; the slowest of the runs is reported, not
            // the median.
            const auto start = std::chrono::steady_clock::now();
            instances.clear();
            slowestDestruction = std::max (slowestDestruction,
                                           std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        }

        const auto result = bench::median (figures);
        // The mean fraction times the block period: a mean of 0.1 at 512 samples and 48 kHz gives
        // 0.1 × 10.667 ms = 1.067 ms per block.
        state.SetIterationTime (result.mean * c.blockSize / c.rate);
        state.counters["mean"] = result.mean;
        state.counters["p99"] = result.p99;
        state.counters["worst"] = result.worst;
        state.counters["cpu"] = result.cpuLoad;
        state.counters["late"] = (double) result.late;
        state.counters["destroy_ms"] = slowestDestruction * 1000.0;
        results[key] = result;
    }
}

void factoryPresets (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    std::vector<juce::String> names;

    {
        // A throwaway processor only to read the program names; it is destroyed before any timing
        // starts.
        Tolvern::Korvane::PluginProcessor probe;

        for (int i = 0; i < probe.getNumPrograms(); ++i)
            names.push_back (probe.getProgramName (i));
    }

    for (auto _ : state)
    {
        for (int program = 0; program < (int) names.size(); ++program)
        {
            std::vector<Figures> figures;

            for (int run = 0; run < runs; ++run)
            {
                Tolvern::Korvane::PluginProcessor processor;
                const auto stereo = juce::AudioChannelSet::stereo();
                processor.setBusesLayout ({ { stereo }, { stereo } });
                // The program is chosen before prepareToPlay, so preparing builds this preset's
                // engine rather than the default one.
                processor.setCurrentProgram (program);
                processor.setRateAndBufferSizeDetails (rate, blockSize);

                // Preparing stretches the preset's space and builds its engine before the first block.
                processor.prepareToPlay (rate, blockSize);

                juce::MidiBuffer midi;
                figures.push_back (bench::timeBlocks ([&] (juce::AudioBuffer<float>& block)
                {
                    processor.processBlock (block, midi);
                    benchmark::DoNotOptimize (block.getReadPointer (0));
                }, blockSize, rate, 0.5, presetSeconds));
            }

            // One median per preset, appended in program order, which is the order printSummary
            // prints them in.
            presetResults.emplace_back (names[(size_t) program].toStdString(), bench::median (figures));
        }

        // A fixed one second per iteration; the real figures are only in presetResults and the
        // summary.
        state.SetIterationTime (1.0);
    }
}

// withFloor appends the do-nothing step's figures and how late the paced loop woke, so an engine's
// worst can be read against the machine's noise.
void printRow (const char* label, const Figures& f, bool withFloor)
{
    std::printf ("  %-22s mean %.4f  p99 %.4f  worst %7.4f  cpu %.4f  late %lld", label, f.mean, f.p99, f.worst, f.cpuLoad,
                 (long long) f.late);

    if (withFloor)
        std::printf ("   | do-nothing: mean %.4f worst %.4f; woke late: p99 %.4f worst %.4f", f.floorMean, f.floorWorst,
                     f.wakeP99, f.wakeWorst);

    std::printf ("\n");
}

void printSummary()
{
    std::printf ("\nMedian of %d paced runs of %.0f s; per block as a fraction of the block period; cpu = all threads "
                 "per second of audio; late = late jobs (ours) or late cycles (zita) in the run:\n", runs, timedSeconds);

    for (const auto& c : cases)
    {
        const auto name = caseName (c);

        // A case with no result for our engine, for example one left out by a benchmark filter, is
        // not printed.
        if (results.find (name + "|" + engineNames[0]) == results.end())
            continue;

        // almighty returns the cached response, so printing reads its name and length without
        // decoding again.
        std::printf ("%s, %s (%d samples)%s%s\n", name.c_str(), almighty (c.rate).name.c_str(),
                     almighty (c.rate).fromLeft.getNumSamples(), notes.count (name) != 0 ? "; ours: " : "",
                     notes.count (name) != 0 ? notes[name].c_str() : "");

        for (const auto* engine : engineNames)
            if (const auto found = results.find (name + "|" + engine); found != results.end())
                printRow (engine, found->second, true);
    }

    if (! presetResults.empty())
    {
        std::printf ("\nEvery factory preset through processBlock at 48000 Hz, 512 samples (median of %d runs of %.0f s):\n",
                     runs, presetSeconds);

        for (const auto& [name, figures] : presetResults)
            printRow (name.c_str(), figures, true);
    }
}

// Registers every case with every engine, 6 × 4 = 24 runs, each a single iteration whose time is
// set by hand.
void convolutionCases (benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames ({ "case", "engine" })->Iterations (1)->UseManualTime()->Unit (benchmark::kMicrosecond);

    for (int c = 0; c < (int) std::size (cases); ++c)
        for (int engine = 0; engine < (int) std::size (engineNames); ++engine)
            benchmark->Args ({ c, engine });
}

BENCHMARK (convolution)->Apply (convolutionCases);
BENCHMARK (factoryPresets)->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);

} // namespace

int main (int argc, char** argv)
{
    // Processors make their icons under the message-manager lock: this thread is the message thread.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return bench::runBenchmarks (argc, argv, printSummary);
}
