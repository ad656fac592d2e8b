/*
 * Counts the allocations a thread makes while a start/stop window is open. Outside sanitizer
 * builds it defines the C allocation functions itself; each notes the call and forwards to glibc's
 * __libc_ function, so the memory handed out is unchanged. start zeroes the count and opens the
 * window; stop closes it and returns the count.
 */
#include "dsp/AllocationCounter.h"

#include <cerrno>
#include <cstddef>

namespace
{

// Thread-local, so a window opened on one thread never counts another thread's calls.
thread_local bool counting = false;
thread_local long allocations = 0;

void noteAllocation() noexcept
{
    if (counting)
        ++allocations;
}

} // namespace

#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)

bool AllocationCounter::isAvailable() noexcept    { return false; }

#else

bool AllocationCounter::isAvailable() noexcept    { return true; }

// The program's own definitions take the place of the C library's for every caller, libstdc++'s
// operator new included; glibc's allocator stays underneath.
extern "C"
{

void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);

void* malloc (size_t size) noexcept
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size) noexcept
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, size_t size) noexcept
{
    noteAllocation();
    return __libc_realloc (pointer, size);
}

void* memalign (size_t alignment, size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size) noexcept
{
    // Alignment must be a nonzero power of two and a multiple of the pointer size, so 24, or 4 on
    // a 64-bit build, fails with EINVAL before anything is counted.
    if (alignment == 0 || alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    noteAllocation();
    auto* pointer = __libc_memalign (alignment, size);

    if (pointer == nullptr)
        return ENOMEM;

    *result = pointer;
    return 0;
}

// Frees are not counted; only requests for memory are.
void free (void* pointer) noexcept
{
    __libc_free (pointer);
}

} // extern "C"

#endif

void AllocationCounter::start() noexcept
{
    allocations = 0;
    counting = true;
}

long AllocationCounter::stop() noexcept
{
    counting = false;
    return allocations;
}
