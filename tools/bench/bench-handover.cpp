// How soon a space chosen in the middle of a run is heard, and what the audio thread pays meanwhile. Two equal
// processors, "The Almighty" but in Cathedral, both at reverb length 1.5, take the same noise in blocks of 512
// at the pace of real time; 2 s in, another thread of ordinary scheduling, as an editor's, changes the space of
// one of them to Kelvoria, and the time from that call until their outputs differ is the figure, at 48 and
// 192 kHz, min / median / max over the repetitions, with the block times of the changed processor (mean,
// 99th percentile, worst, blocks over their period) before the change and from it until 0.5 s after it is
// heard, where the worst of those came and the jobs the audio thread ran or waited for. Contended: the whole
// process, the plug-in's own threads included, on two CPUs shared with two busy threads of ordinary
// scheduling. Loaded: every CPU shared with six busy threads of ordinary scheduling. Back to back: no pacing,
// the blocks as fast as they go, the change made on the block thread after 2 s of audio, and the figure the
// seconds of audio until heard. The block thread is SCHED_FIFO as a host's audio thread; the processors are
// made under ordinary scheduling, as on a host's message thread, so that their threads do not inherit the
// block thread's real-time priority.

#include "AudioRoadProbe.h"
#include "ConvolutionEngines.h"

#include "core/ChoiceText.h"
#include "core/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{

using Tolvern::Korvane::PluginProcessor;
using RoadProbe = Tolvern::Korvane::AudioRoadProbe;

constexpr int blockSize = 512;
constexpr int repetitions = 3;
constexpr double changeAfterSeconds = 2.0;
constexpr double giveUpSeconds = 20.0;

/** Blocks run on this long after the change is heard, so that the crossfade falls in the block times. */
constexpr double runOnSeconds = 0.5;

constexpr int contendedCpus = 2;
constexpr int busyThreads = 2;

/** Loaded: busy threads per CPU, all CPUs free to all threads, as a machine at a load of about 50 on 8 CPUs. */
constexpr int loadedThreadsPerCpu = 6;

/** What else the machine runs while the space changes. */
enum class Contention
{
    none,
    twoCpus,
    loaded
};

const char* const almighty = "The Almighty";
const char* const cathedral = "Public Places/Cathedral";
const char* const kelvoria = "Public Places/Kelvoria";
constexpr float reverbLength = 1.5f;

/** Block times as fractions of the period. */
struct BlockTimes
{
    double mean = 0.0, p99 = 0.0, worst = 0.0;
    int blocks = 0, overPeriod = 0;
};

struct Result
{
    /** Seconds from the call that changes the space until the outputs differ; -1 when not heard in time. */
    double untilHeard = -1.0;
    double callSeconds = 0.0;
    bool differedBefore = false;
    BlockTimes before, after;

    /** Jobs the audio thread ran or waited for from the change on, and where the worst block came, in blocks
        from the first one heard. */
    std::int64_t lateJobs = 0;
    int worstFromHeard = 0;
};

/** Blocks back to back: how much audio may run until a change is heard before the run gives up. */
constexpr double unpacedGiveUpSeconds = 120.0;

/** Per rate, the seconds of audio until heard and the wall seconds of the whole run, for blocks back to back. */
std::map<int, std::vector<std::pair<double, double>>> unpacedResults;

/** The runs of each case, keyed by (contention, rate). */
std::map<std::pair<Contention, int>, std::vector<Result>> results;
std::string contendedCpuList;

/** Makes the calling thread one of ordinary scheduling while it lives, and so the threads it starts meanwhile. */
class OrdinaryScheduling
{
public:
    OrdinaryScheduling()
    {
        pthread_getschedparam (pthread_self(), &policy, &parameters);
        const sched_param ordinary { 0 };
        pthread_setschedparam (pthread_self(), SCHED_OTHER, &ordinary);
    }

