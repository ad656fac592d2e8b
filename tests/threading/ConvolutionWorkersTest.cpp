#include "dsp/ConvolutionTestHelpers.h"

#include "dsp/PartitionedConvolution.h"
#include "dsp/TrueStereoConvolution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace
{

using ConvolutionTestHelpers::decayingNoise;
using ConvolutionTestHelpers::makeResponse;
using ConvolutionTestHelpers::Paths;
using Tolvern::Korvane::PartitionedConvolution;
using Tolvern::Korvane::TrueStereoConvolution;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

Paths makePaths (int length)
{
    return { decayingNoise (length, 1), decayingNoise (length, 2), decayingNoise (length, 3), decayingNoise (length, 4) };
}

std::vector<pid_t> threadIds()
{
    std::vector<pid_t> ids;

    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
        ids.push_back ((pid_t) std::stoi (task.path().filename().string()));

    std::sort (ids.begin(), ids.end());
    return ids;
}

std::vector<pid_t> threadsStartedBy (const std::function<void()>& action)
{
    const auto before = threadIds();
    action();
    const auto after = threadIds();
    std::vector<pid_t> started;
    std::set_difference (after.begin(), after.end(), before.begin(), before.end(), std::back_inserter (started));
    return started;
}

/** A thread's scheduling as the kernel has it: SCHED_FIFO priority, or 0 for any other policy. */
int realtimePriority (pid_t thread)
{
    sched_param parameters {};
    return sched_getscheduler (thread) == SCHED_FIFO && sched_getparam (thread, &parameters) == 0
               ? parameters.sched_priority
               : 0;
}

bool setScheduling (int fifoPriority)
{
    sched_param parameters {};
    parameters.sched_priority = fifoPriority;
    return pthread_setschedparam (pthread_self(), fifoPriority > 0 ? SCHED_FIFO : SCHED_OTHER, &parameters) == 0;
}

void pinThread (pid_t thread, int cpu)
{
    cpu_set_t set;
    CPU_ZERO (&set);
    CPU_SET (cpu, &set);
    sched_setaffinity (thread, sizeof (set), &set);
}

/** Runs the action on a new thread at this SCHED_FIFO priority (normal scheduling for 0), pinned to the
    CPU when one is given; false when the system refuses the priority. */
bool runOnThread (int fifoPriority, int cpu, const std::function<void()>& action)
{
    auto allowed = true;

    std::thread ([&]
    {
        if (cpu >= 0)
            pinThread (0, cpu);

        if (! setScheduling (fifoPriority))
            allowed = false;
        else
            action();
    }).join();

    return allowed;
}

std::vector<int> allowedCpus()
{
    cpu_set_t set;
    CPU_ZERO (&set);
    sched_getaffinity (0, sizeof (set), &set);
    std::vector<int> cpus;

    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET (cpu, &set))
            cpus.push_back (cpu);

    return cpus;
}

TEST (ConvolutionWorkers, RunBelowTheThreadThatCallsProcess)
{
    // A response long enough for three worker levels.
    const auto paths = makePaths (600000);
    TrueStereoConvolution convolution;
    convolution.loadImpulseResponses (makeResponse (paths.leftToLeft, paths.leftToRight),
                                      makeResponse (paths.rightToLeft, paths.rightToRight), sampleRate);
    const auto workers = threadsStartedBy ([&] { convolution.prepare ({ sampleRate, (juce::uint32) blockSize, 2 }); });
    ASSERT_EQ (workers.size(), 3u);

    auto noise = DspTestHelpers::makeNoise (2, blockSize, 5);
    juce::dsp::AudioBlock<float> block (noise);

    // The workers by level, smallest first, for a calling thread at these SCHED_FIFO priorities (0: normal).
    const struct
    {
        int caller;
        std::vector<int> workers;
    } cases[] { { 5, { 4, 3, 2 } }, { 0, { 0, 0, 0 } }, { 2, { 1, 1, 1 } }, { 1, { 0, 0, 0 } }, { 60, { 59, 58, 57 } } };

    for (const auto& c : cases)
    {
        if (! runOnThread (c.caller, -1, [&] { convolution.process (juce::dsp::ProcessContextReplacing<float> (block)); }))
            GTEST_SKIP() << "no permission for SCHED_FIFO";

        // The workers change their own scheduling when they next wake, which the change makes happen.
        const auto realtimeWorkers = c.workers.front() > 0 ? 3 : 0;
        std::vector<int> seen;

        for (const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (5); std::chrono::steady_clock::now() < giveUp;
             std::this_thread::sleep_for (std::chrono::milliseconds (1)))
        {
            seen.clear();

            for (const auto worker : workers)
                seen.push_back (realtimePriority (worker));

            std::sort (seen.begin(), seen.end(), std::greater<>());

            if (seen == c.workers && convolution.getFigures().realtimeWorkers == realtimeWorkers)
                break;
        }

        EXPECT_EQ (seen, c.workers) << "caller at " << c.caller;
        EXPECT_EQ (convolution.getFigures().realtimeWorkers, realtimeWorkers) << "caller at " << c.caller;
    }
}

