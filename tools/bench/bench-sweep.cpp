// What a moving "Reverb Length" or "Space" costs. Offline: a render at 48 kHz of "The Almighty" (Kelvoria at reverb
// length 1.5) with one new reverb length per block of 512, swept across the whole range, as a speed against real
// time (target: at least 2), rendered twice to see that both renders are the same; and 10 s of the same with
// "Space" alternating between Cathedral and Kelvoria every 100 ms or every block, set right before the block as a
// host's automation arrives: wall seconds, speed against real time, the engine switches taken over and whether two
// renders are the same; a render gives up after 300 s and reports the part rendered. Memory: the resident memory of
// the process at 96 kHz holding Kelvoria at reverb length 1.5, steady, then at its peak while the reverb length is
// swept back and forth from another thread in real time, as a user drags the knob (target: the peak within 1.5
// times the steady figure). Automation in real time: "The Almighty" at 48 kHz in blocks of 512, 30 s of noise
// bursts with a new reverb length before every block, swept from its longest to its shortest and back, set on the
// processing thread right before the block as the VST3 client applies a host's automation: the block times (mean,
// 99th percentile, worst, blocks over their period), the peak resident memory against the steady figure of the same
// preset without automation (target: at most 1.7 times), and the engine switches heard. Memory freed by one case
// stays with the process, so for clean figures run each memory case in a process of its own (--benchmark_filter).

#include "AudioRoadProbe.h"
#include "ConvolutionEngines.h"

#include "core/ChoiceText.h"
#include "core/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{

using Tolvern::Korvane::PluginProcessor;
using RoadProbe = Tolvern::Korvane::AudioRoadProbe;

constexpr int blockSize = 512;
const char* const almighty = "The Almighty";

/** A render gives up after this long and reports the speed of what it rendered. */
constexpr double renderGiveUpSeconds = 180.0;
constexpr double spaceRenderGiveUpSeconds = 300.0;

constexpr double renderRate = 48000.0;
constexpr double spaceRenderSeconds = 10.0;
constexpr double spacePeriodSeconds = 0.1;
const char* const cathedral = "Public Places/Cathedral";
const char* const kelvoria = "Public Places/Kelvoria";

constexpr double memorySettleSeconds = 4.0;
constexpr double memorySweepSeconds = 12.0;
constexpr double sweepPeriodSeconds = 3.0;

constexpr double automationSeconds = 30.0;
constexpr double burstPeriodSeconds = 0.5;
constexpr double burstSeconds = 0.02;
constexpr double automationMemoryTarget = 1.7;

struct Render
{
    double audioSeconds = 0.0, wallSeconds = 0.0;
    bool complete = false;
    std::int64_t switches = 0;
    juce::AudioBuffer<float> output;
};

struct OfflineResult
{
    double seconds = 0.0, wallSeconds = 0.0, speed = 0.0;
    bool complete = false, identical = false;
    std::int64_t switches = 0;
};

struct MemoryResult
{
    double steadyMiB = 0.0, peakMiB = 0.0, afterMiB = 0.0;
};

struct AutomationResult
{
    double periodSeconds = 0.0, meanSeconds = 0.0, p99Seconds = 0.0, worstSeconds = 0.0;
    int blocks = 0, blocksOverPeriod = 0, switches = 0, switchesResting = 0;
    std::int64_t lateJobs = 0;
    double steadyMiB = 0.0, peakMiB = 0.0;
};

std::vector<OfflineResult> offlineResults;
std::vector<std::pair<bool, OfflineResult>> spaceResults;
std::vector<std::pair<double, MemoryResult>> memoryResults;
std::vector<AutomationResult> automationResults;

std::unique_ptr<PluginProcessor> makeProcessor (double rate, bool offline)
{
    auto processor = std::make_unique<PluginProcessor>();
    const auto stereo = juce::AudioChannelSet::stereo();
    processor->setBusesLayout ({ { stereo }, { stereo } });
    processor->presetHandler->load (almighty);
    processor->setNonRealtime (offline);
    processor->setRateAndBufferSizeDetails (rate, blockSize);
    processor->prepareToPlay (rate, blockSize);
    return processor;
}

/** Sets "Reverb Length" to a place in its range, 0 its shortest and 1 its longest, notifying on this thread. */
void setReverbLength (PluginProcessor& processor, float proportion)
{
    processor.apvts->getParameter ("ReverbLength")->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, proportion));
}

void fillNoise (juce::AudioBuffer<float>& block, juce::Random& random)
{
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
        for (int i = 0; i < block.getNumSamples(); ++i)
            block.setSample (channel, i, random.nextFloat() * 0.5f - 0.25f);
}

