#include "dsp/PartitionedConvolution.h"

#include "dsp/FftwWorkBuffers.h"

#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <semaphore>
#include <thread>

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

struct FftwFree
{
    void operator() (float* data) const noexcept    { fftwf_free (data); }
};

using Floats = std::unique_ptr<float[], FftwFree>;

Floats allocateFloats (std::size_t count, std::size_t& total)
{
    count = std::max<std::size_t> (count, 16);
    auto* data = static_cast<float*> (fftwf_malloc (count * sizeof (float)));

    if (data == nullptr)
        throw std::bad_alloc();

    std::fill_n (data, count, 0.0f);
    total += count * sizeof (float);
    return Floats (data);
}

// The partition sizes after the head, each level eight times the one before.
constexpr std::array<int, 5> levelSizes { PartitionedConvolution::headLength, 512, 4096, 32768, 131072 };

// Each spectrum starts on a 64-byte boundary, the alignment FFTW planned for.
std::size_t spectrumStride (int size)
{
    return ((std::size_t) size + 1 + 15) & ~(std::size_t) 15;
}

std::int64_t nextPowerOfTwo (std::int64_t n)
{
    std::int64_t result = 1;

    while (result < n)
        result <<= 1;

    return result;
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

/** Copies count samples between a ring of mask + 1 samples, from or to the given position, and a plain array. */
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

struct PartitionedConvolution::Scratch
{
    Floats time;   // two partitions of time-domain samples
    Floats sums;   // per output, the real then the imaginary parts of the summed spectra, `stride` floats each
};

struct PartitionedConvolution::FftLevel
{
    ~FftLevel()
    {
        const std::lock_guard lock (plannerLock());
        fftwf_destroy_plan (forward);
        fftwf_destroy_plan (inverse);
    }

    Level layout;
    std::size_t stride = 0;
    std::int64_t outputMask = 0;
    fftwf_plan forward = nullptr, inverse = nullptr;
    std::array<Floats, 4> responseRe, responseIm;   // per path, `count` partitions' spectra
    std::array<Floats, 2> inputRe, inputIm;         // per input, the spectra of its last `count` blocks
    std::array<std::vector<float>, 2> output;       // per output, indexed by the sample's position & outputMask
    Scratch workerScratch, audioScratch;

    // Jobs are numbered by the block of input they complete; each is run by one thread, in order.
    std::atomic<std::int64_t> posted { 0 }, claimed { 0 }, completed { 0 };
    std::atomic<bool> stop { false };
    std::counting_semaphore<> wake { 0 };
    std::thread worker;
    bool realtime = false;
};

std::vector<PartitionedConvolution::Level> PartitionedConvolution::makeLayout (int length, int maximumBlockSize,
                                                                             double sampleRate)
{
    std::vector<Level> layout;
    const auto slack = (int) std::ceil (workerSlackSeconds * sampleRate);

    // A worker's job can start when its input block is complete, up to one block after the block's end.
    const auto earliestOffset = [&] (int size)
    {
        return size > largestInlineLevel ? size + maximumBlockSize + std::max (size, slack) : size;
    };

    for (std::size_t i = 0, offset = headLength; i < levelSizes.size() && (int) offset < length; ++i)
    {
        const auto size = levelSizes[i];
        const auto remaining = length - (int) offset;
        auto count = (remaining + size - 1) / size;

        if (i + 1 < levelSizes.size())
        {
            const auto next = levelSizes[i + 1];
            const auto nextOffset = std::max (earliestOffset (next), (int) offset + size);

            // A next level of two partitions or fewer would cost more than it saves.
            if (remaining > nextOffset - (int) offset + 2 * next)
                count = (nextOffset - (int) offset + size - 1) / size;
        }

        layout.push_back ({ size, (int) offset, count, size > largestInlineLevel });
        offset += (std::size_t) (count * size);
    }

    return layout;
}

PartitionedConvolution::PartitionedConvolution (const juce::AudioBuffer<float>& fromLeft,
                                                const juce::AudioBuffer<float>& fromRight, int maximumBlockSize,
                                                double sampleRate, int workerPriority, const std::atomic<bool>* abandon)
{
    // The paths in the order left→left, left→right, right→left, right→right.
    std::array<const float*, 4> paths {};
    std::array<int, 4> lengths {};
    auto length = 0;

    for (int path = 0; path < 4; ++path)
    {
        const auto& response = path < 2 ? fromLeft : fromRight;

        if (response.getNumChannels() > 0)
        {
            paths[(size_t) path] = response.getReadPointer (std::min (path % 2, response.getNumChannels() - 1));
            lengths[(size_t) path] = response.getNumSamples();
            length = std::max (length, response.getNumSamples());
        }
    }

    responseLength = length;

    const auto tap = [&] (int path, std::int64_t index)
    {
        return index < lengths[(size_t) path] ? paths[(size_t) path][index] : 0.0f;
    };

    for (int path = 0; path < 4; ++path)
    {
        auto& taps = headTaps[(size_t) path];
        taps.assign (headLength, 0.0f);

        for (int i = 0; i < headLength; ++i)
            taps[(size_t) (headLength - 1 - i)] = tap (path, i);

        hasHead = hasHead || std::any_of (taps.begin(), taps.end(), [] (float t) { return t != 0.0f; });
    }

    const auto layout = makeLayout (length, std::max (maximumBlockSize, 1), sampleRate);

    // A job reads two partitions of input that must still be there when its output is due, and a job
    // running at a reset may go on reading until the first job after the reset is due.
    std::int64_t ringLength = 2 * headLength;

    if (! layout.empty())
        ringLength = 2 * (std::int64_t) layout.back().offset + 3 * (std::int64_t) layout.back().size + 2 * headLength;

    ringLength = nextPowerOfTwo (ringLength);
    inputMask = ringLength - 1;

    for (int channel = 0; channel < 2; ++channel)
    {
        headHistory[(size_t) channel].assign (2 * headLength, 0.0f);
        headOutput[(size_t) channel].assign (headLength, 0.0f);
        inputRing[(size_t) channel].assign ((size_t) ringLength, 0.0f);
    }

    memoryBytes += (4 * headLength + 2 * 3 * headLength + 2 * (std::size_t) ringLength) * sizeof (float);

    for (const auto& shape : layout)
    {
        auto level = std::make_unique<FftLevel>();
        level->layout = shape;
        level->stride = spectrumStride (shape.size);
        const auto spectra = level->stride * (std::size_t) shape.count;
        const auto transformSize = 2 * shape.size;

        for (auto* scratch : { &level->audioScratch, &level->workerScratch })
        {
            if (scratch == &level->workerScratch && ! shape.onWorker)
                continue;

            scratch->time = allocateFloats ((std::size_t) transformSize, memoryBytes);
            scratch->sums = allocateFloats (4 * level->stride, memoryBytes);
        }

        for (int channel = 0; channel < 2; ++channel)
        {
            level->inputRe[(size_t) channel] = allocateFloats (spectra, memoryBytes);
            level->inputIm[(size_t) channel] = allocateFloats (spectra, memoryBytes);
        }

        for (int path = 0; path < 4; ++path)
        {
            level->responseRe[(size_t) path] = allocateFloats (spectra, memoryBytes);
            level->responseIm[(size_t) path] = allocateFloats (spectra, memoryBytes);
        }

        const auto outputLength = nextPowerOfTwo (shape.offset + 2 * (std::int64_t) shape.size + headLength);
        level->outputMask = outputLength - 1;

        for (auto& output : level->output)
            output.assign ((std::size_t) outputLength, 0.0f);

        memoryBytes += 2 * (std::size_t) outputLength * sizeof (float);

        auto* time = level->audioScratch.time.get();
        auto* sums = level->audioScratch.sums.get();

        {
            const std::lock_guard lock (plannerLock());
            fftwf_iodim dimension { transformSize, 1, 1 };
            level->forward = fftwf_plan_guru_split_dft_r2c (1, &dimension, 0, nullptr, time, sums, sums + level->stride,
                                                            FFTW_ESTIMATE);
            level->inverse = fftwf_plan_guru_split_dft_c2r (1, &dimension, 0, nullptr, sums, sums + level->stride, time,
                                                            FFTW_ESTIMATE);
        }

        if (level->forward == nullptr || level->inverse == nullptr)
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

                const auto slot = level->stride * (std::size_t) partition;
                fftwf_execute_split_dft_r2c (level->forward, time, level->responseRe[(size_t) path].get() + slot,
                                             level->responseIm[(size_t) path].get() + slot);
            }
        }

        levels.push_back (std::move (level));
    }

    auto priority = workerPriority;

    for (auto& level : levels)
    {
        if (! level->layout.onWorker)
            continue;

        level->worker = std::thread ([this, worker = level.get()] { workerLoop (*worker); });

        // Smaller levels have less time for their jobs: they run at higher priority.
        if (priority > 0)
        {
            sched_param parameters {};
            parameters.sched_priority = priority;
            level->realtime = pthread_setschedparam (level->worker.native_handle(), SCHED_FIFO, &parameters) == 0;
            priority = std::max (1, priority - 1);
        }
    }

    complete = true;
}

