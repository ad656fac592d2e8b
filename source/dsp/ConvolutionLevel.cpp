#include "dsp/ConvolutionLevel.h"

#include "dsp/FftwWorkBuffers.h"

#include <fftw3.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sched.h>

namespace Tolvern::Korvane
{

namespace
{

// FFTW's planner is not thread-safe; its transforms are.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

// Each spectrum starts on a 64-byte boundary, the alignment FFTW planned for.
std::size_t spectrumStride (int size)
{
    return ((std::size_t) size + 1 + 15) & ~(std::size_t) 15;
}

// Bins summed in one pass over all partitions: the sums stay in the first-level cache.
constexpr std::size_t binsPerPass = 256;

void multiplyAdd (const float* __restrict xRe, const float* __restrict xIm,
                  const float* __restrict toLeftRe, const float* __restrict toLeftIm,
                  const float* __restrict toRightRe, const float* __restrict toRightIm,
                  float* __restrict leftRe, float* __restrict leftIm,
                  float* __restrict rightRe, float* __restrict rightIm, std::size_t count) noexcept
{
    for (std::size_t k = 0; k < count; ++k)
    {
        leftRe[k] += xRe[k] * toLeftRe[k] - xIm[k] * toLeftIm[k];
        leftIm[k] += xRe[k] * toLeftIm[k] + xIm[k] * toLeftRe[k];
        rightRe[k] += xRe[k] * toRightRe[k] - xIm[k] * toRightIm[k];
        rightIm[k] += xRe[k] * toRightIm[k] + xIm[k] * toRightRe[k];
    }
}

/** Copies count samples from a ring of mask + 1 samples, from the given position on. */
void readRing (const float* ring, std::int64_t mask, std::int64_t position, float* destination, std::int64_t count) noexcept
{
    const auto start = position & mask;
    const auto first = std::min (count, mask + 1 - start);
    std::copy_n (ring + start, first, destination);
    std::copy_n (ring, count - first, destination + first);
}

void writeRing (float* ring, std::int64_t mask, std::int64_t position, const float* source, std::int64_t count) noexcept
{
    const auto start = position & mask;
    const auto first = std::min (count, mask + 1 - start);
    std::copy_n (source, first, ring + start);
    std::copy_n (source + first, count - first, ring);
}

} // namespace

void ConvolutionLevel::FftwFree::operator() (float* data) const noexcept
{
    fftwf_free (data);
}

ConvolutionLevel::Floats ConvolutionLevel::allocate (std::size_t count, std::size_t* total)
{
    count = std::max<std::size_t> (count, 16);
    auto* data = static_cast<float*> (fftwf_malloc (count * sizeof (float)));

    if (data == nullptr)
        throw std::bad_alloc();

    std::fill_n (data, count, 0.0f);

    if (total != nullptr)
        *total += count * sizeof (float);

    return Floats (data);
}

ConvolutionLevel::ConvolutionLevel (const Shape& shapeToUse, const Tap& tap, Input& inputToUse,
                                    const std::atomic<bool>* abandon)
    : shape (shapeToUse), input (inputToUse), stride (spectrumStride (shapeToUse.size))
{
    const auto spectra = stride * (std::size_t) shape.count;
    const auto transformSize = 2 * shape.size;

    for (auto* scratch : { &audioScratch, &workerScratch })
    {
        if (scratch == &workerScratch && ! shape.onWorker)
            continue;

        scratch->time = allocate ((std::size_t) transformSize, &memoryBytes);
        scratch->sums = allocate (4 * stride, &memoryBytes);
    }

    for (int channel = 0; channel < 2; ++channel)
    {
        inputRe[(size_t) channel] = allocate (spectra, &memoryBytes);
        inputIm[(size_t) channel] = allocate (spectra, &memoryBytes);
    }

    for (int path = 0; path < 4; ++path)
    {
        responseRe[(size_t) path] = allocate (spectra, &memoryBytes);
        responseIm[(size_t) path] = allocate (spectra, &memoryBytes);
    }

    // A job's output waits there from when the job ends until it is due, at most `offset` samples later.
    const auto outputLength = juce::nextPowerOfTwo (shape.offset + 2 * shape.size);
    outputMask = outputLength - 1;

    for (auto& channel : output)
        channel.assign ((std::size_t) outputLength, 0.0f);

    memoryBytes += 2 * (std::size_t) outputLength * sizeof (float);

    auto* time = audioScratch.time.get();
    auto* sums = audioScratch.sums.get();

    {
        const std::lock_guard lock (plannerLock());
        fftwf_iodim dimension { transformSize, 1, 1 };
        forward = fftwf_plan_guru_split_dft_r2c (1, &dimension, 0, nullptr, time, sums, sums + stride, FFTW_ESTIMATE);
        inverse = fftwf_plan_guru_split_dft_c2r (1, &dimension, 0, nullptr, sums, sums + stride, time, FFTW_ESTIMATE);
    }

    if (forward == nullptr || inverse == nullptr)
        throw std::bad_alloc();

    // The inverse transform is unscaled: the response's spectra carry its scale.
    const auto scale = 1.0f / (float) transformSize;

    for (int path = 0; path < 4; ++path)
    {
        for (int partition = 0; partition < shape.count; ++partition)
        {
            if (abandon != nullptr && abandon->load (std::memory_order_relaxed))
                return;

            const auto start = (std::int64_t) shape.offset + (std::int64_t) partition * shape.size;
            std::fill_n (time, transformSize, 0.0f);

            for (int i = 0; i < shape.size; ++i)
                time[i] = tap (path, start + i) * scale;

            const auto slot = stride * (std::size_t) partition;
            fftwf_execute_split_dft_r2c (forward, time, responseRe[(size_t) path].get() + slot,
                                         responseIm[(size_t) path].get() + slot);
        }
    }

    complete = true;
}

ConvolutionLevel::~ConvolutionLevel()
{
    stop.store (true, std::memory_order_release);
    wake.release();

    if (worker.joinable())
        worker.join();

    const std::lock_guard lock (plannerLock());
    fftwf_destroy_plan (forward);
    fftwf_destroy_plan (inverse);
}

void ConvolutionLevel::startWorker()
{
    worker = std::thread ([this] { workerLoop(); });
}

void ConvolutionLevel::setWorkerPriority (int priority) noexcept
{
    workerPriority.store (priority, std::memory_order_relaxed);
    wake.release();
}

void ConvolutionLevel::post (std::int64_t end) noexcept
{
    const auto block = end / shape.size - 1;
    posted.store (block + 1, std::memory_order_release);

    if (shape.onWorker)
    {
        wake.release();
        return;
    }

    runJob (block, audioScratch, nullptr);
    completed.store (block + 1, std::memory_order_release);
}

void ConvolutionLevel::restartAt (std::int64_t position) noexcept
{
    const std::lock_guard lock (jobLock);
    const auto block = position / shape.size;
    posted.store (block, std::memory_order_release);
    completed.store (block, std::memory_order_release);
}

void ConvolutionLevel::catchUp (std::int64_t end, std::int64_t neededFrom) noexcept
{
    const auto block = end / shape.size - 1;
    const auto outputEnd = end + shape.offset;

    // The jobs whose output is heard read the transforms of the `count` blocks before theirs, and no older.
    const auto firstRead = (neededFrom - shape.offset) / shape.size - shape.count - 1;

    // The worker finds nothing to do: every job up to this one is done here.
    const std::lock_guard lock (jobLock);

    if (block >= firstRead)
        runJob (block, audioScratch, nullptr, outputEnd > neededFrom);

    posted.store (block + 1, std::memory_order_release);
    completed.store (block + 1, std::memory_order_release);
}

bool ConvolutionLevel::addOutput (std::int64_t now, float* const* outputs, int numSamples) noexcept
{
    if (now < shape.offset)
        return false;

    const auto block = (now - shape.offset) / shape.size;

    // A block whose every input came before the last reset adds nothing: its job is not waited for. The
    // first job after it that is waited for comes after it, so that one has ended by then.
    if (block < input.resetPosition.load (std::memory_order_relaxed) / shape.size)
        return false;

    const auto late = shape.onWorker && finishJobsUpTo (block);
    const auto start = now & outputMask;

    for (int out = 0; out < 2; ++out)
    {
        const auto* source = output[(size_t) out].data() + start;
        auto* destination = outputs[out];

        for (int i = 0; i < numSamples; ++i)
            destination[i] += source[i];
    }

    return late;
}

bool ConvolutionLevel::finishJobsUpTo (std::int64_t block) noexcept
{
    if (completed.load (std::memory_order_acquire) > block)
        return false;

    // A worker in the middle of the job finishes it first, at this thread's priority if that is higher.
    // Every job up to the block was posted before its output fell due.
    const std::lock_guard lock (jobLock);

    for (auto next = completed.load (std::memory_order_relaxed); next <= block; ++next)
    {
        runJob (next, audioScratch, nullptr);
        completed.store (next + 1, std::memory_order_release);
    }

    return true;
}

void ConvolutionLevel::runJob (std::int64_t block, Scratch& scratch, const std::atomic<bool>* interrupt,
                               bool withOutput) noexcept
{
    const auto size = (std::int64_t) shape.size;

    // The shift first: a job that sees a reset's shift sees its position too, and stops below.
    const auto shift = input.ringShift.load (std::memory_order_acquire);
    const auto resetAt = input.resetPosition.load (std::memory_order_acquire);
    const auto firstBlock = resetAt / size;

    // Every input of this job came before the last reset.
    if (block < firstBlock)
        return;

    auto* time = scratch.time.get();
    auto* sums = scratch.sums.get();
    const auto begin = (block - 1) * size;
    const auto silent = std::clamp<std::int64_t> (resetAt - begin, 0, 2 * size);
    const auto slot = (std::size_t) (block % shape.count) * stride;

    for (int channel = 0; channel < 2; ++channel)
    {
        std::fill_n (time, silent, 0.0f);
        readRing (input.ring[(size_t) channel].data(), input.mask, begin + silent - shift, time + silent, 2 * size - silent);
        fftwf_execute_split_dft_r2c (forward, time, inputRe[(size_t) channel].get() + slot, inputIm[(size_t) channel].get() + slot);
    }

    // Output that nobody will hear: the block's transform is all that later jobs need of it.
    if (! withOutput)
        return;

    const auto bins = (std::size_t) size + 1;
    const auto usable = (int) std::min<std::int64_t> (shape.count, block - firstBlock + 1);
    std::fill_n (sums, 4 * stride, 0.0f);

    // Tests hold a worker here, inside its job; only a worker's jobs have an interrupt.
    if (interrupt != nullptr)
        sleepUnlessStopped (input.pauseMicroseconds);

    for (std::size_t first = 0; first < bins; first += binsPerPass)
    {
        if (interrupt != nullptr && interrupt->load (std::memory_order_relaxed))
            return;

        const auto count = std::min (binsPerPass, bins - first);

        for (int j = 0; j < usable; ++j)
        {
            const auto x = (std::size_t) ((block - j) % shape.count) * stride + first;
            const auto h = (std::size_t) j * stride + first;

            for (int channel = 0; channel < 2; ++channel)
            {
                const auto toLeft = (size_t) (2 * channel), toRight = toLeft + 1;
                multiplyAdd (inputRe[(size_t) channel].get() + x, inputIm[(size_t) channel].get() + x,
                             responseRe[toLeft].get() + h, responseIm[toLeft].get() + h,
                             responseRe[toRight].get() + h, responseIm[toRight].get() + h,
                             sums + first, sums + stride + first, sums + 2 * stride + first, sums + 3 * stride + first,
                             count);
            }
        }
    }

    for (int out = 0; out < 2; ++out)
    {
        fftwf_execute_split_dft_c2r (inverse, sums + 2 * (std::size_t) out * stride, sums + (2 * (std::size_t) out + 1) * stride,
                                     time);
        writeRing (output[(size_t) out].data(), outputMask, block * size + shape.offset, time + size, size);
    }
}

void ConvolutionLevel::workerLoop() noexcept
{
    // FFTW's transforms take their work buffers from a pool rather than the heap.
    const FftwWorkBuffers::RealtimeScope realtime;

    for (;;)
    {
        wake.acquire();
        applyWorkerPriority();

        for (;;)
        {
            if (stop.load (std::memory_order_acquire))
                return;

            sleepUnlessStopped (input.stallMicroseconds);

            // One job per hold of the lock, so that a thread waiting for it waits for that job alone.
            const std::lock_guard lock (jobLock);
            const auto next = completed.load (std::memory_order_relaxed);

            if (next >= posted.load (std::memory_order_acquire))
                break;

            runJob (next, workerScratch, &stop);
            completed.store (next + 1, std::memory_order_release);
        }
    }
}

void ConvolutionLevel::applyWorkerPriority() noexcept
{
    const auto priority = workerPriority.load (std::memory_order_relaxed);

    if (priority == appliedPriority)
        return;

    appliedPriority = priority;
    sched_param parameters {};
    parameters.sched_priority = priority;
    const auto realtime = priority > 0 && pthread_setschedparam (pthread_self(), SCHED_FIFO, &parameters) == 0;

    if (! realtime)
    {
        parameters.sched_priority = 0;
        pthread_setschedparam (pthread_self(), SCHED_OTHER, &parameters);
    }

    workerRealtime.store (realtime, std::memory_order_relaxed);
}

void ConvolutionLevel::sleepUnlessStopped (const std::atomic<int>& microseconds) const noexcept
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds (microseconds.load (std::memory_order_relaxed));

    while (std::chrono::steady_clock::now() < end && ! stop.load (std::memory_order_relaxed))
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

void ConvolutionLevel::copyPath (int path, float* response, int length) const
{
    const auto time = allocate (2 * (std::size_t) shape.size, nullptr);
    const auto re = allocate (stride, nullptr), im = allocate (stride, nullptr);

    for (int partition = 0; partition < shape.count; ++partition)
    {
        const auto slot = stride * (std::size_t) partition;
        std::copy_n (responseRe[(size_t) path].get() + slot, stride, re.get());
        std::copy_n (responseIm[(size_t) path].get() + slot, stride, im.get());
        fftwf_execute_split_dft_c2r (inverse, re.get(), im.get(), time.get());

        const auto start = shape.offset + partition * shape.size;
        std::copy_n (time.get(), std::clamp (length - start, 0, shape.size), response + start);
    }
}

} // namespace Tolvern::Korvane