    ~OrdinaryScheduling()
    {
        pthread_setschedparam (pthread_self(), policy, &parameters);
    }

private:
    int policy = SCHED_OTHER;
    sched_param parameters {};
};

/** Holds the calling thread, and so the threads it starts meanwhile, to the last `count` CPUs it may run on. */
class PinnedToCpus
{
public:
    explicit PinnedToCpus (int count)
    {
        pthread_getaffinity_np (pthread_self(), sizeof (original), &original);
        cpu_set_t pinned;
        CPU_ZERO (&pinned);

        for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && CPU_COUNT (&pinned) < count; --cpu)
        {
            if (CPU_ISSET (cpu, &original))
            {
                CPU_SET (cpu, &pinned);
                cpus = std::to_string (cpu) + (cpus.empty() ? "" : ",") + cpus;
            }
        }

        pthread_setaffinity_np (pthread_self(), sizeof (pinned), &pinned);
    }

    ~PinnedToCpus()
    {
        pthread_setaffinity_np (pthread_self(), sizeof (original), &original);
    }

    std::string cpus;

private:
    cpu_set_t original;
};

/** Threads that spin until destroyed, with the scheduling and CPUs of the thread that makes them. */
class BusyThreads
{
public:
    explicit BusyThreads (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            threads.emplace_back ([this]
            {
                for (std::uint64_t spins = 0; ! stop.load (std::memory_order_relaxed); ++spins)
                    benchmark::DoNotOptimize (spins);
            });
        }
    }

    ~BusyThreads()
    {
        stop = true;

        for (auto& thread : threads)
            thread.join();
    }

private:
    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;
};

void setParameter (PluginProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.apvts->getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

float spaceIndex (PluginProcessor& processor, const char* text)
{
    return (float) Tolvern::Korvane::findItemIndex (processor.spaces, text);
}

/** "The Almighty" in Cathedral at reverb length 1.5, prepared as a host does; prepareToPlay stretches and
    builds the engines before it returns. */
std::unique_ptr<PluginProcessor> makeProcessor (double rate)
{
    auto processor = std::make_unique<PluginProcessor>();
    const auto stereo = juce::AudioChannelSet::stereo();
    processor->setBusesLayout ({ { stereo }, { stereo } });
    processor->presetHandler->load (almighty);
    setParameter (*processor, "Space", spaceIndex (*processor, cathedral));
    setParameter (*processor, "ReverbLength", reverbLength);
    processor->setRateAndBufferSizeDetails (rate, blockSize);
    processor->prepareToPlay (rate, blockSize);
    return processor;
}

BlockTimes summariseBlocks (const std::vector<double>& seconds, double period)
{
    BlockTimes times;
    times.blocks = (int) seconds.size();

    if (seconds.empty())
        return times;

    bench::summarise (seconds, period, times.mean, times.p99, times.worst);
    times.overPeriod = (int) std::count_if (seconds.begin(), seconds.end(), [period] (double s) { return s > period; });
    return times;
}

Result measureChange (double rate, Contention contention)
{
    std::optional<PinnedToCpus> pinned;

    if (contention == Contention::twoCpus)
        contendedCpuList = pinned.emplace (contendedCpus).cpus;

    std::unique_ptr<PluginProcessor> changed, unchanged;
    std::unique_ptr<BusyThreads> busy;
    std::thread changer;
    std::atomic<bool> changeStarted { false };
    std::chrono::steady_clock::time_point changeStart;
    Result result;

    {
        const OrdinaryScheduling ordinary;
        changed = makeProcessor (rate);
        unchanged = makeProcessor (rate);

        if (contention == Contention::twoCpus)
            busy = std::make_unique<BusyThreads> (busyThreads);
        else if (contention == Contention::loaded)
            busy = std::make_unique<BusyThreads> (loadedThreadsPerCpu * (int) std::thread::hardware_concurrency());

        const auto changeAt = std::chrono::steady_clock::now()
                            + std::chrono::duration_cast<std::chrono::steady_clock::duration> (
                                  std::chrono::duration<double> (changeAfterSeconds));
        const auto target = spaceIndex (*changed, kelvoria);

        changer = std::thread ([&, changeAt, target]
        {
            std::this_thread::sleep_until (changeAt);
            changeStart = std::chrono::steady_clock::now();
            changeStarted.store (true, std::memory_order_release);
            setParameter (*changed, "Space", target);
            result.callSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - changeStart).count();
        });
    }

    const auto& convolution = RoadProbe::convolution (changed->audioRoad);
    std::int64_t lateBefore = 0;
    auto heardAt = -1;
    const auto period = blockSize / rate;
    const auto capacity = (size_t) ((changeAfterSeconds + giveUpSeconds + runOnSeconds) / period) + 1;
    std::vector<double> before, after;
    before.reserve (capacity);
    after.reserve (capacity);

    bench::runSideBySide (*changed, *unchanged, rate, blockSize, changeAfterSeconds + giveUpSeconds + runOnSeconds,
                          [&] (double seconds, bool differ)
    {
        if (! changeStarted.load (std::memory_order_acquire))
        {
            before.push_back (seconds);
            lateBefore = convolution.getFigures().lateJobs;
            result.differedBefore = differ;
            return ! differ;
        }

        after.push_back (seconds);
        const auto sinceChange = std::chrono::duration<double> (std::chrono::steady_clock::now() - changeStart).count();

        if (differ && result.untilHeard < 0.0)
        {
            result.untilHeard = sinceChange;
            heardAt = (int) after.size() - 1;
        }

        return sinceChange < (result.untilHeard < 0.0 ? giveUpSeconds : result.untilHeard + runOnSeconds);
    });

    changer.join();
    result.before = summariseBlocks (before, period);
    result.after = summariseBlocks (after, period);
    result.lateJobs = convolution.getFigures().lateJobs - lateBefore;
    result.worstFromHeard = (int) (std::max_element (after.begin(), after.end()) - after.begin()) - heardAt;
    return result;
}

