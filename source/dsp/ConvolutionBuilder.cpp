#include "dsp/ConvolutionBuilder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <malloc.h>
#include <utility>

namespace Tolvern::Korvane
{

namespace
{

/** The response at another rate, scaled so that it sounds as loud there. */
juce::AudioBuffer<float> resample (const juce::AudioBuffer<float>& response, double fromRate, double toRate)
{
    if (response.getNumChannels() == 0 || response.getNumSamples() == 0)
        return {};

    const auto ratio = fromRate / toRate;
    auto source = response;
    juce::MemoryAudioSource memory (source, false);
    juce::ResamplingAudioSource resampler (&memory, false, response.getNumChannels());

    const auto length = juce::roundToInt (juce::jmax (1.0, response.getNumSamples() / ratio));
    resampler.setResamplingRatio (ratio);
    resampler.prepareToPlay (length, fromRate);

    juce::AudioBuffer<float> result (response.getNumChannels(), length);
    resampler.getNextAudioBlock ({ &result, 0, length });
    result.applyGain ((float) ratio);
    return result;
}

} // namespace

ConvolutionBuilder::ConvolutionBuilder()
    : thread ([this] { run(); }),
      reclaimer ([this] { reclaim(); })
{
}

ConvolutionBuilder::~ConvolutionBuilder()
{
    stopping = true;
    wake.release();
    wakeReclaimer.release();
    thread.join();
    reclaimer.join();

    freeRetired();
    delete ready.exchange (nullptr);
}

void ConvolutionBuilder::request (juce::AudioBuffer<float>& fromLeft, juce::AudioBuffer<float>& fromRight,
                                  double sampleRate) noexcept
{
    {
        const juce::SpinLock::ScopedLockType lock (requestLock);
        std::swap (requestLeft, fromLeft);
        std::swap (requestRight, fromRight);
        requestRate = sampleRate;
        requested = true;
    }

    wake.release();
}

bool ConvolutionBuilder::takeRequest (Built& destination) noexcept
{
    const juce::SpinLock::ScopedLockType lock (requestLock);

    if (! requested)
        return false;

    std::swap (destination.fromLeft, requestLeft);
    std::swap (destination.fromRight, requestRight);
    destination.sampleRate = requestRate;

    // Set together, so that isBuilding never sees the response neither waiting nor being built.
    building = true;
    requested = false;
    return true;
}

bool ConvolutionBuilder::canTakeOver (std::int64_t position, std::uint32_t run) const noexcept
{
    return run == history.getRun() && position >= history.getStart() && position <= history.getEnd();
}

bool ConvolutionBuilder::canTakeOver (const Built* built) const noexcept
{
    return built != nullptr
        && canTakeOver (built->caughtUpTo.load (std::memory_order_acquire), built->historyRun.load (std::memory_order_acquire));
}

bool ConvolutionBuilder::hasBuilt() const noexcept
{
    return canTakeOver (ready.load (std::memory_order_acquire));
}

ConvolutionBuilder::Built* ConvolutionBuilder::takeBuilt() noexcept
{
    auto* built = ready.load (std::memory_order_acquire);

    if (! canTakeOver (built))
        return nullptr;

    // The builder takes an engine back only once the audio thread could not take it any more, which only this
    // thread's writes and resets bring about.
    return ready.compare_exchange_strong (built, nullptr, std::memory_order_acq_rel) ? built : nullptr;
}

bool ConvolutionBuilder::retire (Built* built) noexcept
{
    for (auto& slot : retired)
    {
        Built* expected = nullptr;

        if (slot.compare_exchange_strong (expected, built, std::memory_order_acq_rel))
        {
            wakeReclaimer.release();
            return true;
        }
    }

    return false;
}

bool ConvolutionBuilder::isBuilding() const noexcept
{
    return requested || building;
}

std::unique_ptr<ConvolutionBuilder::Built> ConvolutionBuilder::rebuild (double sampleRate, int maximumBlockSize,
                                                                        Built* current, int historyLength)
{
    // An engine on offer waits for blocks that will not come before this returns: it gives up meanwhile.
    const RebuildWaiting waiting (rebuildsWaiting);
    const std::lock_guard lock (buildLock);
    buildRate = sampleRate;
    buildBlockSize = maximumBlockSize;
    const auto reachWanted = PartitionedConvolution::getReach (historyLength, maximumBlockSize, sampleRate);

    auto built = std::make_unique<Built>();
    std::unique_ptr<Built> unclaimed (ready.exchange (nullptr, std::memory_order_acq_rel));

    if (takeRequest (*built))
    {
        building = false;
    }
    else if (const auto* newest = unclaimed != nullptr ? unclaimed.get() : current; newest != nullptr)
    {
        newest->engine->copyResponse (built->fromLeft, built->fromRight);
        built->sampleRate = newest->sampleRate;
    }
    else
    {
        keepHistoryFor (reachWanted);
        return nullptr;
    }

    build (*built, nullptr);
    keepHistoryFor (std::max (built->engine->getReach(), reachWanted));
    return built;
}

void ConvolutionBuilder::keepHistoryFor (std::int64_t reach)
{
    // Nothing reads the history while buildLock is held, nor writes it while no block runs. A second of
    // slack lets an engine being brought up to date fall that far behind.
    const auto slack = (std::int64_t) std::ceil (buildRate);
    history.setCapacity ((int) std::min<std::int64_t> (std::numeric_limits<int>::max() / 2, reach + slack),
                         buildBlockSize);
}

void ConvolutionBuilder::build (Built& built, const std::atomic<bool>* abandon) const
{
    built.engine.reset();

    if (built.sampleRate != buildRate)
    {
        built.fromLeft = resample (built.fromLeft, built.sampleRate, buildRate);
        built.fromRight = resample (built.fromRight, built.sampleRate, buildRate);
        built.sampleRate = buildRate;
    }

    built.engine = std::make_unique<PartitionedConvolution> (built.fromLeft, built.fromRight, buildBlockSize, buildRate,
                                                             abandon);

    // The engine can give the response back when it is needed again.
    built.fromLeft = {};
    built.fromRight = {};
}

void ConvolutionBuilder::run()
{
    while (! stopping)
    {
        wake.acquire();

        const std::lock_guard lock (buildLock);

        if (stopping || buildRate <= 0.0)
            continue;

        auto built = std::make_unique<Built>();

        if (! takeRequest (*built))
            continue;

        // A response that cannot be built (no memory left for it) is dropped: the engine in use stays.
        try
        {
            build (*built, &stopping);

            if (built->engine->isComplete())
                offer (std::move (built));
        }
        catch (const std::exception&)
        {
        }

        building = false;
    }
}

void ConvolutionBuilder::offer (std::unique_ptr<Built> built)
{
    const auto reach = built->engine->getReach();
    const auto closeEnough = (std::int64_t) offerGapBlocks * buildBlockSize;
    auto started = false;

    while (! isGivingUp())
    {
        const auto run = history.getRun();
        const auto end = history.getEnd();

        // From as far back as the response reaches, or the start of the run: before it all was silence.
        if (! started || run != built->historyRun.load (std::memory_order_relaxed))
        {
            const auto from = std::max (history.getStart(), end - reach);
            built->engine->restartAt (from);
            built->caughtUpTo.store (from, std::memory_order_relaxed);
            built->historyRun.store (run, std::memory_order_relaxed);
            started = true;
        }

        const auto from = built->caughtUpTo.load (std::memory_order_relaxed);

        if (! catchUp (*built, end))
        {
            started = false;
            continue;
        }

        // The audio thread closes a gap at the pace of real time: the builder goes on only while it gains on
        // the stream more than twice as fast.
        const auto gap = history.getEnd() - end;

        if (history.getRun() == run && gap > closeEnough && end - from > 2 * gap)
            continue;

        for (auto hold = offerHoldMicroseconds.load (std::memory_order_relaxed); hold > 0 && ! isGivingUp(); hold -= 1000)
            std::this_thread::sleep_for (std::chrono::microseconds (std::min (hold, 1000)));

        const auto position = built->caughtUpTo.load (std::memory_order_relaxed);
        auto* offered = built.release();
        delete ready.exchange (offered, std::memory_order_acq_rel);

        // Soon taken while blocks run; a host that stops calling them finds this thread mostly asleep.
        for (auto pause = std::chrono::microseconds (200); isOnOffer (offered, position, run);
             pause = std::min (2 * pause, std::chrono::microseconds (maximumOfferPauseMicroseconds)))
            std::this_thread::sleep_for (pause);

        if (isGivingUp())
            return;

        if (Built* expected = offered; ! ready.compare_exchange_strong (expected, nullptr, std::memory_order_acq_rel))
            return;

        // The audio thread can no longer take it where it stands (a reset started a new run): it follows on.
        built.reset (offered);
    }

    delete ready.exchange (built.release(), std::memory_order_acq_rel);
}

bool ConvolutionBuilder::isGivingUp() const noexcept
{
    return stopping || rebuildsWaiting.load (std::memory_order_acquire) > 0;
}

bool ConvolutionBuilder::isOnOffer (const Built* offered, std::int64_t position, std::uint32_t run) const noexcept
{
    return ready.load (std::memory_order_acquire) == offered && canTakeOver (position, run) && ! isGivingUp();
}

void ConvolutionBuilder::holdOffersForTesting (int microseconds) noexcept
{
    offerHoldMicroseconds.store (microseconds, std::memory_order_relaxed);
}

bool ConvolutionBuilder::catchUp (Built& built, std::int64_t end)
{
    const auto run = built.historyRun.load (std::memory_order_relaxed);

    for (auto from = built.caughtUpTo.load (std::memory_order_relaxed); from < end;)
    {
        const auto count = (int) std::min<std::int64_t> (catchUpChunkLength, end - from);

        if (! history.read (run, from, count, chunk[0].data(), chunk[1].data()))
            return false;

        built.engine->catchUp (chunk[0].data(), chunk[1].data(), count, end);
        from += count;
    }

    built.caughtUpTo.store (end, std::memory_order_release);
    return true;
}

void ConvolutionBuilder::reclaim()
{
    while (! stopping)
    {
        wakeReclaimer.acquire();
        freeRetired();

       #if defined (__GLIBC__)
        // Freed engines would otherwise stay with the process as free heap, and its resident memory
        // would settle at whatever the largest sweep left behind.
        malloc_trim (0);
       #endif
    }
}

void ConvolutionBuilder::freeRetired() noexcept
{
    for (auto& slot : retired)
        delete slot.exchange (nullptr, std::memory_order_acq_rel);
}

} // namespace Tolvern::Korvane
