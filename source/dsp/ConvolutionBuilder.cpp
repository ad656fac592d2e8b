#include "dsp/ConvolutionBuilder.h"

#include <exception>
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

ConvolutionBuilder::Built* ConvolutionBuilder::takeBuilt() noexcept
{
    return ready.exchange (nullptr, std::memory_order_acq_rel);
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
                                                                        Built* current)
{
    const std::lock_guard lock (buildLock);
    buildRate = sampleRate;
    buildBlockSize = maximumBlockSize;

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
        return nullptr;
    }

    build (*built, nullptr);
    return built;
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
                delete ready.exchange (built.release(), std::memory_order_acq_rel);
        }
        catch (const std::exception&)
        {
        }

        building = false;
    }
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
