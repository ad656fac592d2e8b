#include "dsp/TrueStereoConvolution.h"

#include <algorithm>
#include <chrono>
#include <limits>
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

    // An engine still joining holds a newer response than the one in use.
    auto* newest = joining != nullptr ? joining.get() : current.get();

    if (auto rebuilt = builder.rebuild (spec.sampleRate, (int) maximumBlockSize, newest, longestResponseLength))
        current = std::move (rebuilt);

    fading.reset();
    retiring.reset();
    joining.reset();
    heardSinceReset = false;

    if (current != nullptr)
        builder.getHistory().restartAt (current->engine->getPosition());
}

void TrueStereoConvolution::reset (std::int64_t phase) noexcept
{
    if (current != nullptr)
    {
        current->engine->reset (phase);
        const auto position = current->engine->getPosition();
        builder.getHistory().restartAt (position);

        // Both engines would now fade between silences.
        if (fading != nullptr && retiring == nullptr)
            retire (fading);

        // The engines left stand where the current one does; one joining then lacks no input and takes over.
        for (auto* engine : { &fading, &joining })
            if (*engine != nullptr)
                (*engine)->engine->reset (phase, position);
    }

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

        takeNewEngine (length);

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
    const auto giveUp = juce::Time::getMillisecondCounter() + (juce::uint32) offlineBuildWaitLimitMs;

    while (builder.isBuilding() && ! builder.hasBuilt() && juce::Time::getMillisecondCounter() < giveUp)
        std::this_thread::sleep_for (std::chrono::microseconds (200));
}

void TrueStereoConvolution::takeNewEngine (size_t sliceLength) noexcept
{
    if (retiring != nullptr)
        retire (retiring);

    // One crossfade at a time: a newer engine waits for the running one to end.
    if (fading != nullptr || retiring != nullptr)
        return;

    if (auto* built = builder.takeBuilt())
    {
        // A newer response supersedes one still joining.
        if (joining != nullptr)
            retire (joining);

        joining.reset (built);
    }

    // Twice the slice closes the gap by a slice each time; offline, where nothing waits, at once.
    const auto budget = nonRealtime ? std::numeric_limits<std::int64_t>::max() : 2 * (std::int64_t) sliceLength;

    if (joining == nullptr || ! closeGap (budget))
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

    current = std::move (joining);
}

bool TrueStereoConvolution::closeGap (std::int64_t budget) noexcept
{
    auto& history = builder.getHistory();
    auto& engine = *joining->engine;
    const auto run = history.getRun();
    auto* left = scratch.getWritePointer (0);
    auto* right = scratch.getWritePointer (1);

    for (auto position = engine.getPosition(); position < history.getEnd() && budget > 0;)
    {
        const auto count = (int) std::min ({ history.getEnd() - position, budget, (std::int64_t) maximumBlockSize });

        // This thread writes the history and took the engine where it still held its input: the read stands.
        if (! history.read (run, position, count, left, right))
            return false;

        engine.absorb (left, right, count);
        position += count;
        budget -= count;
    }

    return engine.getPosition() == history.getEnd();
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

    for (const auto* built : { current.get(), fading.get(), joining.get() })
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