TEST (ConvolutionWorkers, AWorkerHeldInItsJobCostsTheAudioThreadNoMoreThanTheJob)
{
    constexpr int audioPriority = 20;
    const auto cpus = allowedCpus();

    if (cpus.size() < 2)
        GTEST_SKIP() << "needs two CPUs";

    // One worker level, of 4096-sample partitions: its first job is posted at 4096 and due at its offset.
    const auto paths = makePaths (20000);
    const auto layout = PartitionedConvolution::makeLayout (20000, blockSize, sampleRate);
    const auto workerLevel = std::find_if (layout.begin(), layout.end(), [] (const auto& level) { return level.onWorker; });
    ASSERT_EQ (std::count_if (layout.begin(), layout.end(), [] (const auto& level) { return level.onWorker; }), 1);

    const auto input = DspTestHelpers::makeNoise (2, 60 * blockSize, 9);
    const auto make = [&] { return std::make_unique<PartitionedConvolution> (makeResponse (paths.leftToLeft, paths.leftToRight),
                                                                             makeResponse (paths.rightToLeft, paths.rightToRight),
                                                                             blockSize, sampleRate); };
    const auto processUpTo = [] (PartitionedConvolution& engine, juce::AudioBuffer<float>& audio, int& position, int end)
    {
        for (; position < end; position += blockSize)
            engine.process (audio.getWritePointer (0, position), audio.getWritePointer (1, position), blockSize);
    };

    auto expected = input;
    auto reference = make();
    auto position = 0;
    processUpTo (*reference, expected, position, input.getNumSamples());

    // The worker on a CPU of its own, where a thread of other work at its priority takes over while the
    // worker sleeps in the middle of its first job, and keeps the CPU for seconds unless pre-empted.
    std::unique_ptr<PartitionedConvolution> engine;
    const auto workers = threadsStartedBy ([&] { engine = make(); });
    ASSERT_EQ (workers.size(), 1u);
    pinThread (workers.front(), cpus[0]);
    engine->pauseWorkersInJobsForTesting (100'000);

    auto output = input;
    position = 0;
    std::atomic<bool> busyStop { false }, busyStarted { false };
    std::thread busy;
    auto slowest = 0.0;

    const auto allowed = runOnThread (audioPriority, cpus[1], [&]
    {
        processUpTo (*engine, output, position, workerLevel->size);
        std::this_thread::sleep_for (std::chrono::milliseconds (20));

        busy = std::thread ([&]
        {
            pinThread (0, cpus[0]);
            setScheduling (audioPriority - 1);
            busyStarted = true;

            for (const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (3);
                 ! busyStop.load() && std::chrono::steady_clock::now() < giveUp;)
                ;
        });

        // The worker's sleep ends while the other work holds its CPU.
        std::this_thread::sleep_for (std::chrono::milliseconds (150));

        for (auto end = workerLevel->offset + blockSize; position < end;)
        {
            const auto start = std::chrono::steady_clock::now();
            processUpTo (*engine, output, position, position + blockSize);
            slowest = std::max (slowest, std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        }
    });

    busyStop = true;

    if (busy.joinable())
        busy.join();

    if (! allowed)
        GTEST_SKIP() << "no permission for SCHED_FIFO";

    ASSERT_TRUE (busyStarted.load());

    // A 4096-sample job takes well under a millisecond; the held worker would cost the seconds of other work.
    EXPECT_LT (slowest, 0.05);
    EXPECT_GE (engine->getLateJobs(), 1);

    engine->pauseWorkersInJobsForTesting (0);
    processUpTo (*engine, output, position, input.getNumSamples());
    EXPECT_EQ (DspTestHelpers::maxAbsDifference (output, expected), 0.0f);
}

} // namespace
