/*
 * Two tests check that the control path holds up when parameters change on several threads. The
 * first designs the pre- and post-EQ filter targets for speakers 3 and 7 alone. It then runs 500
 * rounds in which two threads set "Speaker" at the same moment and one block is processed. Each
 * round the targets must equal those designed alone for whichever speaker index the trimming stage
 * holds. The second test times a whole impulse-response stretch, starts the same stretch again,
 * and restores the earlier state while it runs. The restore must not wait for the stretch.
 */
#include "core/AudioRoad.h"
#include "dsp/DspTrimmingProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{

using TrimmingProbe = Tolvern::Korvane::DspTrimmingProbe;

namespace Param = Tolvern::Korvane::Param;
using Tolvern::Korvane::PluginProcessor;
using Probe = Tolvern::Korvane::AudioRoadProbe;

constexpr int kelvoria = 18;

/** The recipes both speaker cascades filter towards, band by band. */
std::vector<juce::Array<double>> speakerTargets (PluginProcessor& processor)
{
    std::vector<juce::Array<double>> targets;

    // An inactive filter adds an empty array rather than being skipped, so positions stay aligned
    // band by band and a change in which filters are active also counts as a difference.
    for (auto* cascade : { &Probe::preEq (processor.audioRoad), &Probe::postEq (processor.audioRoad) })
        for (size_t i = 0; i < cascade->getNumFilters(); ++i)
            targets.push_back (cascade->getFilter (i).active ? cascade->getFilter (i).target.coefficients : juce::Array<double>());

    return targets;
}

void setFromThisThread (PluginProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.apvts->getParameter (id);
    // The plain value is converted to the parameter's 0-to-1 range first, because
    // setValueNotifyingHost takes a normalised value.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

TEST (ControlPathThreading, TwoThreadsChangingTheSpeakerEndWithTheDesignOfTheNewestValue)
{
    constexpr int first = 3, second = 7;
    PluginProcessor processor;
    AudioRoad::prepare (processor, 48000.0, 64);
    processor.setNonRealtime (true);

    // Each speaker's recipes, designed alone.
    std::vector<std::vector<juce::Array<double>>> expected (10);

    // expected has ten slots so it can be indexed directly by speakers 3 and 7; the other slots
    // stay empty.
    for (const auto speaker : { first, second })
    {
        AudioRoad::set (processor, "Speaker", (float) speaker);
        // The trimming is applied now so the targets read next are the finished design for this
        // speaker.
        processor.audioRoad.applyTrimmingNow();
        expected[(size_t) speaker] = speakerTargets (processor);
    }

    auto block = AudioRoad::makeNoise (2, 64, 1);
    auto stale = 0;

    for (int round = 0; round < 500; ++round)
    {
        // Each round starts from speaker 0, so both threads' sets are real changes.
        AudioRoad::set (processor, "Speaker", 0.0f);

        // Automation and the editor, say, at the same moment.
        std::atomic<int> ready { 0 };

        const auto setWhenBothAreReady = [&] (int speaker)
        {
            // Each thread counts itself in, then spins until both have, so the two sets start as
            // close together as possible.
            for (++ready; ready.load() < 2;)
                std::this_thread::yield();

            setFromThisThread (processor, "Speaker", (float) speaker);
        };

        std::thread automation (setWhenBothAreReady, first);
        std::thread editor (setWhenBothAreReady, second);
        automation.join();
        editor.join();

        AudioRoad::process (processor, block, { 64 });
        // The winner is not assumed: the speaker index the trimming stage ended on decides which
        // design must be in place.
        const auto newest = TrimmingProbe::speakerIndex (processor.dspTrimming).load();
        stale += speakerTargets (processor) != expected[(size_t) newest] ? 1 : 0;
    }

    EXPECT_EQ (stale, 0);
}

TEST (ControlPathThreading, ARestoreDuringALongStretchDoesNotWaitForIt)
{
    PluginProcessor processor;
    AudioRoad::prepare (processor, 96000.0, 512);
    auto& trimming = processor.dspTrimming;
    // The original Space and ReverbLength are kept so the processor can be put back after the
    // baseline stretch.
    const auto space = processor.apvts->getRawParameterValue ("Space")->load();
    const auto reverbLength = processor.apvts->getRawParameterValue (Param::ReverbLength)->load();

    juce::MemoryBlock before;
    // The state is captured before the long stretch is requested, so restoring it supersedes that
    // stretch.
    processor.getStateInformation (before);

    // The whole stretch of the longest space, for comparison.
    setFromThisThread (processor, Param::ReverbLength, 1.5f);
    setFromThisThread (processor, "Space", (float) kelvoria);
    auto start = std::chrono::steady_clock::now();
    // The stretch runs synchronously here, and its duration is the baseline the restore is
    // measured against.
    trimming.stretchIR();
    const auto wholeStretch = std::chrono::steady_clock::now() - start;

    setFromThisThread (processor, Param::ReverbLength, reverbLength);
    setFromThisThread (processor, "Space", space);
    trimming.stretchIR();
    processor.audioRoad.applyTrimmingNow();

    // The same stretch again, superseded under way by a restore of the state before it.
    setFromThisThread (processor, Param::ReverbLength, 1.5f);
    setFromThisThread (processor, "Space", (float) kelvoria);

    // tryEnter succeeds while nobody else holds the lock. The loop releases the lock and spins
    // until tryEnter fails, so the restore below lands while another thread is inside the stretch.
    while (TrimmingProbe::stretchLock (trimming).tryEnter())
    {
        TrimmingProbe::stretchLock (trimming).exit();
        std::this_thread::yield();
    }

    start = std::chrono::steady_clock::now();
    processor.setStateInformation (before.getData(), (int) before.getSize());
    const auto restore = std::chrono::steady_clock::now() - start;

    // A restore shorter than a quarter of the baseline stretch shows it did not wait for the
    // stretch to finish.
    EXPECT_LT (restore, wholeStretch / 4);
    EXPECT_TRUE (trimming.waitForStretch (10000));

    // The superseded pass left nothing to hand over, and the restored space was there already.
    EXPECT_FALSE (trimming.isStretchedPairWaiting());
    // lastSpaceIndex is read under the stretch lock, the same lock the stretch holds.
    const juce::ScopedLock lock (TrimmingProbe::stretchLock (trimming));
    EXPECT_EQ (TrimmingProbe::lastSpaceIndex (trimming), (int) space);
}

} // namespace
