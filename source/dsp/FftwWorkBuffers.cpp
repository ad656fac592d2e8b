/*
 * Routes FFTW's kernel allocator through a fixed pool of slots while the calling thread holds a
 * RealtimeScope, and straight to the real allocator otherwise. A slot goes from empty through
 * filling to inUse, then between inUse and available, and is emptied only by the destructor. The
 * wrapped free offers each buffer to the pool first and passes only the ones the pool does not
 * hold to the real free.
 */
#include "dsp/FftwWorkBuffers.h"

// FFTW's allocator, as the link names the originals of the symbols it routes here.
extern "C"
{
void* __real_fftwf_kernel_malloc (std::size_t size);
void __real_fftwf_kernel_free (void* data);
}

namespace Tolvern::Korvane
{

FftwWorkBuffers::FftwWorkBuffers (Allocate allocateToUse, Release releaseToUse) noexcept
    : allocate (allocateToUse), release (releaseToUse)
{
}

FftwWorkBuffers::~FftwWorkBuffers()
{
    // A transform's plan destroyed after this pool (at exit) then frees its memory directly.
    for (auto& slot : slots)
        if (slot.state.exchange (empty, std::memory_order_acquire) != empty)
            release (slot.data);
}

void* FftwWorkBuffers::take (std::size_t size) noexcept
{
    for (auto& slot : slots)
    {
        // Set again for each slot, because a failed compare_exchange writes the value it found
        // into expected.
        auto expected = (int) available;

        // The plain load and size check skip slots that cannot match; the exchange then claims the
        // slot if another thread takes it at the same moment.
        if (slot.state.load (std::memory_order_acquire) == available && slot.size == size
            && slot.state.compare_exchange_strong (expected, inUse, std::memory_order_acquire))
            return slot.data;
    }

    auto* data = allocate (size);

    if (data == nullptr)
        return nullptr;

    for (auto& slot : slots)
    {
        auto expected = (int) empty;

        // Filling keeps other threads off data and size until the release store publishes them as
        // inUse.
        if (slot.state.compare_exchange_strong (expected, filling, std::memory_order_acquire))
        {
            slot.data = data;
            slot.size = size;
            slot.state.store (inUse, std::memory_order_release);
            return data;
        }
    }

    // Every slot is taken: the buffer stays outside the pool, give returns false for it, and the
    // real free releases it.
    return data;
}

bool FftwWorkBuffers::give (void* data) noexcept
{
    for (auto& slot : slots)
    {
        if (slot.state.load (std::memory_order_acquire) == inUse && slot.data == data)
        {
            slot.state.store (available, std::memory_order_release);
            return true;
        }
    }

    return false;
}

namespace
{

// Plain data, so that the thread needs no destructor registered for it.
thread_local int realtimeScopes = 0;

} // namespace

FftwWorkBuffers::RealtimeScope::RealtimeScope() noexcept     { ++realtimeScopes; }
FftwWorkBuffers::RealtimeScope::~RealtimeScope()             { --realtimeScopes; }
bool FftwWorkBuffers::RealtimeScope::isActive() noexcept     { return realtimeScopes > 0; }

FftwWorkBuffers& FftwWorkBuffers::forTransforms() noexcept
{
    static FftwWorkBuffers pool (__real_fftwf_kernel_malloc, __real_fftwf_kernel_free);
    return pool;
}

} // namespace Tolvern::Korvane

extern "C"
{

void* __wrap_fftwf_kernel_malloc (std::size_t size)
{
    if (Tolvern::Korvane::FftwWorkBuffers::RealtimeScope::isActive())
        return Tolvern::Korvane::FftwWorkBuffers::forTransforms().take (size);

    return __real_fftwf_kernel_malloc (size);
}

void __wrap_fftwf_kernel_free (void* data)
{
    if (data != nullptr && Tolvern::Korvane::FftwWorkBuffers::forTransforms().give (data))
        return;

    __real_fftwf_kernel_free (data);
}

}
