#pragma once

#include "dsp/PriorityInheritanceMutex.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <semaphore>
#include <thread>
#include <vector>

struct fftwf_plan_s;

namespace Tolvern::Korvane
{

/** One level of a partitioned true-stereo convolution: `count` uniform partitions of `size` samples of the
    four paths' response, starting `offset` samples into it, and the jobs that convolve the input with
    them. Job b takes the input block that ends at (b + 1) × size and writes the level's output from
    b × size + offset on; jobs run in order, each on one thread: the level's worker, or the audio thread
    for a level without one and for a job the worker has not started when its output is due. A job the
    worker has started is waited for, the worker running at the waiting thread's priority meanwhile, so
    the wait is no longer than the rest of the job.

    Built on any thread but the audio thread; post and addOutput run on the audio thread.
*/
class ConvolutionLevel
{
public:
    struct Shape
    {
        int size = 0, offset = 0, count = 0;
        bool onWorker = false;
    };

    /** What the levels share with the engine that feeds them. */
    struct Input
    {
        std::array<std::vector<float>, 2> ring;   // per input, indexed by (the sample's position - ringShift) & mask
        std::int64_t mask = 0;
        std::atomic<std::int64_t> resetPosition { 0 };   // inputs before it count as silence
        std::atomic<std::int64_t> ringShift { 0 };       // what a reset moved the clock on beyond its own period
        std::atomic<int> stallMicroseconds { 0 };        // workers sleep this long before each job
        std::atomic<int> pauseMicroseconds { 0 };        // and this long halfway through it
    };

    /** Sample `index` of the response of a path: left→left, left→right, right→left, right→right. */
    using Tap = std::function<float (int path, std::int64_t index)>;

    /** Transforms the level's partitions of the response; a set `abandon` flag stops that early and
        leaves the level incomplete. */
    ConvolutionLevel (const Shape& shapeToUse, const Tap& tap, Input& inputToUse, const std::atomic<bool>* abandon);

    /** Stops the worker, interrupting its job, and joins it. */
    ~ConvolutionLevel();

    bool isComplete() const noexcept    { return complete; }

    /** Starts the worker, at normal priority. */
    void startWorker();

    bool hasWorker() const noexcept    { return worker.joinable(); }

    /** The worker moves to SCHED_FIFO at this priority when it is above 0 and the system allows it, to
        normal priority otherwise; it does so itself, woken now. Audio thread. */
    void setWorkerPriority (int priority) noexcept;

    /** Whether the worker runs at SCHED_FIFO priority. Any thread. */
    bool isWorkerRealtime() const noexcept    { return workerRealtime.load (std::memory_order_relaxed); }

    /** The input up to `end`, a multiple of the size, is complete: its job runs now, or on the worker.
        Audio thread. */
    void post (std::int64_t end) noexcept;

    /** Makes `position` the level's start: the input before it counts as silence and no job before it is
        due. Only while no other thread uses the level. */
    void restartAt (std::int64_t position) noexcept;

    /** The input up to `end`, a multiple of the size, is complete: runs its job on the calling thread, to
        bring a new engine up to date. A job whose whole output lies before `neededFrom` only transforms its
        input. Only while no block is processed with the level. */
    void catchUp (std::int64_t end, std::int64_t neededFrom) noexcept;

    /** Adds the level's output for numSamples samples from position `now`, which stay within one block.
        Returns true when their job was late: the audio thread ran it or waited for it. Audio thread. */
    bool addOutput (std::int64_t now, float* const* outputs, int numSamples) noexcept;

    /** Writes the level's part of a path's response into it, from the level's offset up to `length`. */
    void copyPath (int path, float* response, int length) const;

    std::size_t getMemoryBytes() const noexcept    { return memoryBytes; }

    const Shape shape;

private:
    struct FftwFree
    {
        void operator() (float* data) const noexcept;
    };

    using Floats = std::unique_ptr<float[], FftwFree>;

    struct Scratch
    {
        Floats time;   // two partitions of time-domain samples
        Floats sums;   // per output, the real then the imaginary parts of the summed spectra, `stride` floats each
    };

    /** Zeroed memory FFTW's transforms can work on, counted in `total` when given. */
    static Floats allocate (std::size_t count, std::size_t* total);
    void runJob (std::int64_t block, Scratch& scratch, const std::atomic<bool>* interrupt, bool withOutput = true) noexcept;
    bool finishJobsUpTo (std::int64_t block) noexcept;
    void workerLoop() noexcept;
    void applyWorkerPriority() noexcept;
    void sleepUnlessStopped (const std::atomic<int>& microseconds) const noexcept;

    Input& input;
    std::size_t stride = 0;
    std::int64_t outputMask = 0;
    fftwf_plan_s* forward = nullptr;
    fftwf_plan_s* inverse = nullptr;
    std::array<Floats, 4> responseRe, responseIm;   // per path, `count` partitions' spectra
    std::array<Floats, 2> inputRe, inputIm;         // per input, the spectra of its last `count` blocks
    std::array<std::vector<float>, 2> output;       // per output, indexed by the sample's position & outputMask
    Scratch workerScratch, audioScratch;
    std::size_t memoryBytes = 0;
    bool complete = false;

    // Jobs run only under jobLock: a thread that needs a job the worker is running waits for it there.
    PriorityInheritanceMutex jobLock;
    std::atomic<std::int64_t> posted { 0 }, completed { 0 };
    std::atomic<bool> stop { false }, workerRealtime { false };
    std::atomic<int> workerPriority { 0 };
    int appliedPriority = -1;   // the worker's own; none yet
    std::counting_semaphore<> wake { 0 };
    std::thread worker;
};

} // namespace Tolvern::Korvane