void spaceChange (benchmark::State& state, Contention contention)
{
    const auto rate = (double) state.range (0);

    for (auto _ : state)
    {
        const auto result = measureChange (rate, contention);
        state.SetIterationTime (result.untilHeard < 0.0 ? giveUpSeconds : result.untilHeard);
        state.counters["until_heard_s"] = result.untilHeard;
        state.counters["call_s"] = result.callSeconds;
        state.counters["worst_after"] = result.after.worst;
        state.counters["over_period_after"] = result.after.overPeriod;
        results[{ contention, (int) rate }].push_back (result);
    }
}

/** Blocks back to back, faster than real time, as a host may give them to a plug-in it runs in real-time mode:
    the space changes on the block thread, as automation does, after changeAfterSeconds of audio. Returns the
    seconds of audio from the change until heard, or -1. */
double audioUntilHeardUnpaced (double rate)
{
    std::unique_ptr<PluginProcessor> changed, unchanged;

    {
        const OrdinaryScheduling ordinary;
        changed = makeProcessor (rate);
        unchanged = makeProcessor (rate);
    }

    const auto period = blockSize / rate;
    const auto changeBlock = (int) (changeAfterSeconds / period);
    const auto target = spaceIndex (*changed, kelvoria);
    auto block = 0, heardBlock = -1;

    bench::runSideBySide (*changed, *unchanged, rate, blockSize, changeAfterSeconds + unpacedGiveUpSeconds, [&] (double, bool differ)
    {
        if (++block == changeBlock)
            setParameter (*changed, "Space", target);

        if (differ && block > changeBlock)
            heardBlock = block;

        return heardBlock < 0;
    }, false);

    return heardBlock < 0 ? -1.0 : (heardBlock - changeBlock) * period;
}

