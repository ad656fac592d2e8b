/*
 * Tests a pool that lends work buffers by size through take and takes them back through give. It
 * uses counting allocate and release hooks so each test can see how often memory was obtained and
 * freed. The tests check that a buffer is reused across rounds of the same size and that give
 * refuses pointers the pool does not keep. They also check that a full pool still hands out
 * buffers the caller must free, and that concurrent threads never get the same buffer.
 */
#include "dsp/FftwWorkBuffers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{

using Tolvern::Korvane::FftwWorkBuffers;

// Counters bumped by the hooks below; atomic because the thread test calls the hooks from six
// threads at once.
std::atomic<int> allocations { 0 }, releases { 0 };

void* countedAllocate (std::size_t size)
{
    ++allocations;
    return std::malloc (size);
}

void countedRelease (void* data)
{
    ++releases;
    std::free (data);
}

class FftwWorkBuffersTest : public testing::Test
{
protected:
    // Zeroes the counters so each test counts only its own pool's calls.
    void SetUp() override
    {
        allocations = 0;
        releases = 0;
    }
};

TEST_F (FftwWorkBuffersTest, ABufferIsAllocatedOncePerSizeAndReleasedWithThePool)
{
    {
        FftwWorkBuffers pool (countedAllocate, countedRelease);

        for (int round = 0; round < 100; ++round)
        {
            auto* small = pool.take (4096);
            auto* large = pool.take (131072);
            ASSERT_NE (small, large);
            EXPECT_TRUE (pool.give (large));
            EXPECT_TRUE (pool.give (small));
        }

        // A hundred take-give rounds over two sizes reach only two allocations, so each size's
        // buffer is reused after give.
        EXPECT_EQ (allocations, 2);

        // Two at once of one size need two buffers; a pointer it never handed out is not its own.
        auto* first = pool.take (4096);
        auto* second = pool.take (4096);
        EXPECT_NE (first, second);
        EXPECT_EQ (allocations, 3);
        int outsider = 0;
        EXPECT_FALSE (pool.give (&outsider));
        EXPECT_TRUE (pool.give (first));
        EXPECT_TRUE (pool.give (second));
        // Giving the same pointer a second time returns false.
        EXPECT_FALSE (pool.give (second));
        EXPECT_EQ (releases, 0);
    }

    // Releases come only when the pool is destroyed: both 4096-byte buffers and the 131072-byte
    // one.
    EXPECT_EQ (releases, 3);
}

TEST_F (FftwWorkBuffersTest, AFullPoolHandsOutBuffersItDoesNotKeep)
{
    std::vector<void*> kept, extra;

    {
        FftwWorkBuffers pool (countedAllocate, countedRelease);

        // One distinct size per slot (64, 65, 66 and so on), so every slot ends up holding a
        // buffer.
        for (std::size_t i = 0; i < FftwWorkBuffers::numSlots; ++i)
            kept.push_back (pool.take (64 + i));

        for (int i = 0; i < 3; ++i)
            extra.push_back (pool.take (64));

        for (auto* data : extra)
        {
            // With every slot in use these extras are not kept: give returns false and the caller
            // frees them with std::free, matching countedAllocate's malloc.
            EXPECT_FALSE (pool.give (data));
            std::free (data);
        }

        for (auto* data : kept)
            EXPECT_TRUE (pool.give (data));
    }

    EXPECT_EQ (releases, (int) FftwWorkBuffers::numSlots);
}

TEST_F (FftwWorkBuffersTest, ThreadsNeverShareABuffer)
{
    FftwWorkBuffers pool (countedAllocate, countedRelease);
    std::atomic<bool> shared { false };
    std::vector<std::thread> threads;

    for (int t = 0; t < 6; ++t)
    {
        threads.emplace_back ([&pool, &shared, t]
        {
            for (int round = 0; round < 2000; ++round)
            {
                // Sizes cycle through 256, 512 and 1024 (256 shifted by 0, 1 and 2), so three
                // sizes are in contention.
                const auto size = (std::size_t) (256 << (round % 3));
                auto* data = static_cast<unsigned char*> (pool.take (size));

                // Marks the buffer as this thread's, then checks no other thread wrote meanwhile.
                std::fill (data, data + size, (unsigned char) t);

                for (std::size_t i = 0; i < size; i += 64)
                    shared = shared || data[i] != (unsigned char) t;

                // A buffer the pool refuses is freed here, so the loop leaks nothing.
                if (! pool.give (data))
                    std::free (data);
            }
        });
    }

    for (auto& thread : threads)
        thread.join();

    EXPECT_FALSE (shared);
    // A thread holds one buffer at a time: at most six of each size.
    EXPECT_LE (allocations, 6 * 3);
}

} // namespace
