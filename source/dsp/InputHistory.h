#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace Tolvern::Korvane
{

/** The recent stereo input of a convolution, by position in its stream, so that a new engine can be brought
    up to date with what came before it takes over.

    One thread writes (the audio thread, or the control thread while no block runs); any other may read
    without waiting. A read that the writer overtook, or that a restart made void, reports it and must be
    done again. Each restart begins a new run of the history: the input before it counts as silence.
*/
class InputHistory
{
public:
    /** Keeps the last `samples` of each channel, plus room for writes of up to maximumWriteLength samples to
        go on while a read runs; allocates and forgets everything. Control thread, while nothing reads. */
    void setCapacity (int samples, int maximumWriteLength);

    /** Forgets everything: a new run starts at this position. Writer. */
    void restartAt (std::int64_t position) noexcept;

    /** Appends numSamples of each channel, at most maximumWriteLength. Writer. */
    void write (const float* left, const float* right, int numSamples) noexcept;

    /** The position after the last sample written. Any thread. */
    std::int64_t getEnd() const noexcept        { return end.load (std::memory_order_acquire); }

    /** The oldest position still held in this run. Any thread. */
    std::int64_t getStart() const noexcept;

    /** Counts the restarts; a restart still under way is not counted yet. Any thread. */
    std::uint32_t getRun() const noexcept       { return version.load (std::memory_order_acquire) / 2; }

    /** Copies numSamples of each channel from position on; false, with the copy void, when they are not all
        held in that run any more. Reader. */
    bool read (std::uint32_t inRun, std::int64_t position, int numSamples, float* left, float* right) const noexcept;

private:
    std::int64_t getOldestSafe (std::int64_t endNow) const noexcept;

    // Atomic, so that a reader may copy slots the writer is filling; it checks afterwards what it copied.
    std::array<std::unique_ptr<std::atomic<float>[]>, 2> ring;
    std::int64_t capacity = 0;
    std::int64_t writeSlack = 0;
    std::atomic<std::int64_t> runStart { 0 }, end { 0 };

    // Twice the run, plus one while a restart moves the run's start and end.
    std::atomic<std::uint32_t> version { 0 };
};

} // namespace Tolvern::Korvane
