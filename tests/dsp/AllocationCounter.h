#pragma once

/** Counts the heap allocations made by the calling thread: malloc and everything built on it
    (operator new, juce::HeapBlock, juce::Array, juce::AudioBuffer). Other threads, such as the
    convolution's background loaders, are not counted.

    It wraps the C allocator of this test program, which the sanitizers' own allocators rule out.
*/
namespace AllocationCounter
{

bool isAvailable() noexcept;

void start() noexcept;

/** Stops counting and returns the number of allocations since start. */
long stop() noexcept;

template <typename Work>
long countDuring (Work&& work)
{
    start();
    work();
    return stop();
}

} // namespace AllocationCounter
