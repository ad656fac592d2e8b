#pragma once

#include "dsp/ConvolutionLevel.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Tolvern::Korvane
{

/** The four-path convolution of one true-stereo response, without latency, on FFTW.

    The response is cut into partitions that grow along it: a short head convolved sample by sample,
    then levels of uniform partitions convolved by FFT. The head and the small levels run inside process;
    each larger level runs on a worker thread of its own, which starts a job as soon as the job's input is
    complete and has until the job's output is due, at least workerSlackSeconds later. The workers run
    below the priority of the thread that calls process, the smallest level highest: one SCHED_FIFO step
    below it and one more per larger level (never under 1), or at normal priority when that thread is not
    real-time. If a worker is late, process runs the job itself, or waits for a job the worker has started
    while the worker runs at its priority; the output is always exact, and such jobs are counted.
    The two paths from each input share its transform, and the two paths into each output are summed
    before one inverse transform.

    Built on any thread but the audio thread (it allocates and starts the workers); process and reset run
    on the audio thread, or on one control thread while no block runs. The destructor stops and joins the
    workers, interrupting a running job.
*/
class PartitionedConvolution
{
public:
    /** A level of `count` uniform partitions of `size` samples, the first starting `offset` samples into
        the response. */
    using Level = ConvolutionLevel::Shape;

    /** The levels that cover a response of `length` samples after the head, for blocks of at most
        maximumBlockSize samples at this rate. */
    static std::vector<Level> makeLayout (int length, int maximumBlockSize, double sampleRate);

    /** Transforms the response (channel 0 of each buffer to the left output, channel 1 to the right) and
        starts the workers, at normal priority until process is called. A set `abandon` flag stops the
        work early and leaves the object incomplete.
    */
    PartitionedConvolution (const juce::AudioBuffer<float>& fromLeft, const juce::AudioBuffer<float>& fromRight,
                            int maximumBlockSize, double sampleRate, const std::atomic<bool>* abandon = nullptr);

    ~PartitionedConvolution();

    /** False when the construction was abandoned: such an object must not process. */
    bool isComplete() const noexcept    { return complete; }

    /** Convolves a stereo block of any length in place: left = L * left→left + R * right→left,
        right = L * left→right + R * right→right. Audio thread. */
    void process (float* left, float* right, int numSamples) noexcept;

    /** Forgets every input so far without clearing the engine's memory: what came before is ignored from
        now on, and the clock moves on past the next multiple of clockPeriod, to where it stands at `phase`
        within the period, and at least to notBefore: engines reset to the same notBefore stand alike.
        Audio thread. */
    void reset (std::int64_t phase = 0, std::int64_t notBefore = 0) noexcept;

    /** The position of the next input sample on the engine's clock, which counts every sample processed. */
    std::int64_t getPosition() const noexcept    { return now; }

    /** Sets the clock to `position`, with everything before it counting as silence, for a new engine that
        is to be brought up to date with catchUp. Only before the engine processes, on the thread that
        brings it up to date. */
    void restartAt (std::int64_t position) noexcept;

    /** Takes in input that came before, as process would but writing no output, so that process goes on
        from there exactly as if the engine had processed it all. Only the work the output from `neededFrom`
        on depends on is done. Any thread, before the engine processes. */
    void catchUp (const float* left, const float* right, int numSamples, std::int64_t neededFrom) noexcept;

    /** Takes in input as process does, its jobs going to the workers, but writes no output: an engine taken
        over behind the stream closes the gap so, a share of it per block. Audio thread. */
    void absorb (const float* left, const float* right, int numSamples) noexcept;

    /** How many samples of input before a position the output from there on depends on. */
    std::int64_t getReach() const;

    /** getReach of an engine for a response of this length, block size and rate. */
    static std::int64_t getReach (int length, int maximumBlockSize, double sampleRate);

    /** The response again, from the engine's own transforms (equal to within float rounding), so that the
        engine can be rebuilt for another block size without keeping a copy. Allocates; not while a block
        runs. */
    void copyResponse (juce::AudioBuffer<float>& fromLeft, juce::AudioBuffer<float>& fromRight) const;

    /** Jobs that a worker had not finished when their output was due. Any thread. */
    std::int64_t getLateJobs() const noexcept    { return lateJobs.load (std::memory_order_relaxed); }

    int getNumWorkers() const noexcept;

    /** The workers running at SCHED_FIFO priority now. Any thread. */
    int getNumRealtimeWorkers() const noexcept;

    /** The memory this object allocated for the response, its transforms and its buffers. */
    std::size_t getMemoryBytes() const noexcept    { return memoryBytes; }

    /** Makes every worker sleep this long before it takes a job: lets tests make workers late. */
    void stallWorkersForTesting (int microseconds) noexcept;

    /** Makes every worker sleep this long halfway through each job, holding it: lets tests hold a worker
        inside a job. */
    void pauseWorkersInJobsForTesting (int microseconds) noexcept;

    /** The head: taps convolved sample by sample, and the size of the first FFT level. */
    static constexpr int headLength = 64;

    /** The largest level run inside process; larger ones run on workers. */
    static constexpr int largestInlineLevel = 512;

    /** How long a worker's job may take at least, whatever the rate. */
    static constexpr double workerSlackSeconds = 0.05;

    /** Every partition size divides it: engines whose clocks agree modulo this cut the input alike. */
    static constexpr std::int64_t clockPeriod = 131072;

private:
    static std::int64_t getReach (const std::vector<Level>& layout);

    void followCallerPriority() noexcept;

    /** Moves the input into the ring and the head's history a piece at a time, no piece crossing the end
        of a head period: `piece` (start, count) follows each piece's move, `due` gets each level whose
        block ends with the piece, the clock already after it. */
    template <typename Piece, typename Due>
    void consume (const float* left, const float* right, int numSamples, Piece&& piece, Due&& due) noexcept;

    // The levels' workers read the input: they go first.
    ConvolutionLevel::Input input;
    std::vector<std::unique_ptr<ConvolutionLevel>> levels;
    std::array<std::vector<float>, 4> headTaps;     // per path, in reverse order
    std::array<std::vector<float>, 2> headHistory;  // per input: the previous and the current head period
    std::array<std::vector<float>, 2> headOutput;
    int responseLength = 0;
    int callerPriority = 0;   // SCHED_FIFO or SCHED_RR priority of the thread that last called process, else 0
    bool hasHead = false, complete = false;

    int headPosition = 0;
    std::int64_t now = 0, ringShift = 0;
    std::atomic<std::int64_t> lateJobs { 0 };
    std::size_t memoryBytes = 0;
};

} // namespace Tolvern::Korvane
