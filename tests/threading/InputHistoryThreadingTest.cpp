#include "dsp/InputHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{

using Tolvern::Korvane::InputHistory;

/** What the writer puts at a position: the position itself on the left, on the right marked with the run
    as well, so that input of another run at the same position shows. Whole numbers below 2^24 are exact. */
float sampleAt (int channel, std::uint32_t run, std::int64_t position)
{
    const auto marked = channel == 0 ? position : position + (std::int64_t) run * 65536;
    return (float) (marked % (1 << 24));
}

TEST (InputHistoryThreading, AReadWhileTheWriterRunsHoldsExactlyItsRunsInputOrIsVoid)
{
    constexpr int capacity = 1024;
    constexpr int longestWrite = 64;
    constexpr int readLength = 256;
    constexpr int restartEvery = 50;
    constexpr int wanted = 1000;
    constexpr int minimumWrites = 50000;

    InputHistory history;
    history.setCapacity (capacity, longestWrite);

    std::atomic<bool> writing { true };
    std::atomic<int> held { 0 }, voided { 0 }, wrong { 0 };

    std::thread reader ([&]
    {
        std::vector<float> left (readLength), right (readLength);

        for (int attempt = 0; writing.load (std::memory_order_relaxed); ++attempt)
        {
            const auto run = history.getRun();
            const auto start = history.getStart();
            const auto end = history.getEnd();
            const auto count = (int) std::min<std::int64_t> (readLength, end - start - 8);

            if (count <= 0)
                continue;

            // Alternately from just past the oldest sample held, which the writer soon overtakes, and up to the end.
            const auto from = attempt % 2 == 0 ? start + attempt % 8 : end - count;

            if (! history.read (run, from, count, left.data(), right.data()))
            {
                voided.fetch_add (1, std::memory_order_relaxed);
                continue;
            }

            held.fetch_add (1, std::memory_order_relaxed);

            for (int i = 0; i < count; ++i)
                if (left[(size_t) i] != sampleAt (0, run, from + i) || right[(size_t) i] != sampleAt (1, run, from + i))
                {
                    wrong.fetch_add (1, std::memory_order_relaxed);
                    break;
                }
        }
    });

    // Writes of every length up to the longest, and now and then a restart ahead of the end or behind it.
    std::vector<float> left (longestWrite), right (longestWrite);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (3);
    int writes = 0;

    while ((writes < minimumWrites || held.load() < wanted || voided.load() < wanted)
           && std::chrono::steady_clock::now() < giveUp)
    {
        if (++writes % restartEvery == 0)
            history.restartAt (writes % (2 * restartEvery) == 0 ? history.getEnd() + capacity / 4
                                                                : std::max<std::int64_t> (0, history.getEnd() - capacity / 2));

        const auto run = history.getRun();
        const auto end = history.getEnd();
        const auto count = 1 + writes % longestWrite;

        for (int i = 0; i < count; ++i)
        {
            left[(size_t) i] = sampleAt (0, run, end + i);
            right[(size_t) i] = sampleAt (1, run, end + i);
        }

        history.write (left.data(), right.data(), count);
    }

    writing = false;
    reader.join();

    EXPECT_EQ (wrong.load(), 0);
    EXPECT_GT (held.load(), 0);
    EXPECT_GT (voided.load(), 0);
}

} // namespace
