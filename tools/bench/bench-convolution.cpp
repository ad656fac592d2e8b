// The four-path convolution of a long and a short true-stereo room response, through our
// TrueStereoConvolution and through zita-convolver, at 48 kHz in blocks of 64, 512 and 2048 samples.
// Per block: mean, 99th percentile and worst time as a fraction of the block period, timed on the
// calling (audio) thread. zita-convolver runs its longer partitions on threads of its own, so the
// process CPU load (all threads, per second of audio) is reported beside it. Blocks arrive at the
// pace of real time, as from a sound card: zita-convolver's threads need that time to keep up. When
// allowed, the timing thread runs with real-time priority above zita-convolver's threads, as a host's
// audio thread would.

#include "dsp/TrueStereoConvolution.h"

#include <BinaryData.h>
#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <zita-convolver.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr double warmUpSeconds = 1.0;
constexpr double timedSeconds = 10.0;
constexpr int audioThreadPriority = 30;
constexpr int zitaThreadPriority = 20;

struct Response
{
    const char* name;
    juce::AudioBuffer<float> fromLeft, fromRight;
};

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

/** One engine under test: processes a stereo block in place. */
class Engine
{
public:
    virtual ~Engine() = default;
    virtual void process (juce::AudioBuffer<float>& block) = 0;
};

class OurEngine final : public Engine
{
public:
    OurEngine (const Response& response, int blockSize)
    {
        auto fromLeft = response.fromLeft, fromRight = response.fromRight;
        convolution.loadImpulseResponses (std::move (fromLeft), std::move (fromRight), sampleRate);

        // Preparing after the hand-over builds the engines from the new responses at once, instead of
        // on the loader threads, so timing starts on the loaded responses.
        convolution.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
    }

    void process (juce::AudioBuffer<float>& block) override
    {
        juce::dsp::AudioBlock<float> view (block);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (view));
    }

private:
    Tolvern::Korvane::TrueStereoConvolution convolution;
};

class ZitaEngine final : public Engine
{
public:
    ZitaEngine (const Response& response, int blockSize)
    {
        const auto length = std::max (response.fromLeft.getNumSamples(), response.fromRight.getNumSamples());
        processor.configure (2, 2, (uint32_t) length, (uint32_t) blockSize, (uint32_t) blockSize, Convproc::MAXPART, 0.0f);

        // zita-convolver copies the responses; it only lacks the const.
        for (const auto& [input, buffer] : { std::pair { 0u, &response.fromLeft }, std::pair { 1u, &response.fromRight } })
            for (uint32_t output = 0; output < 2; ++output)
                processor.impdata_create (input, output, 1, const_cast<float*> (buffer->getReadPointer ((int) output)),
                                          0, buffer->getNumSamples());

        // Real-time threads for the longer partitions when allowed, ordinary ones otherwise.
        if (processor.start_process (zitaThreadPriority, SCHED_FIFO) != 0)
            processor.start_process (0, SCHED_OTHER);
    }

    ~ZitaEngine() override
    {
        processor.stop_process();

        while (! processor.check_stop())
            juce::Thread::sleep (1);

        processor.cleanup();
    }

    void process (juce::AudioBuffer<float>& block) override
    {
        const auto n = block.getNumSamples();

        for (uint32_t channel = 0; channel < 2; ++channel)
            std::copy_n (block.getReadPointer ((int) channel), n, processor.inpdata (channel));

        lateCycles += (processor.process (false) & Convproc::FL_LATE) != 0 ? 1 : 0;

        for (uint32_t channel = 0; channel < 2; ++channel)
            std::copy_n (processor.outdata (channel), n, block.getWritePointer ((int) channel));
    }

    int lateCycles = 0;

private:
    Convproc processor;
};

struct Figures
{
    double mean = 0.0, p99 = 0.0, worst = 0.0, cpuLoad = 0.0;
};

std::map<std::string, Figures> results;

double processCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

/** Waits for the moment each block would arrive from a sound card. */
class RealTimePacer
{
public:
    explicit RealTimePacer (double blockPeriodSeconds)
        : period (std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (blockPeriodSeconds)))
    {
    }

    void waitForNextBlock()
    {
        std::this_thread::sleep_until (next);
        next += period;
    }

private:
    std::chrono::steady_clock::duration period;
    std::chrono::steady_clock::time_point next = std::chrono::steady_clock::now();
};

