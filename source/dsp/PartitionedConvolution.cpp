#include "dsp/PartitionedConvolution.h"

#include "dsp/FftwWorkBuffers.h"

#include <algorithm>
#include <cmath>
#include <sched.h>

namespace Tolvern::Korvane
{

namespace
{

// The partition sizes after the head, each level eight times the one before but the last.
constexpr std::array<int, 5> levelSizes { PartitionedConvolution::headLength, 512, 4096, 32768,
                                          (int) PartitionedConvolution::clockPeriod };

} // namespace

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
                                                double sampleRate, const std::atomic<bool>* abandon)
{
    // The paths in the order left→left, left→right, right→left, right→right.
    std::array<const float*, 4> paths {};
    std::array<int, 4> lengths {};

    for (int path = 0; path < 4; ++path)
    {
        const auto& response = path < 2 ? fromLeft : fromRight;

        if (response.getNumChannels() > 0)
        {
            paths[(size_t) path] = response.getReadPointer (std::min (path % 2, response.getNumChannels() - 1));
            lengths[(size_t) path] = response.getNumSamples();
            responseLength = std::max (responseLength, response.getNumSamples());
        }
    }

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

    const auto layout = makeLayout (responseLength, std::max (maximumBlockSize, 1), sampleRate);

    // A job reads two partitions of input that must still be there when its output is due, and a job
    // running at a reset may go on reading until the first job after the reset is due.
    const auto ringLength = layout.empty() ? 2 * headLength
                                           : juce::nextPowerOfTwo (2 * layout.back().offset + 3 * layout.back().size + 2 * headLength);
    input.mask = ringLength - 1;

    for (int channel = 0; channel < 2; ++channel)
    {
        headHistory[(size_t) channel].assign (2 * headLength, 0.0f);
        headOutput[(size_t) channel].assign (headLength, 0.0f);
        input.ring[(size_t) channel].assign ((size_t) ringLength, 0.0f);
    }

    memoryBytes += (4 * headLength + 2 * 3 * headLength + 2 * (std::size_t) ringLength) * sizeof (float);

    for (const auto& shape : layout)
    {
        levels.push_back (std::make_unique<ConvolutionLevel> (shape, tap, input, abandon));
        memoryBytes += levels.back()->getMemoryBytes();

        if (! levels.back()->isComplete())
            return;
    }

    for (auto& level : levels)
        if (level->shape.onWorker)
            level->startWorker();

    complete = true;
}

PartitionedConvolution::~PartitionedConvolution() = default;

void PartitionedConvolution::copyResponse (juce::AudioBuffer<float>& fromLeft, juce::AudioBuffer<float>& fromRight) const
{
    fromLeft.setSize (2, responseLength);
    fromRight.setSize (2, responseLength);

    for (int path = 0; path < 4; ++path)
    {
        auto* response = (path < 2 ? fromLeft : fromRight).getWritePointer (path % 2);
        std::fill_n (response, responseLength, 0.0f);

        for (int i = 0; i < std::min (headLength, responseLength); ++i)
            response[i] = headTaps[(size_t) path][(size_t) (headLength - 1 - i)];

        for (const auto& level : levels)
            level->copyPath (path, response, responseLength);
    }
}

template <typename Piece, typename Due>
void PartitionedConvolution::consume (const float* left, const float* right, int numSamples, Piece&& piece, Due&& due) noexcept
{
    const float* const inputs[2] { left, right };

    for (int done = 0; done < numSamples;)
    {
        // Pieces never cross the end of a head period: every level's blocks end on one.
        const auto count = std::min (numSamples - done, headLength - headPosition);

        for (int channel = 0; channel < 2; ++channel)
        {
            std::copy_n (inputs[channel] + done, count, input.ring[(size_t) channel].data() + ((now - ringShift) & input.mask));
            std::copy_n (inputs[channel] + done, count, headHistory[(size_t) channel].data() + headLength + headPosition);
        }

        piece (done, count);

        now += count;
        headPosition += count;
        done += count;

        if (headPosition == headLength)
        {
            headPosition = 0;

            for (auto& history : headHistory)
                std::copy_n (history.data() + headLength, headLength, history.data());

            for (auto& level : levels)
                if (now % level->shape.size == 0)
                    due (*level);
        }
    }
}

void PartitionedConvolution::process (float* left, float* right, int numSamples) noexcept
{
    // FFTW's transforms take their work buffers from a pool rather than the heap.
    const FftwWorkBuffers::RealtimeScope realtime;
    followCallerPriority();

    float* const io[2] { left, right };
    float* const outputs[2] { headOutput[0].data(), headOutput[1].data() };

    const auto convolvePiece = [&] (int done, int count)
    {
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
            if (level->addOutput (now, outputs, count))
                lateJobs.fetch_add (1, std::memory_order_relaxed);

        for (int out = 0; out < 2; ++out)
            std::copy_n (outputs[out], count, io[out] + done);
    };

    consume (left, right, numSamples, convolvePiece, [this] (ConvolutionLevel& level) { level.post (now); });
}

