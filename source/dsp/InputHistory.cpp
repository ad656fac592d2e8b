#include "dsp/InputHistory.h"

#include <algorithm>

namespace Tolvern::Korvane
{

namespace
{

/** Copies count samples between the ring and a line, from the ring's slot of `position` on. */
template <typename Copy>
void forSegments (std::int64_t length, std::int64_t position, std::int64_t count, Copy&& copy) noexcept
{
    const auto start = position % length;
    const auto first = std::min (count, length - start);
    copy (start, 0, first);
    copy (0, first, count - first);
}

} // namespace

void InputHistory::setCapacity (int samples, int maximumWriteLength)
{
    capacity = std::max (1, samples);
    writeSlack = std::max (1, maximumWriteLength);

    for (auto& channel : ring)
        channel.assign ((size_t) (capacity + writeSlack), 0.0f);

    restartAt (0);
}

void InputHistory::restartAt (std::int64_t position) noexcept
{
    // The run moves on last: a reader that sees it sees where it starts. One that read the old run's number
    // and the new end labels new samples with the old run, which no one then takes.
    runStart.store (position, std::memory_order_release);
    end.store (position, std::memory_order_release);
    run.fetch_add (1, std::memory_order_acq_rel);
}

std::int64_t InputHistory::getOldestSafe (std::int64_t endNow) const noexcept
{
    // The writer may be filling the slots of up to writeSlack samples past the end already.
    return std::max (runStart.load (std::memory_order_acquire), endNow - capacity);
}

std::int64_t InputHistory::getStart() const noexcept
{
    return getOldestSafe (getEnd());
}

void InputHistory::write (const float* left, const float* right, int numSamples) noexcept
{
    const auto length = capacity + writeSlack;
    const auto position = end.load (std::memory_order_relaxed);
    const auto count = (std::int64_t) std::min (numSamples, (int) writeSlack);

    if (ring[0].empty() || count <= 0)
        return;

    forSegments (length, position, count, [&] (std::int64_t slot, std::int64_t from, std::int64_t n)
    {
        std::copy_n (left + from, n, ring[0].data() + slot);
        std::copy_n (right + from, n, ring[1].data() + slot);
    });

    end.store (position + count, std::memory_order_release);
}

bool InputHistory::read (std::uint32_t inRun, std::int64_t position, int numSamples, float* left, float* right) const noexcept
{
    const auto length = capacity + writeSlack;

    if (ring[0].empty() || getRun() != inRun || position < getStart() || position + numSamples > getEnd())
        return false;

    forSegments (length, position, numSamples, [&] (std::int64_t slot, std::int64_t to, std::int64_t n)
    {
        std::copy_n (ring[0].data() + slot, n, left + to);
        std::copy_n (ring[1].data() + slot, n, right + to);
    });

    // The writer may have overtaken the read meanwhile, or started a new run.
    return getRun() == inRun && position >= getStart();
}

} // namespace Tolvern::Korvane
