// The convolution's worst block when its workers cannot run or could outrank the host, paced in real time
// on a long true-stereo response (12 s of decaying noise at 48 kHz):
//   busy tracks: the process on two CPUs, the audio thread at SCHED_FIFO 70, and two other tracks' threads
//     at SCHED_FIFO 60 that each compute for 150 ms bursts with pauses between, so that now and then both
//     CPUs are taken while a worker has a job; then the same with those threads at 69, just under the
//     audio thread, where they hold up the workers whatever the workers' priority below it;
//   low host priority: the process on one CPU and the audio thread at SCHED_FIFO 5.
// The busy case runs three times: its worst blocks come from chance overlaps. Per case: the worst and 99th-percentile process time as a fraction of the block period, the blocks over
// the period, and the jobs the audio thread ran or waited for. Needs real-time permission.

#include "dsp/TrueStereoConvolution.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

constexpr double sampleRate = 48000.0;
constexpr double timedSeconds = 20.0;
constexpr int responseSeconds = 12;

bool setPriority (int priority)
{
    const sched_param parameters { priority };
    return pthread_setschedparam (pthread_self(), SCHED_FIFO, &parameters) == 0;
}

void pinToCpus (int count)
{
    cpu_set_t set;
    CPU_ZERO (&set);

    for (int cpu = 0; cpu < count; ++cpu)
        CPU_SET (cpu, &set);

    sched_setaffinity (0, sizeof (set), &set);
}

juce::AudioBuffer<float> decayingNoise (int length, int seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> response (2, length);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < length; ++i)
            response.setSample (channel, i, (random.nextFloat() - 0.5f) * std::exp (-3.0f * (float) i / (float) length));

    return response;
}

/** Another track's real-time thread: computes for burst, then sleeps for pause, until stopped. */
class BusyTrack
{
public:
    BusyTrack (int priority, std::chrono::milliseconds burst, std::chrono::milliseconds pause, std::chrono::milliseconds delay)
        : thread ([=, this]
          {
              setPriority (priority);
              std::this_thread::sleep_for (delay);

              while (! stop.load())
              {
                  const auto end = Clock::now() + burst;

                  while (Clock::now() < end && ! stop.load())
                      ;

                  std::this_thread::sleep_for (pause);
              }
          })
    {
    }

    ~BusyTrack()
    {
        stop = true;
        thread.join();
    }

private:
    std::atomic<bool> stop { false };
    std::thread thread;
};

void runCase (const char* name, int cpus, int audioPriority, int busyTracks, int busyPriority, int blockSize)
{
    // Every thread made from here on inherits the affinity: the engine's workers and the busy tracks.
    std::thread ([&]
    {
        pinToCpus (cpus);

        Tolvern::Korvane::TrueStereoConvolution convolution;
        convolution.loadImpulseResponses (decayingNoise (responseSeconds * (int) sampleRate, 1),
                                          decayingNoise (responseSeconds * (int) sampleRate, 2), sampleRate);
        convolution.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });

        std::vector<std::unique_ptr<BusyTrack>> tracks;

        for (int i = 0; i < busyTracks; ++i)
            tracks.push_back (std::make_unique<BusyTrack> (busyPriority, std::chrono::milliseconds (150), std::chrono::milliseconds (30 + 20 * i),
                                                           std::chrono::milliseconds (1000 + 75 * i)));

        if (! setPriority (audioPriority))
        {
            std::printf ("%-18s needs real-time permission\n", name);
            return;
        }

        const auto period = std::chrono::duration<double> (blockSize / sampleRate);
        const auto blocks = (int) (timedSeconds * sampleRate / blockSize);
        juce::Random random (3);
        juce::AudioBuffer<float> block (2, blockSize);
        std::vector<double> times;
        auto next = Clock::now();

        for (int i = 0; i < blocks; ++i)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int s = 0; s < blockSize; ++s)
                    block.setSample (channel, s, random.nextFloat() * 0.5f - 0.25f);

            std::this_thread::sleep_until (next);
            next += std::chrono::duration_cast<Clock::duration> (period);

            juce::dsp::AudioBlock<float> view (block);
            const auto start = Clock::now();
            convolution.process (juce::dsp::ProcessContextReplacing<float> (view));
            times.push_back (std::chrono::duration<double> (Clock::now() - start) / period);
        }

        tracks.clear();
        std::sort (times.begin(), times.end());
        const auto over = std::count_if (times.begin(), times.end(), [] (double t) { return t > 1.0; });
        const auto figures = convolution.getFigures();

        std::printf ("%-18s block %4d  worst %6.1f %% (%6.2f ms)  p99 %5.1f %%  over the period %3ld of %d  late jobs %lld  "
                     "workers %d, %d real-time\n",
                     name, blockSize, 100.0 * times.back(), 1000.0 * times.back() * period.count(),
                     100.0 * times[(size_t) (0.99 * (double) (times.size() - 1))], (long) over, blocks,
                     (long long) figures.lateJobs, figures.workers, figures.realtimeWorkers);
    }).join();
}

} // namespace

int main()
{
    for (const auto busyPriority : { 60, 69 })
        for (int run = 0; run < 3; ++run)
            runCase (busyPriority == 60 ? "busy tracks at 60" : "busy tracks at 69", 2, 70, 2, busyPriority, 512);

    runCase ("low host priority", 1, 5, 0, 0, 256);
    return 0;
}
