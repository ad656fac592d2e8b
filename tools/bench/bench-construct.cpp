// What one plug-in instance costs to create: the time to construct the processor (decoding the whole
// catalogue, building every trim set), alone and beside an instance that already exists, and the memory
// it keeps resident.

#include "core/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <unistd.h>

namespace
{

double residentMiB()
{
    long pages = 0, resident = 0;
    std::ifstream ("/proc/self/statm") >> pages >> resident;
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

void constructProcessor (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto processor = std::make_unique<Tolvern::Korvane::PluginProcessor>();
        benchmark::DoNotOptimize (processor.get());

        state.PauseTiming();
        processor.reset();
        state.ResumeTiming();
    }
}

/** A further instance while one already exists, as when a host opens the plug-in on a second track. */
void constructFurtherInstance (benchmark::State& state)
{
    const auto first = std::make_unique<Tolvern::Korvane::PluginProcessor>();

    for (auto _ : state)
    {
        auto processor = std::make_unique<Tolvern::Korvane::PluginProcessor>();
        benchmark::DoNotOptimize (processor.get());

        state.PauseTiming();
        processor.reset();
        state.ResumeTiming();
    }
}

void residentMemory (benchmark::State& state)
{
    for (auto _ : state)
    {
        const auto before = residentMiB();
        auto first = std::make_unique<Tolvern::Korvane::PluginProcessor>();
        const auto afterFirst = residentMiB();
        auto second = std::make_unique<Tolvern::Korvane::PluginProcessor>();
        const auto afterSecond = residentMiB();

        state.counters["first_instance_MiB"] = afterFirst - before;
        state.counters["each_further_MiB"] = afterSecond - afterFirst;
    }
}

} // namespace

// Memory first: the allocator keeps what earlier runs freed, which would hide the first instance's cost.
BENCHMARK (residentMemory)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (constructProcessor)->Unit (benchmark::kMillisecond)->MinTime (3.0);
BENCHMARK (constructFurtherInstance)->Unit (benchmark::kMillisecond)->MinTime (3.0);

int main (int argc, char** argv)
{
    // Processors make their icons under the message-manager lock: this thread is the message thread.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