/** An offline render at 48 kHz of noise in blocks, automate (processor, block, number of blocks) setting the
    values of each block on this thread right before it, as the VST3 client applies a host's automation. */
template <typename Automate>
Render renderOffline (double seconds, double giveUpSeconds, Automate&& automate)
{
    const auto processor = makeProcessor (renderRate, true);
    const auto numBlocks = (int) (seconds * renderRate / blockSize);

    Render render;
    render.output.setSize (2, numBlocks * blockSize);
    render.output.clear();

    juce::Random random (7);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    const auto start = std::chrono::steady_clock::now();
    auto rendered = 0;

    for (; rendered < numBlocks; ++rendered)
    {
        render.wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        if (render.wallSeconds > giveUpSeconds)
            break;

        automate (*processor, rendered, numBlocks);
        fillNoise (block, random);
        processor->processBlock (block, midi);

        for (int channel = 0; channel < 2; ++channel)
            render.output.copyFrom (channel, rendered * blockSize, block, channel, 0, blockSize);
    }

    render.wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    render.audioSeconds = rendered * blockSize / renderRate;
    render.complete = rendered == numBlocks;
    render.switches = RoadProbe::convolution (processor->audioRoad).getFigures().switches;
    return render;
}

/** Renders once and, when that render completes, once more to compare the two. */
template <typename Automate>
OfflineResult renderTwice (double seconds, double giveUpSeconds, Automate&& automate)
{
    const auto first = renderOffline (seconds, giveUpSeconds, automate);
    OfflineResult result;
    result.seconds = seconds;
    result.wallSeconds = first.wallSeconds;
    result.speed = first.audioSeconds / first.wallSeconds;
    result.complete = first.complete;
    result.switches = first.switches;

    if (first.complete)
    {
        const auto second = renderOffline (seconds, giveUpSeconds, automate);
        result.identical = second.complete;

        for (int channel = 0; channel < 2 && result.identical; ++channel)
            result.identical = std::memcmp (first.output.getReadPointer (channel), second.output.getReadPointer (channel),
                                            sizeof (float) * (size_t) first.output.getNumSamples()) == 0;
    }

    return result;
}

/** The reverb length swept from its shortest to its longest, one value per block. */
void offlineSweep (benchmark::State& state)
{
    const auto seconds = (double) state.range (0);

    for (auto _ : state)
    {
        const auto result = renderTwice (seconds, renderGiveUpSeconds,
                                         [] (PluginProcessor& processor, int block, int numBlocks)
        {
            setReverbLength (processor, (float) block / (float) juce::jmax (1, numBlocks - 1));
        });

        state.SetIterationTime (result.wallSeconds);
        state.counters["speed"] = result.speed;
        state.counters["identical"] = result.identical ? 1.0 : 0.0;
        offlineResults.push_back (result);
    }
}

/** "Space" alternating between Cathedral and Kelvoria every 100 ms, or every block, set only when it changes. */
void offlineSpace (benchmark::State& state)
{
    const auto everyBlock = state.range (0) == 1;

    // Blocks of the same interval take the same value; the block where a new interval starts sets it.
    const auto interval = [everyBlock] (int block)
    {
        return everyBlock ? block : (int) (block * blockSize / (renderRate * spacePeriodSeconds));
    };

    for (auto _ : state)
    {
        const auto result = renderTwice (spaceRenderSeconds, spaceRenderGiveUpSeconds,
                                         [&] (PluginProcessor& processor, int block, int)
        {
            if (block > 0 && interval (block) == interval (block - 1))
                return;

            const auto text = interval (block) % 2 == 0 ? cathedral : kelvoria;
            const auto index = Tolvern::Korvane::findItemIndex (processor.spaces, text);
            auto* space = processor.apvts->getParameter ("Space");
            space->setValueNotifyingHost (space->convertTo0to1 ((float) index));
        });

        state.SetIterationTime (result.wallSeconds);
        state.counters["speed"] = result.speed;
        state.counters["switches"] = (double) result.switches;
        state.counters["identical"] = result.identical ? 1.0 : 0.0;
        spaceResults.emplace_back (everyBlock, result);
    }
}

/** A figure in kB from /proc/self/status, in MiB. */
double statusMiB (const char* field)
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    const auto prefix = std::string (field) + ":";

    while (std::getline (status, line))
        if (line.rfind (prefix, 0) == 0)
            return std::stod (line.substr (prefix.size())) / 1024.0;

    return 0.0;
}

/** Makes the peak resident figure start again from the current one. */
void resetPeak()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
}