void spaceChangeUnpaced (benchmark::State& state)
{
    const auto rate = (double) state.range (0);

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto audio = audioUntilHeardUnpaced (rate);
        const auto wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime (wall);
        state.counters["audio_until_heard_s"] = audio;
        unpacedResults[(int) rate].emplace_back (audio, wall);
    }
}

void spaceChangeMidRun (benchmark::State& state)       { spaceChange (state, Contention::none); }
void spaceChangeContended (benchmark::State& state)    { spaceChange (state, Contention::twoCpus); }
void spaceChangeLoaded (benchmark::State& state)       { spaceChange (state, Contention::loaded); }

BENCHMARK (spaceChangeMidRun)->ArgName ("rate")->Arg (48000)->Arg (192000)
    ->Repetitions (repetitions)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (spaceChangeContended)->ArgName ("rate")->Arg (48000)->Arg (192000)
    ->Repetitions (repetitions)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (spaceChangeLoaded)->ArgName ("rate")->Arg (48000)->Arg (192000)
    ->Repetitions (repetitions)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (spaceChangeUnpaced)->ArgName ("rate")->Arg (48000)->Arg (192000)
    ->Repetitions (repetitions)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);

void printBlockTimes (const char* label, const BlockTimes& t)
{
    std::printf (" | %s mean %.4f p99 %.4f worst %.4f, %d of %d over", label, t.mean, t.p99, t.worst, t.overPeriod, t.blocks);
}

void printSummary()
{
    std::printf ("\nSpace change from Cathedral to Kelvoria at reverb length 1.5, %.0f s into a run in blocks of %d in real "
                 "time: seconds from the call until heard (not heard: given up after %.0f s); the changed processor's "
                 "block times as fractions of the period, before the change and from it until %.1f s after it is heard.\n",
                 changeAfterSeconds, blockSize, giveUpSeconds, runOnSeconds);

    for (const auto& [which, runs] : results)
    {
        const auto& [contention, rate] = which;
        const auto label = (contention == Contention::twoCpus
                                ? "contended (CPUs " + contendedCpuList + ", " + std::to_string (busyThreads) + " busy threads), "
                                : contention == Contention::loaded
                                      ? "loaded (" + std::to_string (loadedThreadsPerCpu) + " busy threads per CPU), "
                                      : std::string ("mid-run, "))
                         + std::to_string (rate) + " Hz";
        std::vector<double> heard;
        std::printf ("%s:\n", label.c_str());

        for (const auto& run : runs)
        {
            if (run.differedBefore)
                std::printf ("  outputs DIFFER before the change");
            else if (run.untilHeard < 0.0)
                std::printf ("  not heard within %.0f s", giveUpSeconds);
            else
                std::printf ("  until heard %6.3f s", run.untilHeard);

            std::printf (" (call %.2f ms)", run.callSeconds * 1000.0);
            printBlockTimes ("before:", run.before);
            printBlockTimes ("from the change:", run.after);
            std::printf (", the worst %+d blocks from the first heard; late jobs %lld\n", run.worstFromHeard,
                         (long long) run.lateJobs);

            if (! run.differedBefore && run.untilHeard >= 0.0)
                heard.push_back (run.untilHeard);
        }

        std::sort (heard.begin(), heard.end());

        if (heard.empty())
            std::printf ("  heard in none of %d runs\n", (int) runs.size());
        else
            std::printf ("  until heard min %.3f  median %.3f  max %.3f s; heard in %d of %d runs\n", heard.front(),
                         heard[heard.size() / 2], heard.back(), (int) heard.size(), (int) runs.size());
    }

    for (const auto& [rate, runs] : unpacedResults)
    {
        std::printf ("blocks back to back, faster than real time, %d Hz (the change made on the block thread):\n", rate);

        for (const auto& [audio, wall] : runs)
        {
            if (audio < 0.0)
                std::printf ("  not heard within %.0f s of audio", unpacedGiveUpSeconds);
            else
                std::printf ("  heard after %.3f s of audio", audio);

            std::printf (" (the whole run %.1f s of wall time)\n", wall);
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
