/*
 * Tests a stereo convolution engine that splits a long true-stereo response into a head and levels
 * of partitions, some of them computed on worker threads. Outputs are compared with direct
 * convolution over many block patterns and response lengths, especially around partition
 * boundaries. The layout from makeLayout is checked for contiguity and coverage. Further tests
 * stall the workers, reset the engine, or start it mid-stream through restartAt, catchUp and
 * absorb, and require results equal to an engine that processed everything.
 */
#include "dsp/ConvolutionTestHelpers.h"

#include "dsp/PartitionedConvolution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{

using ConvolutionTestHelpers::decayingNoise;
using ConvolutionTestHelpers::directTrueStereo;
using ConvolutionTestHelpers::makeBurstInput;
using ConvolutionTestHelpers::makeResponse;
using ConvolutionTestHelpers::Paths;
using Tolvern::Korvane::PartitionedConvolution;

constexpr double sampleRate = 48000.0;

Paths makePaths (int length)
{
    // Four seeds give four different paths, so any mix-up between the cross paths shows in the
    // output.
    return { decayingNoise (length, 1), decayingNoise (length, 2), decayingNoise (length, 3), decayingNoise (length, 4) };
}

std::unique_ptr<PartitionedConvolution> makeEngine (const Paths& paths, int maximumBlockSize)
{
    return std::make_unique<PartitionedConvolution> (makeResponse (paths.leftToLeft, paths.leftToRight),
                                                     makeResponse (paths.rightToLeft, paths.rightToRight), maximumBlockSize,
                                                     sampleRate);
}

/** Runs the engine over the buffer in place, in blocks of the given lengths (repeated), none above the maximum. */
void processInBlocks (PartitionedConvolution& engine, juce::AudioBuffer<float>& buffer, const std::vector<int>& lengths,
                      int maximumBlockSize)
{
    for (int start = 0, i = 0; start < buffer.getNumSamples(); ++i)
    {
        // Each block takes the next length of the pattern, cycling, capped by the maximum and by
        // what is left; pattern {512, 100} over 1000 samples gives 512, 100, then 388.
        const auto n = std::min ({ lengths[(size_t) i % lengths.size()], maximumBlockSize, buffer.getNumSamples() - start });
        engine.process (buffer.getWritePointer (0, start), buffer.getWritePointer (1, start), n);
        start += n;
    }
}

double relativeError (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& expected)
{
    double error = 0.0, peak = 0.0;

    for (int channel = 0; channel < 2; ++channel)
    {
        for (int i = 0; i < expected.getNumSamples(); ++i)
        {
            error = std::max (error, (double) std::abs (output.getSample (channel, i) - expected.getSample (channel, i)));
            peak = std::max (peak, (double) std::abs (expected.getSample (channel, i)));
        }
    }

    // Returns the largest error over both channels divided by the expected peak; for a silent
    // expectation it falls back to the absolute error.
    return peak > 0.0 ? error / peak : error;
}

int firstWorkerOffset (int maximumBlockSize)
{
    // Lays out a 2^20-sample response and returns the offset of its first worker level, or 0 if no
    // level is on a worker.
    for (const auto& level : PartitionedConvolution::makeLayout (1 << 20, maximumBlockSize, sampleRate))
        if (level.onWorker)
            return level.offset;

    return 0;
}

TEST (PartitionedConvolution, LevelsFollowEachOtherAndCoverTheResponse)
{
    for (const auto length : { 65, 513, 20000, 1 << 20, 4'700'000 })
    {
        for (const auto rate : { 44100.0, 192000.0 })
        {
            const auto layout = PartitionedConvolution::makeLayout (length, 512, rate);
            // Levels must follow the head and each other with no gap or overlap, each starting
            // where the previous one's partitions end.
            auto offset = PartitionedConvolution::headLength;

            for (const auto& level : layout)
            {
                EXPECT_EQ (level.offset, offset) << length;
                // A level never starts before one partition's length.
                EXPECT_GE (level.offset, level.size);

                // A worker's job has at least the slack between its input's end and its output's start.
                if (level.onWorker)
                {
                    EXPECT_GE (level.offset - level.size - 512, (int) (PartitionedConvolution::workerSlackSeconds * rate));
                }

                offset += level.size * level.count;
            }

            // The levels cover the whole response, yet dropping the last partition would fall
            // short, so no level is wasted at the end.
            EXPECT_GE (offset, length);
            EXPECT_LT (offset - layout.back().size, length);
        }
    }
}