/** Blocks of noise in real time for that long; with a step, another thread moves the reverb length back
    and forth across its range meanwhile, a step at a time. */
void runInRealTime (PluginProcessor& processor, double rate, double seconds, double sweepStepSeconds = 0.0)
{
    std::atomic<bool> done { false };
    std::thread sweeper;

    if (sweepStepSeconds > 0.0)
    {
        sweeper = std::thread ([&]
        {
            for (auto t = 0.0; ! done; t += sweepStepSeconds)
            {
                const auto phase = std::fmod (t / sweepPeriodSeconds, 1.0);
                setReverbLength (processor, (float) (phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase));
                std::this_thread::sleep_for (std::chrono::duration<double> (sweepStepSeconds));
            }
        });
    }

    bench::RealTimePacer pacer (blockSize / rate);
    juce::Random random (3);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (int i = 0; i < (int) (seconds * rate / blockSize); ++i)
    {
        fillNoise (block, random);
        pacer.waitForNextBlock();
        processor.processBlock (block, midi);
    }

    done = true;

    if (sweeper.joinable())
        sweeper.join();
}

void memoryDuringSweep (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const auto stepSeconds = (double) state.range (1) * 0.001;

    for (auto _ : state)
    {
        const auto processor = makeProcessor (rate, false);
        runInRealTime (*processor, rate, memorySettleSeconds);

        MemoryResult result;
        result.steadyMiB = statusMiB ("VmRSS");
        resetPeak();
        runInRealTime (*processor, rate, memorySweepSeconds, stepSeconds);

        // The sweep ends at its longest value: the steady state again once the last engine is in force.
        // The peak includes the stretches and builds that the sweep's last values still cause.
        setReverbLength (*processor, 1.0f);
        runInRealTime (*processor, rate, memorySettleSeconds * 2.0);
        result.peakMiB = statusMiB ("VmHWM");
        result.afterMiB = statusMiB ("VmRSS");

        state.SetIterationTime (memorySweepSeconds);
        state.counters["steady_MiB"] = result.steadyMiB;
        state.counters["peak_MiB"] = result.peakMiB;
        state.counters["after_MiB"] = result.afterMiB;
        memoryResults.emplace_back (stepSeconds, result);
    }
}

/** Stereo noise in bursts of burstSeconds every burstPeriodSeconds, silence between: each burst an onset whose
    tail the reverb carries; `position` counts the samples since the start. */
void fillBursts (juce::AudioBuffer<float>& block, juce::Random& random, juce::int64 position, double rate)
{
    const auto period = (juce::int64) (burstPeriodSeconds * rate);
    const auto length = (juce::int64) (burstSeconds * rate);

    for (int i = 0; i < block.getNumSamples(); ++i)
        for (int channel = 0; channel < block.getNumChannels(); ++channel)
            block.setSample (channel, i, (position + i) % period < length ? random.nextFloat() - 0.5f : 0.0f);
}

void automationInRealTime (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    const auto period = blockSize / rate;
    const auto automatedBlocks = (int) (automationSeconds / period);
    const auto restingBlocks = (int) (memorySettleSeconds / period);

    for (auto _ : state)
    {
        const auto processor = makeProcessor (rate, false);
        const auto& convolution = RoadProbe::convolution (processor->audioRoad);
        runInRealTime (*processor, rate, memorySettleSeconds);

        AutomationResult result;
        result.periodSeconds = period;
        result.blocks = automatedBlocks;
        result.steadyMiB = statusMiB ("VmRSS");
        const auto lateBefore = convolution.getFigures().lateJobs;
        resetPeak();

        juce::Random random (11);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        std::vector<double> times;
        auto workers = convolution.getFigures().workers;
        bench::RealTimePacer pacer (period);

        // After the automation the value rests a while: the peak includes what its last values still cause.
        for (int i = 0; i < automatedBlocks + restingBlocks; ++i)
        {
            const auto automated = i < automatedBlocks;
            fillBursts (block, random, (juce::int64) i * blockSize, rate);
            pacer.waitForNextBlock();

            // From the longest reverb length, the preset's, to the shortest and back over the automated blocks.
            const auto start = std::chrono::steady_clock::now();

            if (automated)
                setReverbLength (*processor, (float) std::abs (1.0 - 2.0 * i / automatedBlocks));

            processor->processBlock (block, midi);

            if (automated)
                times.push_back (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());

            // A crossfade runs the new engine beside the old one: the workers counted rise when one starts.
            const auto nowWorkers = convolution.getFigures().workers;
            (automated ? result.switches : result.switchesResting) += nowWorkers > workers ? 1 : 0;
            workers = nowWorkers;
        }

        result.peakMiB = statusMiB ("VmHWM");
        result.lateJobs = convolution.getFigures().lateJobs - lateBefore;
        result.blocksOverPeriod = (int) std::count_if (times.begin(), times.end(), [period] (double t) { return t > period; });
        auto meanShare = 0.0, p99Share = 0.0, worstShare = 0.0;
        bench::summarise (times, period, meanShare, p99Share, worstShare);
        result.meanSeconds = meanShare * period;
        result.p99Seconds = p99Share * period;
        result.worstSeconds = worstShare * period;

        state.SetIterationTime (automationSeconds);
        state.counters["mean_us"] = result.meanSeconds * 1.0e6;
        state.counters["p99_us"] = result.p99Seconds * 1.0e6;
        state.counters["worst_us"] = result.worstSeconds * 1.0e6;
        state.counters["over_period"] = result.blocksOverPeriod;
        state.counters["peak_ratio"] = result.peakMiB / result.steadyMiB;
        state.counters["switches"] = result.switches;
        automationResults.push_back (result);
    }
}