// An impulse on the left input must come out as the response to a sound from the left.
bool convolvesWith (Engine& engine, const Response& response, int blockSize)
{
    RealTimePacer pacer (blockSize / sampleRate);
    juce::AudioBuffer<float> block (2, blockSize);
    auto error = 0.0f, peak = 0.0f;

    for (int start = 0; start < 8192; start += blockSize)
    {
        block.clear();

        if (start == 0)
            block.setSample (0, 0, 1.0f);

        pacer.waitForNextBlock();
        engine.process (block);

        for (int channel = 0; channel < 2; ++channel)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto expected = response.fromLeft.getSample (channel, start + i);
                error = std::max (error, std::abs (block.getSample (channel, i) - expected));
                peak = std::max (peak, std::abs (expected));
            }
        }
    }

    return error <= 1.0e-3f * peak;
}

void runEngine (benchmark::State& state, Engine& engine, const Response& response, const std::string& key, int blockSize)
{
    if (! convolvesWith (engine, response, blockSize))
    {
        state.SkipWithError ("the engine does not convolve with the response");
        return;
    }

    const auto blockPeriod = blockSize / sampleRate;
    const auto warmUpBlocks = (int) (warmUpSeconds / blockPeriod);
    const auto timedBlocks = (int) (timedSeconds / blockPeriod);

    juce::Random random (1);
    juce::AudioBuffer<float> noise (2, blockSize), block (2, blockSize);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
            noise.setSample (channel, i, random.nextFloat() * 0.5f - 0.25f);

    std::vector<double> times ((size_t) timedBlocks);

    for (auto _ : state)
    {
        RealTimePacer pacer (blockPeriod);

        for (int i = 0; i < warmUpBlocks; ++i)
        {
            block.makeCopyOf (noise, true);
            pacer.waitForNextBlock();
            engine.process (block);
        }

        const auto cpuStart = processCpuSeconds();

        for (auto& time : times)
        {
            block.makeCopyOf (noise, true);
            pacer.waitForNextBlock();
            const auto start = std::chrono::steady_clock::now();
            engine.process (block);
            time = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }

        Figures figures;
        figures.cpuLoad = (processCpuSeconds() - cpuStart) / (timedBlocks * blockPeriod);

        double total = 0.0;

        for (const auto time : times)
            total += time;

        state.SetIterationTime (total / timedBlocks);
        figures.mean = total / timedBlocks / blockPeriod;

        auto sorted = times;
        std::sort (sorted.begin(), sorted.end());
        figures.p99 = sorted[(size_t) (0.99 * (double) (sorted.size() - 1))] / blockPeriod;
        figures.worst = sorted.back() / blockPeriod;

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

bool isTrueStereo (const Response& response)
{
    return response.fromLeft.getNumChannels() == 2 && response.fromRight.getNumChannels() == 2
        && response.fromLeft.getNumSamples() > 0 && response.fromRight.getNumSamples() > 0;
}

void ours (benchmark::State& state)
{
    const auto& response = responses()[(size_t) state.range (0)];
    const auto blockSize = (int) state.range (1);

    if (! isTrueStereo (response))
    {
        state.SkipWithError ("the response is missing from the resources");
        return;
    }

    OurEngine engine (response, blockSize);
    runEngine (state, engine, response, keyFor ("ours", response, blockSize), blockSize);
}

void zita (benchmark::State& state)
{
    const auto& response = responses()[(size_t) state.range (0)];
    const auto blockSize = (int) state.range (1);

    if (! isTrueStereo (response))
    {
        state.SkipWithError ("the response is missing from the resources");
        return;
    }

    ZitaEngine engine (response, blockSize);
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
                 responses()[0].name, responses()[0].fromLeft.getNumSamples(),
                 responses()[1].name, responses()[1].fromLeft.getNumSamples());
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
                         response.name, blockSize, a.mean, b.mean, a.mean / b.mean, a.p99, b.p99, a.p99 / b.p99,
                         a.worst, b.worst, a.worst / b.worst, a.cpuLoad, b.cpuLoad);
        }
    }
}

} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    const sched_param audioThread { audioThreadPriority };
    const auto realTime = pthread_setschedparam (pthread_self(), SCHED_FIFO, &audioThread) == 0;
    std::printf ("Timing thread: %s\n", realTime ? "SCHED_FIFO" : "ordinary scheduling (no real-time permission)");

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