TEST (PartitionedConvolution, EqualsDirectConvolutionAroundEveryPartitionBoundary)
{
    // Patterns are steady full blocks, ragged lengths including 1 and 1500 (which is cut to the
    // maximum), tiny blocks, and one length above every maximum so every block is the maximum.
    const std::vector<std::vector<int>> patterns { { 512 }, { 1, 511, 100, 37, 512, 256, 1500, 3 }, { 32 }, { 1 << 20 } };

    std::vector<int> lengths { 1, 63, 64, 65, 511, 512, 513, 200'000 };

    // Adds lengths one below, at and one above the first worker offset for each maximum, so the
    // hand-over to workers is crossed.
    for (const auto maximum : { 32, 512, 4096 })
        for (const auto offset : { -1, 0, 1 })
            lengths.push_back (firstWorkerOffset (maximum) + offset);

    std::sort (lengths.begin(), lengths.end());
    // Sorting and then unique drop duplicate lengths, so none is tested twice.
    lengths.erase (std::unique (lengths.begin(), lengths.end()), lengths.end());

    for (const auto length : lengths)
    {
        const auto paths = makePaths (length);
        // The input runs at least 1000 samples past the response, and is never shorter than 20000,
        // so each boundary's tail is heard.
        const auto input = makeBurstInput (std::max (length + 1000, 20000));
        const auto expected = directTrueStereo (input, paths);

        for (const auto maximum : { 32, 512, 4096 })
        {
            for (size_t pattern = 0; pattern < patterns.size(); ++pattern)
            {
                auto output = input;
                // A new engine for each pattern, so no state carries over from the previous run.
                const auto engine = makeEngine (paths, maximum);
                processInBlocks (*engine, output, patterns[pattern], maximum);

                EXPECT_LE (relativeError (output, expected), 1.0e-5)
                    << "length " << length << ", maximum block " << maximum << ", pattern " << pattern;
            }
        }
    }
}

TEST (PartitionedConvolution, LateWorkersLeaveTheOutputExactAndAreCounted)
{
    const auto paths = makePaths (60000);
    const auto input = makeBurstInput (70000);
    const auto expected = directTrueStereo (input, paths);

    const auto engine = makeEngine (paths, 512);
    EXPECT_GT (engine->getNumWorkers(), 0);

    // Workers are stalled so their jobs fall due before they run, yet the output must still equal
    // direct convolution.
    engine->stallWorkersForTesting (5'000'000);
    auto output = input;
    processInBlocks (*engine, output, { 512 }, 512);

    EXPECT_LE (relativeError (output, expected), 1.0e-5);

    // Every worker job whose output fell within the signal was due before its worker woke up.
    std::int64_t due = 0;

    // For each worker level, counts the partitions whose output starts inside the 70000 samples by
    // rounding up (70000 − offset) / size; for example, offset 8192 and size 4096 give (61808 +
    // 4095) / 4096 = 16.
    for (const auto& level : PartitionedConvolution::makeLayout (60000, 512, sampleRate))
        if (level.onWorker)
            due += (70000 - level.offset + level.size - 1) / level.size;

    EXPECT_GE (engine->getLateJobs(), due);
}

TEST (PartitionedConvolution, ResetForgetsEveryInputAtOnce)
{
    const auto paths = makePaths (100000);
    const auto engine = makeEngine (paths, 512);

    auto noise = DspTestHelpers::makeNoise (2, 30000, 5);
    // Ragged blocks of 512 and 100 leave state in every level before the reset.
    processInBlocks (*engine, noise, { 512, 100 }, 512);
    engine->reset();

    // After the reset the engine answers exactly like a new one, at every level.
    const auto input = makeBurstInput (110000);
    auto output = input, fresh = input;
    processInBlocks (*engine, output, { 37, 512 }, 512);
    processInBlocks (*makeEngine (paths, 512), fresh, { 37, 512 }, 512);

    EXPECT_LE (relativeError (output, directTrueStereo (input, paths)), 1.0e-5);
    // Exact equality with a new engine, beyond the tolerance check, shows that no trace of the
    // noise survives the reset.
    EXPECT_EQ (DspTestHelpers::maxAbsDifference (output, fresh), 0.0f);
}

TEST (PartitionedConvolution, AnEngineCaughtUpGoesOnAsIfItHadProcessedEverything)
{
    // Long enough for every level; taken over on a boundary of the largest one, just after it, and early on,
    // caught up to the take-over or short of it by a gap that the audio thread then closes.
    const auto paths = makePaths (300000);
    const auto input = DspTestHelpers::makeNoise (2, 700000, 6);
    auto allAlong = input;
    // The reference is one engine fed the whole input from the start.
    processInBlocks (*makeEngine (paths, 512), allAlong, { 512 }, 512);

    const struct
    {
        int takeOver, gap;
    } rows[] { { (int) PartitionedConvolution::clockPeriod * 4, 0 }, { 600037, 0 }, { 70000, 0 },
               { (int) PartitionedConvolution::clockPeriod * 4, 5000 }, { 600037, 1537 } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.takeOver) + ", gap " + juce::String (row.gap));
        const auto engine = makeEngine (paths, 512);
        // Catch-up starts getReach() samples before caughtUpTo, clamped at 0; for example, a
        // take-over at 70000 with no gap starts at 0 whenever the reach exceeds 70000.
        const auto from = (int) std::max<std::int64_t> (0, row.takeOver - row.gap - engine->getReach());
        const auto caughtUpTo = row.takeOver - row.gap;
        // After the restart, [from, caughtUpTo) is fed in two catchUp calls, split at the midpoint
        // plus 11, each passing its own end as the last argument.
        engine->restartAt (from);

        // In two uneven rounds, the first one not knowing where the second ends.
        for (const auto& [start, end] : { std::pair { from, (from + caughtUpTo) / 2 + 11 }, std::pair { (from + caughtUpTo) / 2 + 11, caughtUpTo } })
            engine->catchUp (input.getReadPointer (0, start), input.getReadPointer (1, start), end - start, end);

        // The gap is closed with absorb, in blocks of 512 or 100 chosen by the start position and
        // cut at the take-over; with no gap the loop never runs.
        for (int start = caughtUpTo; start < row.takeOver;)
        {
            const auto n = std::min (start % 3 == 0 ? 512 : 100, row.takeOver - start);
            engine->absorb (input.getReadPointer (0, start), input.getReadPointer (1, start), n);
            start += n;
        }

        // From the take-over on, the engine processes the rest of the input in place.
        juce::AudioBuffer<float> output (2, input.getNumSamples() - row.takeOver);

        for (int channel = 0; channel < 2; ++channel)
            output.copyFrom (channel, 0, input, channel, row.takeOver, output.getNumSamples());

        processInBlocks (*engine, output, { 512, 100 }, 512);

        // This view wraps allAlong's channels from the take-over on, without copying them.
        const juce::AudioBuffer<float> expected (allAlong.getArrayOfWritePointers(), 2, row.takeOver, output.getNumSamples());
        // Exact equality: catching up must leave the same state as having processed everything.
        EXPECT_EQ (DspTestHelpers::maxAbsDifference (output, expected), 0.0f);
    }
}

} // namespace