PartitionedConvolution::~PartitionedConvolution()
{
    for (auto& level : levels)
    {
        level->stop.store (true, std::memory_order_release);
        level->wake.release();
    }

    for (auto& level : levels)
        if (level->worker.joinable())
            level->worker.join();
}

void PartitionedConvolution::copyResponse (juce::AudioBuffer<float>& fromLeft, juce::AudioBuffer<float>& fromRight) const
{
    fromLeft.setSize (2, responseLength);
    fromRight.setSize (2, responseLength);
    const auto path = [&] (int index) { return (index < 2 ? fromLeft : fromRight).getWritePointer (index % 2); };

    for (int p = 0; p < 4; ++p)
    {
        std::fill_n (path (p), responseLength, 0.0f);

        for (int i = 0; i < std::min (headLength, responseLength); ++i)
            path (p)[i] = headTaps[(size_t) p][(size_t) (headLength - 1 - i)];
    }

    std::size_t unused = 0;

    for (const auto& level : levels)
    {
        const auto& shape = level->layout;
        const auto time = allocateFloats (2 * (std::size_t) shape.size, unused);
        const auto re = allocateFloats (level->stride, unused), im = allocateFloats (level->stride, unused);

        for (int p = 0; p < 4; ++p)
        {
            for (int partition = 0; partition < shape.count; ++partition)
            {
                const auto slot = level->stride * (std::size_t) partition;
                std::copy_n (level->responseRe[(size_t) p].get() + slot, level->stride, re.get());
                std::copy_n (level->responseIm[(size_t) p].get() + slot, level->stride, im.get());
                fftwf_execute_split_dft_c2r (level->inverse, re.get(), im.get(), time.get());

                const auto start = shape.offset + partition * shape.size;
                const auto count = std::clamp (responseLength - start, 0, shape.size);
                std::copy_n (time.get(), count, path (p) + start);
            }
        }
    }
}

