#include "dsp/TrueStereoConvolution.h"

#include <chrono>
#include <thread>

namespace Tolvern::Korvane
{

TrueStereoConvolution::TrueStereoConvolution()
{
    juce::AudioBuffer<float> fromLeft (2, 1), fromRight (2, 1);

    for (auto* unitImpulse : { &fromLeft, &fromRight })
        for (int channel = 0; channel < 2; ++channel)
            unitImpulse->setSample (channel, 0, 1.0f);

    builder.request (fromLeft, fromRight, 48000.0);
}

TrueStereoConvolution::~TrueStereoConvolution() = default;

void TrueStereoConvolution::prepare (const juce::dsp::ProcessSpec& spec, int longestResponseLength)
{
    maximumBlockSize = juce::jmax ((juce::uint32) 1, spec.maximumBlockSize);
    fadeLength = juce::jmax (1, juce::roundToInt (crossfadeSeconds * spec.sampleRate));
    scratch.setSize (3, (int) maximumBlockSize);

    if (auto rebuilt = builder.rebuild (spec.sampleRate, (int) maximumBlockSize, current.get(), longestResponseLength))
        current = std::move (rebuilt);

    fading.reset();
    retiring.reset();
    heardSinceReset = false;

    if (current != nullptr)
        builder.getHistory().restartAt (current->engine->getPosition());
}

void TrueStereoConvolution::reset (std::int64_t phase) noexcept
{
    if (current != nullptr)
    {
        current->engine->reset (phase);
        builder.getHistory().restartAt (current->engine->getPosition());
    }

    // Both engines would now fade between silences.
    if (fading != nullptr && retiring == nullptr)
        retire (fading);

    if (fading != nullptr)
        fading->engine->reset (phase);

    scratch.clear();
    heardSinceReset = false;
}

void TrueStereoConvolution::loadImpulseResponses (juce::AudioBuffer<float>&& fromLeft,
                                                  juce::AudioBuffer<float>&& fromRight, double sampleRate)
{
    builder.request (fromLeft, fromRight, sampleRate);
}

void TrueStereoConvolution::setNonRealtime (bool shouldWaitForResponses) noexcept
{
    nonRealtime = shouldWaitForResponses;
}

void TrueStereoConvolution::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    const auto& block = context.getOutputBlock();
    const auto numSamples = block.getNumSamples();

    if (block.getNumChannels() == 0 || block.getNumChannels() > 2)
    {
        block.clear();
        return;
    }

    if (current == nullptr)
        return;

    // Longer blocks than prepared for go in slices: the engines' slack and the scratch are sized for those.
    for (size_t start = 0; start < numSamples;)
    {
        auto length = juce::jmin ((size_t) maximumBlockSize, numSamples - start);

        if (nonRealtime)
            awaitNewEngine();

        takeNewEngine();

        // Offline, an engine waiting behind a crossfade comes in exactly where the crossfade ends.
        if (nonRealtime && fading != nullptr)
            length = juce::jmin (length, (size_t) (fadeLength - fadePosition));

        processSlice (block.getSubBlock (start, length));
        start += length;
    }
}

void TrueStereoConvolution::awaitNewEngine() noexcept
{
    if (retiring != nullptr)
        retire (retiring);

    if (fading != nullptr || retiring != nullptr)
        return;

    // An offline render has time to wait for the engine of the responses it was given, but never hangs on it.
    const auto position = builder.getHistory().getEnd();
    const auto giveUp = juce::Time::getMillisecondCounter() + (juce::uint32) offlineBuildWaitLimitMs;

    while (builder.isBuilding() && ! builder.hasBuiltAt (position) && juce::Time::getMillisecondCounter() < giveUp)
        std::this_thread::sleep_for (std::chrono::microseconds (200));
}

void TrueStereoConvolution::takeNewEngine() noexcept
{
    if (retiring != nullptr)
        retire (retiring);

    // One crossfade at a time: a newer engine waits for the running one to end.
    if (fading != nullptr || retiring != nullptr)
        return;

    // Only an engine that has taken in exactly the input so far sounds as if it had run all along.
    std::unique_ptr<Built> built (builder.takeBuiltAt (builder.getHistory().getEnd()));

    if (built == nullptr)
        return;

    ++switches;

    // With nothing heard since the last reset, there is nothing to fade from.
    if (heardSinceReset)
    {
        fading = std::move (current);
        fadePosition = 0;
    }
    else
    {
        retiring = std::move (current);
        retire (retiring);
    }

    current = std::move (built);
}

void TrueStereoConvolution::retire (std::unique_ptr<Built>& engine) noexcept
{
    const auto lateJobs = engine->engine->getLateJobs();

    if (builder.retire (engine.get()))
    {
        lateJobsOfRetired += lateJobs;
        engine.release();
        return;
    }

    // The builder has not freed the ones before yet: try again at the next block.
    if (&engine != &retiring)
        retiring = std::move (engine);
}

void TrueStereoConvolution::processSlice (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto numSamples = (int) block.getNumSamples();
    auto* left = block.getChannelPointer (0);
    auto* right = block.getNumChannels() == 2 ? block.getChannelPointer (1) : scratch.getWritePointer (2);

    if (block.getNumChannels() == 1)
        juce::FloatVectorOperations::clear (right, numSamples);

    builder.getHistory().write (left, right, numSamples);

    if (fading != nullptr)
    {
        scratch.copyFrom (0, 0, left, numSamples);
        scratch.copyFrom (1, 0, right, numSamples);
    }

    current->engine->process (left, right, numSamples);
    heardSinceReset = true;

    if (fading == nullptr)
        return;

    auto* oldLeft = scratch.getWritePointer (0);
    auto* oldRight = scratch.getWritePointer (1);
    fading->engine->process (oldLeft, oldRight, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto gain = juce::jmin (1.0f, (float) (fadePosition + i) / (float) fadeLength);
        left[i] = gain * left[i] + (1.0f - gain) * oldLeft[i];
        right[i] = gain * right[i] + (1.0f - gain) * oldRight[i];
    }

    fadePosition += numSamples;

    if (fadePosition >= fadeLength)
        retire (fading);
}

TrueStereoConvolution::Figures TrueStereoConvolution::getFigures() const noexcept
{
    Figures figures;
    figures.lateJobs = lateJobsOfRetired;
    figures.switches = switches;

    for (const auto* built : { current.get(), fading.get() })
    {
        if (built == nullptr)
            continue;

        figures.lateJobs += built->engine->getLateJobs();
        figures.memoryBytes += built->engine->getMemoryBytes();
        figures.workers += built->engine->getNumWorkers();
        figures.realtimeWorkers += built->engine->getNumRealtimeWorkers();
    }

    return figures;
}

} // namespace Tolvern::Korvane
