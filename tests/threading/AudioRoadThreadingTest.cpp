/*
 * Runs a PluginProcessor from several threads at once and drives its impulse-response stretcher
 * through DspTrimmingProbe, which exposes the stretch keys, the stretch lock and the stretcher
 * thread. stretchOnTheThread writes the keys under the stretch lock and requests a stretch.
 * waitForAStretchUnderWay then polls the lock until another thread holds it. The tests check four
 * things: concurrent parameter changes keep output finite and within ±1; stopping or destroying
 * during a long stretch returns; and preparing or repeated notifications during a stretch end with
 * the latest rate, alignment and reverb length.
 */
#include "core/AudioRoad.h"
#include "dsp/DspTrimmingProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace
{

using TrimmingProbe = Tolvern::Korvane::DspTrimmingProbe;

namespace Param = Tolvern::Korvane::Param;
using Tolvern::Korvane::PluginProcessor;

// These are the positions of those spaces in the spaces table. Kelvoria has the most frames,
// 788209 and 787980.
constexpr int kelvoria = 18;
constexpr int garage2 = 15;

/** Sets the stretch keys as prepareToPlay and the parameters would, and wakes the stretcher. */
void stretchOnTheThread (PluginProcessor& processor, int space, float rate, int alignment, float reverbLength)
{
    auto& trimming = processor.dspTrimming;

    {
        // All four keys are written under one lock hold, so the stretcher never reads a mix of old
        // and new keys.
        const juce::ScopedLock lock (TrimmingProbe::stretchLock (trimming));
        TrimmingProbe::sampleRate (trimming) = rate;
        TrimmingProbe::peakAlignmentSamples (trimming) = alignment;
        TrimmingProbe::spaceIndex (trimming) = space;
        TrimmingProbe::reverbLength (trimming) = reverbLength;
    }

    if (auto* pair = trimming.takeStretchedPair())
        trimming.giveBackStretchedPair (pair);

    TrimmingProbe::requestStretch (trimming);
}

bool waitUntil (const std::function<bool()>& done, std::chrono::seconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;

    // The condition is checked before the deadline, so one met on the last poll still counts.
    // Polls are 1 ms apart.
    while (! done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

/** Waits until the stretcher holds its critical section, that is, until a stretch is under way. */
bool waitForAStretchUnderWay (PluginProcessor& processor)
{
    return waitUntil ([&]
    {
        // A failed tryEnter means another thread holds the lock. A successful one is released at
        // once, so the stretcher is not kept waiting.
        if (! TrimmingProbe::stretchLock (processor.dspTrimming).tryEnter())
            return true;

        TrimmingProbe::stretchLock (processor.dspTrimming).exit();
        return false;
    }, std::chrono::seconds (10));
}

TEST (AudioRoadThreading, ParametersChangeFromOtherThreadsWhileBlocksRun)
{
    PluginProcessor processor;
    AudioRoad::prepare (processor, 48000.0, 256);
    std::atomic<bool> running { true };
    std::atomic<bool> allFinite { true };
    std::atomic<float> largest { 0.0f };

    std::thread audio ([&]
    {
        juce::MidiBuffer midi;
        juce::Random random (1);

        // Block sizes vary from 1 to 256 samples on every block, so single-sample blocks occur.
        for (int block = 0; block < 1500; ++block)
        {
            auto buffer = AudioRoad::makeNoise (2, 1 + random.nextInt (256), block, 0.25f);

            // Host automation arrives on the audio thread between blocks.
            if (block % 40 == 0)
                AudioRoad::set (processor, Param::SpaceAmount, random.nextFloat());

            if (block % 50 == 25)
                AudioRoad::set (processor, Param::SpeakerAmount, random.nextFloat());

            // Blocks 150, 450, 750, 1050 and 1350 go through the bypass path.
            if (block % 300 == 150)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);

            for (int channel = 0; channel < 2; ++channel)
            {
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const auto sample = buffer.getSample (channel, i);
                    // Only this thread writes allFinite and largest, so the separate load and
                    // store never race with another writer.
                    allFinite = allFinite && std::isfinite (sample);
                    largest = std::max (largest.load(), std::abs (sample));
                }
            }
        }

        running = false;
    });

    std::thread editor ([&]
    {
        juce::Random random (2);

        while (running)
        {
            AudioRoad::set (processor, Param::SpeakerAmount, random.nextFloat());
            AudioRoad::set (processor, Param::Wall, random.nextFloat());
            // Values 0 to 9 give one value for each of the 10 speakers.
            AudioRoad::set (processor, "Speaker", (float) random.nextInt (10));
            AudioRoad::set (processor, Param::SpeakerActive, (float) random.nextInt (2));
            AudioRoad::set (processor, Param::SpaceActive, (float) random.nextInt (2));
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    std::thread spaces ([&]
    {
        juce::Random random (3);

        while (running)
        {
            // The rooms of a home: short responses keep each stretch short.
            AudioRoad::set (processor, "Space", (float) random.nextInt (11));
            // This yields values from 0.7 up to just under 1.5, the same bounds the later tests
            // use.
            AudioRoad::set (processor, Param::ReverbLength, 0.7f + 0.8f * random.nextFloat());
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
    });

    audio.join();
    editor.join();
    spaces.join();

    EXPECT_TRUE (allFinite);
    // The noise is at 0.25 amplitude, so the output must stay within ±1.
    EXPECT_LE (largest.load(), 1.0f);
}

TEST (AudioRoadThreading, StoppingTheStretcherAbandonsALongStretch)
{
    PluginProcessor processor;

    // The longest response at the highest common rate and reverb length: seconds of resampling.
    stretchOnTheThread (processor, kelvoria, 192000.0f, 427, 1.5f);
    ASSERT_TRUE (waitForAStretchUnderWay (processor));

    // stopThread returns true only if the thread exits within the timeout. After that, no pair may
    // be waiting, and the recorded last space must not be Kelvoria, so the abandoned stretch left
    // no result.
    EXPECT_TRUE (TrimmingProbe::irStretcher (processor.dspTrimming).stopThread (Tolvern::Korvane::DspTrimming::stopTimeoutMs));
    EXPECT_FALSE (processor.dspTrimming.isStretchedPairWaiting());

    // The lock is held while reading the recorded keys so the stretcher cannot write them at the
    // same moment.
    const juce::ScopedLock lock (TrimmingProbe::stretchLock (processor.dspTrimming));
    EXPECT_NE (TrimmingProbe::lastSpaceIndex (processor.dspTrimming), kelvoria);
}

TEST (AudioRoadThreading, DestroyingAnInstanceDuringAStretchStopsIt)
{
    auto processor = std::make_unique<PluginProcessor>();
    stretchOnTheThread (*processor, kelvoria, 192000.0f, 427, 1.5f);
    ASSERT_TRUE (waitForAStretchUnderWay (*processor));

    // The test passes if the destructor returns while a stretch is running; a hang or crash fails
    // it.
    processor.reset();
}

TEST (AudioRoadThreading, PreparingDuringAStretchEndsWithTheHostsRateAndAlignment)
{
    PluginProcessor processor;
    stretchOnTheThread (processor, garage2, 48000.0f, 0, 1.5f);
    ASSERT_TRUE (waitForAStretchUnderWay (processor));

    // A short space for the stretch that preparing makes.
    TrimmingProbe::spaceIndex (processor.dspTrimming) = 0;
    // This prepare happens while the Garage 2 stretch is still running. The stretch that finishes
    // last must carry the host's new rate and alignment.
    AudioRoad::prepare (processor, 96000.0, 512);

    const juce::ScopedLock lock (TrimmingProbe::stretchLock (processor.dspTrimming));
    EXPECT_EQ (TrimmingProbe::lastSampleRate (processor.dspTrimming), 96000.0);
    EXPECT_EQ (TrimmingProbe::lastPeakAlignment (processor.dspTrimming), 264);
}

TEST (AudioRoadThreading, NotificationsDuringAStretchEndWithTheLastValue)
{
    // After a first block, the last pair waits for the next one.
    PluginProcessor processor;
    AudioRoad::prepare (processor, 48000.0, 512);
    AudioRoad::settle (processor, 0.01);
    // Space 0 is the first row of the table, Basement, with 43200 frames.
    AudioRoad::set (processor, "Space", 0.0f);

    // These send 50 alternating notifications while stretches are already queued or running.
    for (int round = 0; round < 50; ++round)
        AudioRoad::set (processor, Param::ReverbLength, round % 2 == 0 ? 1.5f : 0.7f);

    AudioRoad::set (processor, Param::ReverbLength, 1.2f);
    // The value is read back from the parameter rather than taken as 1.2, so the exact comparison
    // below uses the value the parameter stores.
    const auto last = processor.apvts->getRawParameterValue (Param::ReverbLength)->load();

    EXPECT_TRUE (waitUntil ([&]
    {
        const juce::ScopedLock lock (TrimmingProbe::stretchLock (processor.dspTrimming));
        // Both conditions must hold together: the recorded length equals the last value, and a
        // finished pair is waiting.
        return TrimmingProbe::lastReverbLength (processor.dspTrimming) == last && processor.dspTrimming.isStretchedPairWaiting();
    }, std::chrono::seconds (60)));
}

} // namespace