void PartitionedConvolution::process (float* left, float* right, int numSamples) noexcept
{
    // FFTW's transforms take their work buffers from a pool rather than the heap.
    const FftwWorkBuffers::RealtimeScope realtime;
    float* const io[2] { left, right };
    float* const outputs[2] { headOutput[0].data(), headOutput[1].data() };

    for (int done = 0; done < numSamples;)
    {
        // Pieces never cross the end of a head period: every level's blocks end on one.
        const auto count = std::min (numSamples - done, headLength - headPosition);

        for (int channel = 0; channel < 2; ++channel)
        {
            std::copy_n (io[channel] + done, count, inputRing[(size_t) channel].data() + (now & inputMask));
            std::copy_n (io[channel] + done, count, headHistory[(size_t) channel].data() + headLength + headPosition);
        }

        for (int out = 0; out < 2; ++out)
        {
            float* __restrict sum = outputs[out];
            std::fill_n (sum, count, 0.0f);

            if (! hasHead)
                continue;

            const auto* fromLeft = headTaps[(size_t) out].data();
            const auto* fromRight = headTaps[(size_t) (2 + out)].data();

            // Tap by tap, so that the loop over the samples vectorises.
            for (int j = 0; j < headLength; ++j)
            {
                const float* __restrict l = headHistory[0].data() + headPosition + 1 + j;
                const float* __restrict r = headHistory[1].data() + headPosition + 1 + j;
                const auto a = fromLeft[j], b = fromRight[j];

                for (int i = 0; i < count; ++i)
                    sum[i] += a * l[i] + b * r[i];
            }
        }

        for (auto& level : levels)
            addLevelOutput (*level, outputs, count);

        for (int out = 0; out < 2; ++out)
            std::copy_n (outputs[out], count, io[out] + done);

        now += count;
        headPosition += count;
        done += count;

        if (headPosition == headLength)
        {
            headPosition = 0;

            for (auto& history : headHistory)
                std::copy_n (history.data() + headLength, headLength, history.data());

            postJobs();
        }
    }
}