BENCHMARK (offlineSweep)->ArgName ("seconds")->Arg (30)->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);
BENCHMARK (offlineSpace)->ArgName ("every_block")->Arg (0)->Arg (1)->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);
BENCHMARK (memoryDuringSweep)->ArgNames ({ "rate", "step_ms" })->ArgsProduct ({ { 96000 }, { 100, 400, 1000 } })->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);
BENCHMARK (automationInRealTime)->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);

void printSummary()
{
    for (const auto& r : offlineResults)
        std::printf ("\nOffline render of \"%s\" at 48000 Hz, reverb length swept over %.0f s, blocks of %d: "
                     "%.2f x real time%s; two renders %s (target: at least 2 x real time, identical)",
                     almighty, r.seconds, blockSize, r.speed, r.complete ? "" : " (gave up; speed of the part rendered)",
                     r.complete ? (r.identical ? "identical" : "DIFFER") : "not compared");

    for (const auto& [everyBlock, r] : spaceResults)
        std::printf ("\nOffline render of \"%s\" at %.0f Hz, %.0f s in blocks of %d, \"Space\" alternating between Cathedral "
                     "and Kelvoria every %s: %.1f s, %.2f x real time%s; engine switches %lld; two renders %s",
                     almighty, renderRate, r.seconds, blockSize, everyBlock ? "block" : "100 ms", r.wallSeconds, r.speed,
                     r.complete ? "" : " (gave up; speed of the part rendered)", (long long) r.switches,
                     r.complete ? (r.identical ? "identical" : "DIFFER") : "not compared");

    for (const auto& [step, r] : memoryResults)
        std::printf ("\nResident memory at 96000 Hz, Kelvoria at reverb length 1.5: steady %.0f MiB, peak during a sweep "
                     "in steps of %.0f ms %.0f MiB (%.2f x steady; target at most 1.5), after the sweep %.0f MiB",
                     r.steadyMiB, step * 1000.0, r.peakMiB, r.peakMiB / r.steadyMiB, r.afterMiB);

    for (const auto& r : automationResults)
    {
        const auto share = [&r] (double seconds) { return 100.0 * seconds / r.periodSeconds; };
        std::printf ("\nAutomation in real time, \"%s\" at 48000 Hz in blocks of %d (period %.0f us), a new reverb length "
                     "before every block, swept over %.0f s:\n  block time mean %.0f us (%.1f %%), p99 %.0f us (%.1f %%), "
                     "worst %.0f us (%.1f %%); %d of %d blocks over their period\n  resident memory steady %.0f MiB, "
                     "peak %.0f MiB (%.2f x steady; target at most %.1f), the value resting %.0f s after the automation "
                     "included\n  engine switches heard during the automation %d, in the %.0f s after it %d; late jobs %lld",
                     almighty, blockSize, r.periodSeconds * 1.0e6, automationSeconds, r.meanSeconds * 1.0e6, share (r.meanSeconds),
                     r.p99Seconds * 1.0e6, share (r.p99Seconds), r.worstSeconds * 1.0e6, share (r.worstSeconds),
                     r.blocksOverPeriod, r.blocks, r.steadyMiB, r.peakMiB, r.peakMiB / r.steadyMiB, automationMemoryTarget,
                     memorySettleSeconds, r.switches, memorySettleSeconds, r.switchesResting, (long long) r.lateJobs);
    }

    std::printf ("\n");
}

} // namespace

int main (int argc, char** argv)
{
    // Processors make their icons under the message-manager lock: this thread is the message thread.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return bench::runBenchmarks (argc, argv, printSummary);
}