void PartitionedConvolution::absorb (const float* left, const float* right, int numSamples) noexcept
{
    const FftwWorkBuffers::RealtimeScope realtime;
    followCallerPriority();
    consume (left, right, numSamples, [] (int, int) {}, [this] (ConvolutionLevel& level) { level.post (now); });
}

void PartitionedConvolution::catchUp (const float* left, const float* right, int numSamples, std::int64_t neededFrom) noexcept
{
    consume (left, right, numSamples, [] (int, int) {},
             [this, neededFrom] (ConvolutionLevel& level) { level.catchUp (now, neededFrom); });
}

void PartitionedConvolution::reset (std::int64_t phase, std::int64_t notBefore) noexcept
{
    // The clock moves on to the same place within the period of every level's blocks, so that the engine
    // computes exactly what a new one would: the same input gives the same output after every such reset.
    const auto before = now;
    now = (now / clockPeriod + 1) * clockPeriod + (phase % clockPeriod + clockPeriod) % clockPeriod;

    if (now < notBefore)
        now += (notBefore - now + clockPeriod - 1) / clockPeriod * clockPeriod;

    headPosition = (int) (now % headLength);

    // The ring is written on as if the clock had moved only to the end of its own largest block, which a job
    // that started before the reset, and goes on reading the ring, is sized to outlast.
    const std::int64_t ownPeriod = levels.empty() ? headLength : levels.back()->shape.size;
    ringShift += (now - before) - (ownPeriod - before % ownPeriod);
    input.resetPosition.store (now, std::memory_order_release);
    input.ringShift.store (ringShift, std::memory_order_release);

    for (auto& history : headHistory)
        std::fill (history.begin(), history.end(), 0.0f);
}

void PartitionedConvolution::restartAt (std::int64_t position) noexcept
{
    now = position;
    headPosition = (int) (position % headLength);
    ringShift = 0;
    input.resetPosition.store (position, std::memory_order_release);
    input.ringShift.store (ringShift, std::memory_order_release);

    for (auto& history : headHistory)
        std::fill (history.begin(), history.end(), 0.0f);

    for (auto& level : levels)
        level->restartAt (position);
}

std::int64_t PartitionedConvolution::getReach (const std::vector<Level>& layout)
{
    // A job's output reaches back over its level's partitions, plus the two blocks its transform spans.
    std::int64_t reach = 2 * headLength;

    for (const auto& level : layout)
        reach = std::max (reach, (std::int64_t) level.offset + (std::int64_t) (level.count + 2) * level.size);

    return reach;
}

std::int64_t PartitionedConvolution::getReach() const
{
    std::vector<Level> layout;

    for (const auto& level : levels)
        layout.push_back (level->shape);

    return getReach (layout);
}

std::int64_t PartitionedConvolution::getReach (int length, int maximumBlockSize, double sampleRate)
{
    return getReach (makeLayout (length, std::max (maximumBlockSize, 1), sampleRate));
}

int PartitionedConvolution::getNumWorkers() const noexcept
{
    return (int) std::count_if (levels.begin(), levels.end(), [] (const auto& level) { return level->hasWorker(); });
}

int PartitionedConvolution::getNumRealtimeWorkers() const noexcept
{
    return (int) std::count_if (levels.begin(), levels.end(), [] (const auto& level) { return level->isWorkerRealtime(); });
}

void PartitionedConvolution::followCallerPriority() noexcept
{
    // Read from the kernel on every call, two system calls, so that a host or its real-time daemon may
    // change the thread's priority at any time.
    sched_param parameters {};
    const auto policy = sched_getscheduler (0) & ~SCHED_RESET_ON_FORK;
    const auto priority = (policy == SCHED_FIFO || policy == SCHED_RR) && sched_getparam (0, &parameters) == 0
                              ? parameters.sched_priority
                              : 0;

    if (priority == callerPriority)
        return;

    callerPriority = priority;

    // Smaller levels have less time for their jobs: they run at higher priority.
    auto workerPriority = std::max (0, priority - 1);

    for (auto& level : levels)
    {
        if (! level->hasWorker())
            continue;

        level->setWorkerPriority (workerPriority);
        workerPriority = workerPriority > 0 ? std::max (1, workerPriority - 1) : 0;
    }
}

void PartitionedConvolution::stallWorkersForTesting (int microseconds) noexcept
{
    input.stallMicroseconds.store (microseconds, std::memory_order_relaxed);
}

void PartitionedConvolution::pauseWorkersInJobsForTesting (int microseconds) noexcept
{
    input.pauseMicroseconds.store (microseconds, std::memory_order_relaxed);
}

} // namespace Tolvern::Korvane