void PartitionedConvolution::reset() noexcept
{
    // The clock moves on to where every level starts a block, so that the engine computes exactly what
    // a new one would: the same input gives the same output after every reset.
    const std::int64_t period = levels.empty() ? headLength : levels.back()->layout.size;
    now = (now / period + 1) * period;
    headPosition = 0;
    resetPosition.store (now, std::memory_order_release);

    for (auto& history : headHistory)
        std::fill (history.begin(), history.end(), 0.0f);
}

void PartitionedConvolution::postJobs() noexcept
{
    for (auto& level : levels)
    {
        const auto size = level->layout.size;

        if (now % size != 0)
            continue;

        const auto block = now / size - 1;
        level->posted.store (block + 1, std::memory_order_release);

        if (level->layout.onWorker)
        {
            level->wake.release();
        }
        else
        {
            level->claimed.store (block + 1, std::memory_order_relaxed);
            runJob (*level, block, level->audioScratch, nullptr);
            level->completed.store (block + 1, std::memory_order_release);
        }
    }
}

void PartitionedConvolution::addLevelOutput (FftLevel& level, float* const* outputs, int numSamples) noexcept
{
    const auto& shape = level.layout;

    if (now < shape.offset)
        return;

    const auto block = (now - shape.offset) / shape.size;

    // A block whose every input came before the last reset adds nothing: its job is not waited for. The
    // first job after it that is waited for comes after it, so that one has ended by then.
    if (block < resetPosition.load (std::memory_order_relaxed) / shape.size)
        return;

    if (shape.onWorker)
        finishJobsUpTo (level, block);

    const auto start = now & level.outputMask;

    for (int out = 0; out < 2; ++out)
    {
        const auto* source = level.output[(size_t) out].data() + start;
        auto* destination = outputs[out];

        for (int i = 0; i < numSamples; ++i)
            destination[i] += source[i];
    }
}

void PartitionedConvolution::finishJobsUpTo (FftLevel& level, std::int64_t block) noexcept
{
    if (level.completed.load (std::memory_order_acquire) > block)
        return;

    lateJobs.fetch_add (1, std::memory_order_relaxed);

    while (level.completed.load (std::memory_order_acquire) <= block)
    {
        auto next = level.claimed.load (std::memory_order_acquire);

        if (next == level.completed.load (std::memory_order_acquire) && next < level.posted.load (std::memory_order_acquire)
            && level.claimed.compare_exchange_strong (next, next + 1, std::memory_order_acq_rel))
        {
            runJob (level, next, level.audioScratch, nullptr);
            level.completed.store (next + 1, std::memory_order_release);
        }
        else
        {
            std::this_thread::yield();
        }
    }
}

