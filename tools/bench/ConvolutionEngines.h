// Shared by the benchmarks: blocks paced in real time and timed on the calling (audio) thread beside a
// do-nothing step that shows the machine's own noise, and the four-path convolution of a true-stereo
// response through our TrueStereoConvolution, through the framework's convolution (the engine it replaced)
// and through zita-convolver, so that all run side by side on the same responses.

#pragma once

#include "dsp/TrueStereoConvolution.h"

#include <benchmark/benchmark.h>
#include <zita-convolver.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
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

/** Per block, as fractions of the block period, and the whole process's CPU load meanwhile; the same for
    a step that does nothing, timed in the same loop: the noise floor of the machine. */
struct Figures
{
    double mean = 0.0, p99 = 0.0, worst = 0.0, cpuLoad = 0.0;
    double floorMean = 0.0, floorP99 = 0.0, floorWorst = 0.0;
    double wakeP99 = 0.0, wakeWorst = 0.0;   // how late the timing thread woke after a block was due
    std::int64_t late = 0;
};

/** Each figure's median over the runs. */
inline Figures median (std::vector<Figures> runs)
{
    const auto of = [&runs] (double Figures::* field)
    {
        std::vector<double> values;

        for (const auto& run : runs)
            values.push_back (run.*field);

        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    };

    Figures result;

    for (auto field : { &Figures::mean, &Figures::p99, &Figures::worst, &Figures::cpuLoad, &Figures::floorMean,
                        &Figures::floorP99, &Figures::floorWorst, &Figures::wakeP99, &Figures::wakeWorst })
        result.*field = of (field);

    std::vector<std::int64_t> late;

    for (const auto& run : runs)
        late.push_back (run.late);

    std::sort (late.begin(), late.end());
    result.late = late[late.size() / 2];
    return result;
}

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

    /** Returns the moment the block was due. */
    std::chrono::steady_clock::time_point waitForNextBlock()
    {
        const auto due = next;
        std::this_thread::sleep_until (due);
        next += period;
        return due;
    }

private:
    std::chrono::steady_clock::duration period;
    std::chrono::steady_clock::time_point next = std::chrono::steady_clock::now();
};

/** Runs two equal processors on the same noise at the pace of real time, or with the blocks back to back when
    not paced, until next returns false or giveUpSeconds of audio have run. After each block, next is given the
    seconds the changed processor's processBlock took and whether the two outputs differ. */
template <typename Processor, typename Next>
void runSideBySide (Processor& changed, Processor& unchanged, double sampleRate, int blockSize, double giveUpSeconds,
                    Next&& next, bool paced = true)
{
    RealTimePacer pacer (blockSize / sampleRate);
    juce::Random random (5);
    juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
    juce::MidiBuffer midi;

    for (int block = 0; block < (int) (giveUpSeconds * sampleRate / blockSize); ++block)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                a.setSample (channel, i, random.nextFloat() * 0.5f - 0.25f);

        b.makeCopyOf (a, true);

        if (paced)
            pacer.waitForNextBlock();

        const auto start = std::chrono::steady_clock::now();
        changed.processBlock (a, midi);
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        unchanged.processBlock (b, midi);

        auto differ = false;

        for (int channel = 0; channel < 2; ++channel)
            differ = differ || std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel),
                                            sizeof (float) * (size_t) blockSize) != 0;

        if (! next (seconds, differ))
            return;
    }
}

/** Runs two equal processors on the same noise at the pace of real time and returns the seconds from start
    until their outputs first differ, or -1 when they still agree after giveUpSeconds: how long a change made
    to one of them (at start, on any thread) takes to be heard. */
template <typename Processor>
double secondsUntilOutputsDiffer (Processor& changed, Processor& unchanged, double sampleRate, int blockSize,
                                  double giveUpSeconds, std::chrono::steady_clock::time_point start)
{
    auto result = -1.0;

    runSideBySide (changed, unchanged, sampleRate, blockSize, giveUpSeconds, [&] (double, bool differ)
    {
        if (differ)
            result = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        return ! differ;
    });

    return result;
}

/** Per-block times as fractions of the period: mean, 99th percentile and worst. */
inline void summarise (std::vector<double> times, double blockPeriod, double& mean, double& p99, double& worst)
{
    double total = 0.0;

    for (const auto time : times)
        total += time;

    mean = total / (double) times.size() / blockPeriod;
    std::sort (times.begin(), times.end());
    p99 = times[(size_t) (0.99 * (double) (times.size() - 1))] / blockPeriod;
    worst = times.back() / blockPeriod;
}

