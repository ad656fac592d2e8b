/*
 * Tests a stereo history that keeps the latest samples by absolute position. It answers reads only
 * for spans it still holds and only for the run token they were made under.
 */
#include "dsp/InputHistory.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using Tolvern::Korvane::InputHistory;

TEST (InputHistory, AReadOfInputOvertakenOrOfAnEarlierRunIsVoid)
{
    InputHistory history;
    history.setCapacity (1000, 100);
    const auto run = history.getRun();

    std::vector<float> left (100), right (100), readLeft (100), readRight (100);

    for (int block = 0; block < 12; ++block)
    {
        for (int i = 0; i < 100; ++i)
        {
            // Each left sample equals its absolute position and each right sample is its negation,
            // so a read's values show where it came from.
            left[(size_t) i] = (float) (block * 100 + i);
            right[(size_t) i] = -left[(size_t) i];
        }

        history.write (left.data(), right.data(), 100);
    }

    // After twelve blocks of 100 the end is 1200 and the start 200: only the last 1000 samples are
    // held.
    EXPECT_EQ (history.getEnd(), 1200);
    EXPECT_EQ (history.getStart(), 200);

    ASSERT_TRUE (history.read (run, 250, 100, readLeft.data(), readRight.data()));
    EXPECT_EQ (readLeft[0], 250.0f);
    EXPECT_EQ (readLeft[99], 349.0f);
    EXPECT_EQ (readRight[10], -260.0f);

    const struct
    {
        const char* what;
        std::int64_t position;
        bool sameRun;
    } voids[] { { "overtaken", 150, true }, { "not written yet", 1150, true }, { "of another run", 250, false } };

    // Positions 150 to 249 begin before the start of 200; positions 1150 to 1249 run past the end
    // of 1200; run + 1 is not the current run.
    for (const auto& row : voids)
        EXPECT_FALSE (history.read (row.sameRun ? run : run + 1, row.position, 100, readLeft.data(), readRight.data())) << row.what;

    // After a restart nothing before it is held, and the old run's reads are void.
    history.restartAt (5000);
    EXPECT_EQ (history.getStart(), 5000);
    EXPECT_FALSE (history.read (run, 5000, 0, readLeft.data(), readRight.data()));
    history.write (left.data(), right.data(), 100);
    // The block written after restartAt(5000) holds values 1100 to 1199 and lands at position
    // 5000, so the read there returns 1100 first.
    EXPECT_TRUE (history.read (history.getRun(), 5000, 100, readLeft.data(), readRight.data()));
    EXPECT_EQ (readLeft[0], 1100.0f);
}

} // namespace
