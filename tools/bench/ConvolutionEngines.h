// Shared by the benchmarks: blocks paced in real time and timed on the calling (audio) thread, and the
// four-path convolution of a true-stereo response through our TrueStereoConvolution and through
// zita-convolver, so that both run side by side on the same responses.

#pragma once

#include "dsp/TrueStereoConvolution.h"

#include <benchmark/benchmark.h>
#include <zita-convolver.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace bench
{

constexpr int audioThreadPriority = 30;
constexpr int zitaThreadPriority = 20;

/** A true-stereo response: two-channel responses to a sound from the left and from the right. */
struct Response
{
    std::string name;
    juce::AudioBuffer<float> fromLeft, fromRight;
    double sampleRate = 48000.0;

    bool isTrueStereo() const
    {
        return fromLeft.getNumChannels() == 2 && fromRight.getNumChannels() == 2
            && fromLeft.getNumSamples() > 0 && fromRight.getNumSamples() > 0;
    }
};

/** Per block, as fractions of the block period, and the whole process's CPU load meanwhile. */
struct Figures
{
    double mean = 0.0, p99 = 0.0, worst = 0.0, cpuLoad = 0.0;
};

inline double processCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

/** Gives the calling thread real-time priority above zita-convolver's threads, as a host's audio thread
    has, when allowed. */
inline bool becomeTheAudioThread()
{
    const sched_param audioThread { audioThreadPriority };
    return pthread_setschedparam (pthread_self(), SCHED_FIFO, &audioThread) == 0;
}

/** Runs the benchmarks named on the command line on a thread made the audio thread, then prints the summary
    that compares their figures. */
template <typename Summary>
int runBenchmarks (int argc, char** argv, Summary&& printSummary)
{
    benchmark::Initialize (&argc, argv);

    std::printf ("Timing thread: %s\n", becomeTheAudioThread() ? "SCHED_FIFO" : "ordinary scheduling (no real-time permission)");

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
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

/** Feeds stereo noise blocks at the pace of real time: warmUpSeconds untimed, then timedSeconds timed. */
inline Figures timeBlocks (const std::function<void (juce::AudioBuffer<float>&)>& process, int blockSize, double sampleRate,
                           double warmUpSeconds, double timedSeconds)
{
    const auto blockPeriod = blockSize / sampleRate;
    const auto warmUpBlocks = (int) (warmUpSeconds / blockPeriod);
    const auto timedBlocks = std::max (1, (int) (timedSeconds / blockPeriod));

    juce::Random random (1);
    juce::AudioBuffer<float> noise (2, blockSize), block (2, blockSize);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
            noise.setSample (channel, i, random.nextFloat() * 0.5f - 0.25f);

    RealTimePacer pacer (blockPeriod);

    for (int i = 0; i < warmUpBlocks; ++i)
    {
        block.makeCopyOf (noise, true);
        pacer.waitForNextBlock();
        process (block);
    }

    std::vector<double> times ((size_t) timedBlocks);
    const auto cpuStart = processCpuSeconds();

    for (auto& time : times)
    {
        block.makeCopyOf (noise, true);
        pacer.waitForNextBlock();
        const auto start = std::chrono::steady_clock::now();
        process (block);
        time = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    Figures figures;
    figures.cpuLoad = (processCpuSeconds() - cpuStart) / (timedBlocks * blockPeriod);

    double total = 0.0;

    for (const auto time : times)
        total += time;

    figures.mean = total / timedBlocks / blockPeriod;

    std::sort (times.begin(), times.end());
    figures.p99 = times[(size_t) (0.99 * (double) (times.size() - 1))] / blockPeriod;
    figures.worst = times.back() / blockPeriod;
    return figures;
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
        convolution.loadImpulseResponses (std::move (fromLeft), std::move (fromRight), response.sampleRate);

        // Preparing after the hand-over builds the engines from the new responses at once, instead of
        // on the loader threads, so timing starts on the loaded responses.
        convolution.prepare ({ response.sampleRate, (juce::uint32) blockSize, 2 });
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

/** An impulse on the left input must come out as the response to a sound from the left. */
inline bool convolvesWith (Engine& engine, const Response& response, int blockSize)
{
    RealTimePacer pacer (blockSize / response.sampleRate);
    juce::AudioBuffer<float> block (2, blockSize);
    auto error = 0.0f, peak = 0.0f;
    const auto length = std::min (8192, response.fromLeft.getNumSamples());

    for (int start = 0; start < length; start += blockSize)
    {
        block.clear();

        if (start == 0)
            block.setSample (0, 0, 1.0f);

        pacer.waitForNextBlock();
        engine.process (block);

        for (int channel = 0; channel < 2; ++channel)
        {
            for (int i = 0; i < blockSize && start + i < length; ++i)
            {
                const auto expected = response.fromLeft.getSample (channel, start + i);
                error = std::max (error, std::abs (block.getSample (channel, i) - expected));
                peak = std::max (peak, std::abs (expected));
            }
        }
    }

    return error <= 1.0e-3f * peak;
}

} // namespace bench