/** Feeds stereo noise blocks at the pace of real time: warmUpSeconds untimed, then timedSeconds timed. Each
    block, a step that does nothing is timed first, then process. */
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

    std::vector<double> times ((size_t) timedBlocks), floorTimes ((size_t) timedBlocks), wakes ((size_t) timedBlocks);
    const auto cpuStart = processCpuSeconds();

    for (size_t i = 0; i < times.size(); ++i)
    {
        block.makeCopyOf (noise, true);
        const auto due = pacer.waitForNextBlock();

        const auto floorStart = std::chrono::steady_clock::now();
        wakes[i] = std::chrono::duration<double> (floorStart - due).count();
        benchmark::DoNotOptimize (block.getWritePointer (0));
        const auto start = std::chrono::steady_clock::now();
        process (block);
        const auto end = std::chrono::steady_clock::now();

        floorTimes[i] = std::chrono::duration<double> (start - floorStart).count();
        times[i] = std::chrono::duration<double> (end - start).count();
    }

    Figures figures;
    figures.cpuLoad = (processCpuSeconds() - cpuStart) / (timedBlocks * blockPeriod);
    summarise (times, blockPeriod, figures.mean, figures.p99, figures.worst);
    summarise (floorTimes, blockPeriod, figures.floorMean, figures.floorP99, figures.floorWorst);
    auto wakeMean = 0.0;
    summarise (wakes, blockPeriod, wakeMean, figures.wakeP99, figures.wakeWorst);
    return figures;
}

/** One engine under test: processes a stereo block in place. */
class Engine
{
public:
    virtual ~Engine() = default;
    virtual void process (juce::AudioBuffer<float>& block) = 0;

    /** Blocks or jobs that were not ready in time, as the engine counts them. */
    virtual std::int64_t lateCount() const    { return 0; }
};

class OurEngine final : public Engine
{
public:
    OurEngine (const Response& response, int blockSize)
    {
        auto fromLeft = response.fromLeft, fromRight = response.fromRight;
        convolution.loadImpulseResponses (std::move (fromLeft), std::move (fromRight), response.sampleRate);
        convolution.prepare ({ response.sampleRate, (juce::uint32) blockSize, 2 });
    }

    void process (juce::AudioBuffer<float>& block) override
    {
        juce::dsp::AudioBlock<float> view (block);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (view));
    }

    std::int64_t lateCount() const override    { return convolution.getFigures().lateJobs; }

    Tolvern::Korvane::TrueStereoConvolution convolution;
};

/** The engine TrueStereoConvolution ran before: two of the framework's convolutions with a head of 16384
    samples, one per input, the left input's share carried through a scratch buffer. */
class FrameworkEngine final : public Engine
{
public:
    FrameworkEngine (const Response& response, int blockSize)
    {
        for (auto* engine : { &fromLeft, &fromRight })
        {
            auto copy = engine == &fromLeft ? response.fromLeft : response.fromRight;
            (*engine)->loadImpulseResponse (std::move (copy), response.sampleRate, juce::dsp::Convolution::Stereo::yes,
                                            juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);

            // Preparing after the hand-over builds the engine at once instead of on its loader thread.
            (*engine)->prepare ({ response.sampleRate, (juce::uint32) blockSize, 2 });
        }

        scratch.setSize (2, blockSize);
    }

    void process (juce::AudioBuffer<float>& block) override
    {
        const auto n = block.getNumSamples();
        scratch.copyFrom (0, 0, block, 0, 0, n);
        scratch.copyFrom (1, 0, block, 0, 0, n);

        juce::dsp::AudioBlock<float> left (scratch), whole (block);
        fromLeft->process (juce::dsp::ProcessContextReplacing<float> (left));
        block.copyFrom (0, 0, block, 1, 0, n);
        fromRight->process (juce::dsp::ProcessContextReplacing<float> (whole));
        whole.add (left);
    }

private:
    static std::unique_ptr<juce::dsp::Convolution> make()
    {
        return std::make_unique<juce::dsp::Convolution> (juce::dsp::Convolution::NonUniform { 16384 });
    }

    std::unique_ptr<juce::dsp::Convolution> fromLeft = make(), fromRight = make();
    juce::AudioBuffer<float> scratch;
};

class ZitaEngine final : public Engine
{
public:
    /** waits: every cycle waits for the threads of the longer partitions; continuesWhenLate: it never waits,
        counts a late cycle and goes on; stopsWhenLate: the same, but it stops after five late cycles in a
        row and repeats its last output from then on. */
    enum class Mode
    {
        stopsWhenLate,
        waits,
        continuesWhenLate
    };

    ZitaEngine (const Response& response, int blockSize, Mode modeToUse = Mode::stopsWhenLate)
        : mode (modeToUse)
    {
        const auto length = std::max (response.fromLeft.getNumSamples(), response.fromRight.getNumSamples());
        processor.configure (2, 2, (uint32_t) length, (uint32_t) blockSize, (uint32_t) blockSize, Convproc::MAXPART, 0.0f);

        if (mode == Mode::continuesWhenLate)
            processor.set_options (Convproc::OPT_LATE_CONTIN);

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

        lateCycles += (processor.process (mode == Mode::waits) & Convproc::FL_LATE) != 0 ? 1 : 0;

        for (uint32_t channel = 0; channel < 2; ++channel)
            std::copy_n (processor.outdata (channel), n, block.getWritePointer ((int) channel));
    }

    std::int64_t lateCount() const override    { return lateCycles; }

    int lateCycles = 0;

private:
    Mode mode;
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
