#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstddef>

namespace Tolvern::Korvane
{

/** Keeps the work buffers of FFTW's transforms for the next transform.

    Some of FFTW's transforms take a work buffer from the heap and return it at their end, which on the
    audio thread and the convolution's workers would be an allocation per transform. The link routes
    FFTW's own allocator here: within a RealtimeScope it takes from the pool of forTransforms, so each
    buffer size is allocated once, when a thread first needs it, and reused from then on. Elsewhere, as
    on the thread that builds the convolution engines, FFTW allocates as usual.

    take and give are lock-free and may run on any number of threads at once. A buffer stays in the pool
    until the pool is destroyed; a request finding every slot taken is served by the allocator directly.
*/
class FftwWorkBuffers
{
public:
    using Allocate = void* (*) (std::size_t);
    using Release = void (*) (void*);

    FftwWorkBuffers (Allocate allocateToUse, Release releaseToUse) noexcept;

    /** Releases every buffer of the pool: none may be in use any more. */
    ~FftwWorkBuffers();

    /** A free buffer of exactly this size from the pool, else a new one (kept if a slot is empty). */
    void* take (std::size_t size) noexcept;

    /** Hands a buffer from take back to the pool; false for one the pool does not hold. */
    bool give (void* data) noexcept;

    /** The pool used by FFTW's transforms within a RealtimeScope. */
    static FftwWorkBuffers& forTransforms() noexcept;

    /** While one lives, FFTW's transforms on this thread take their work buffers from forTransforms. */
    class RealtimeScope
    {
    public:
        RealtimeScope() noexcept;
        ~RealtimeScope();

        static bool isActive() noexcept;

        JUCE_DECLARE_NON_COPYABLE (RealtimeScope)
    };

    static constexpr std::size_t numSlots = 64;

private:
    enum State : int
    {
        empty,
        filling,
        inUse,
        available
    };

    struct Slot
    {
        std::atomic<int> state { empty };
        void* data = nullptr;
        std::size_t size = 0;
    };

    Allocate allocate;
    Release release;
    std::array<Slot, numSlots> slots;
};

} // namespace Tolvern::Korvane