void PartitionedConvolution::runJob (FftLevel& level, std::int64_t block, Scratch& scratch,
                                     const std::atomic<bool>* stop) noexcept
{
    const auto& shape = level.layout;
    const auto size = (std::int64_t) shape.size;
    const auto resetAt = resetPosition.load (std::memory_order_acquire);
    const auto firstBlock = resetAt / size;

    // Every input of this job came before the last reset.
    if (block < firstBlock)
        return;

    auto* time = scratch.time.get();
    auto* sums = scratch.sums.get();
    const auto stride = level.stride;
    const auto begin = (block - 1) * size;
    const auto silent = std::clamp<std::int64_t> (resetAt - begin, 0, 2 * size);
    const auto slot = (std::size_t) (block % shape.count) * stride;

    for (int channel = 0; channel < 2; ++channel)
    {
        std::fill_n (time, silent, 0.0f);
        readRing (inputRing[(size_t) channel].data(), inputMask, begin + silent, time + silent, 2 * size - silent);
        fftwf_execute_split_dft_r2c (level.forward, time, level.inputRe[(size_t) channel].get() + slot,
                                     level.inputIm[(size_t) channel].get() + slot);
    }

    const auto bins = (std::size_t) size + 1;
    const auto usable = (int) std::min<std::int64_t> (shape.count, block - firstBlock + 1);
    std::fill_n (sums, 4 * stride, 0.0f);

    for (std::size_t first = 0; first < bins; first += binsPerPass)
    {
        if (stop != nullptr && stop->load (std::memory_order_relaxed))
            return;

        const auto count = std::min (binsPerPass, bins - first);

        for (int j = 0; j < usable; ++j)
        {
            const auto x = (std::size_t) ((block - j) % shape.count) * stride + first;
            const auto h = (std::size_t) j * stride + first;

            for (int channel = 0; channel < 2; ++channel)
            {
                const auto toLeft = (size_t) (2 * channel), toRight = toLeft + 1;
                multiplyAdd (level.inputRe[(size_t) channel].get() + x, level.inputIm[(size_t) channel].get() + x,
                             level.responseRe[toLeft].get() + h, level.responseIm[toLeft].get() + h,
                             level.responseRe[toRight].get() + h, level.responseIm[toRight].get() + h,
                             sums + first, sums + stride + first, sums + 2 * stride + first, sums + 3 * stride + first,
                             count);
            }
        }
    }

    for (int out = 0; out < 2; ++out)
    {
        fftwf_execute_split_dft_c2r (level.inverse, sums + 2 * (std::size_t) out * stride,
                                     sums + (2 * (std::size_t) out + 1) * stride, time);
        writeRing (level.output[(size_t) out].data(), level.outputMask, block * size + shape.offset, time + size, size);
    }
}

void PartitionedConvolution::workerLoop (FftLevel& level) noexcept
{
    const FftwWorkBuffers::RealtimeScope realtime;

    for (;;)
    {
        level.wake.acquire();

        for (;;)
        {
            if (level.stop.load (std::memory_order_acquire))
                return;

            for (auto stalled = 0; stalled < stallMicroseconds.load (std::memory_order_relaxed)
                                   && ! level.stop.load (std::memory_order_relaxed); stalled += 1000)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));

            auto next = level.claimed.load (std::memory_order_acquire);

            if (next >= level.posted.load (std::memory_order_acquire))
                break;

            // The audio thread is running the job before it.
            if (next != level.completed.load (std::memory_order_acquire))
            {
                std::this_thread::yield();
                continue;
            }

            if (level.claimed.compare_exchange_strong (next, next + 1, std::memory_order_acq_rel))
            {
                runJob (level, next, level.workerScratch, &level.stop);
                level.completed.store (next + 1, std::memory_order_release);
            }
        }
    }
}

int PartitionedConvolution::getNumWorkers() const noexcept
{
    return (int) std::count_if (levels.begin(), levels.end(), [] (const auto& level) { return level->worker.joinable(); });
}

int PartitionedConvolution::getNumRealtimeWorkers() const noexcept
{
    return (int) std::count_if (levels.begin(), levels.end(), [] (const auto& level) { return level->realtime; });
}

void PartitionedConvolution::stallWorkersForTesting (int microseconds) noexcept
{
    stallMicroseconds.store (microseconds, std::memory_order_relaxed);
}

} // namespace Tolvern::Korvane
