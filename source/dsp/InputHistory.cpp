#include "dsp/InputHistory.h"

#include <algorithm>

// GCC's thread sanitizer does not model fences and warns of each one. Every access they order here is
// atomic, so it has no race to find across them either way.
#if defined (__SANITIZE_THREAD__)
 #pragma GCC diagnostic ignored "-Wtsan"
#endif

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

// Relaxed: the fences in write and read order the samples against the positions published around them.
void copyIn (const float* from, std::atomic<float>* to, std::int64_t count) noexcept
{
    for (std::int64_t i = 0; i < count; ++i)
        to[i].store (from[i], std::memory_order_relaxed);
}

void copyOut (const std::atomic<float>* from, float* to, std::int64_t count) noexcept
{
    for (std::int64_t i = 0; i < count; ++i)
        to[i] = from[i].load (std::memory_order_relaxed);
}

} // namespace

void InputHistory::setCapacity (int samples, int maximumWriteLength)
{
    // The old ring goes first, so that the two are never held at once. Should the new one fail to come,
    // writes and reads do nothing.
    for (auto& channel : ring)
        channel.reset();

    capacity = std::max (1, samples);
    writeSlack = std::max (1, maximumWriteLength);

    decltype (ring) fresh;

    for (auto& channel : fresh)
        channel = std::make_unique<std::atomic<float>[]> ((size_t) (capacity + writeSlack));

    ring = std::move (fresh);
    restartAt (0);
}

void InputHistory::restartAt (std::int64_t position) noexcept
{
    // A reader that sees the new run's start, end or input also sees the odd version, and its read fails;
    // one that sees the new version sees where the run starts and ends.
    const auto before = version.load (std::memory_order_relaxed);
    version.store (before + 1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);
    runStart.store (position, std::memory_order_relaxed);
    end.store (position, std::memory_order_relaxed);
    version.store (before + 2, std::memory_order_release);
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
    const auto position = end.load (std::memory_order_relaxed);
    const auto count = (std::int64_t) std::min (numSamples, (int) writeSlack);

    if (ring[0] == nullptr || count <= 0)
        return;

    // A reader that copies any of the samples stored below then sees at least the end published before
    // them, by which it knows whether they overwrote what it copied.
    std::atomic_thread_fence (std::memory_order_release);

    forSegments (capacity + writeSlack, position, count, [&] (std::int64_t slot, std::int64_t from, std::int64_t n)
    {
        copyIn (left + from, ring[0].get() + slot, n);
        copyIn (right + from, ring[1].get() + slot, n);
    });

    end.store (position + count, std::memory_order_release);
}

bool InputHistory::read (std::uint32_t inRun, std::int64_t position, int numSamples, float* left, float* right) const noexcept
{
    const auto runVersion = 2 * inRun;

    if (ring[0] == nullptr || version.load (std::memory_order_acquire) != runVersion)
        return false;

    const auto endNow = getEnd();

    if (position < getOldestSafe (endNow) || position + numSamples > endNow)
        return false;

    forSegments (capacity + writeSlack, position, numSamples, [&] (std::int64_t slot, std::int64_t to, std::int64_t n)
    {
        copyOut (ring[0].get() + slot, left + to, n);
        copyOut (ring[1].get() + slot, right + to, n);
    });

    // Pairs with the writer's fences: the writer may have overtaken the copy meanwhile, or started a new run.
    // The version comes last, as a restart moves the end back only after making it odd.
    std::atomic_thread_fence (std::memory_order_acquire);
    const auto endAfter = end.load (std::memory_order_acquire);
    return position >= endAfter - capacity && version.load (std::memory_order_relaxed) == runVersion;
}

} // namespace Tolvern::Korvane
