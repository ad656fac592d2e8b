#include "dsp/AudioRoad.h"

#include <cmath>

namespace Tolvern::Korvane
{

namespace
{

// The latency leaves room for the stretched responses' earlier peak to move forward by up to 50 samples
// at 44.1 kHz, times the longest reverb length, plus the resampler's own delay of 100 samples.
constexpr float latencyPeakRoom = 50.0f;
constexpr float latencyReferenceRate = 44100.0f;
constexpr float latencyBase = 100.0f;

// Sets every sample that is no number or infinite to silence; true if there was one.
bool silenceNonFiniteSamples (juce::dsp::AudioBlock<float> block) noexcept
{
    auto found = false;

    for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
    {
        auto* samples = block.getChannelPointer (channel);

        for (size_t i = 0; i < block.getNumSamples(); ++i)
        {
            if (! std::isfinite (samples[i]))
            {
                samples[i] = 0.0f;
                found = true;
            }
        }
    }

    return found;
}

} // namespace

AudioRoad::AudioRoad (DspTrimming& trimming)
    : dspTrimming (trimming)
{
    speakerChain.get<speakerPreEq>().setNumOfFilters (TrimDesign::numBands);
    speakerChain.get<speakerPostEq>().setNumOfFilters (TrimDesign::numBands);
    wallChain.get<wallEq>().setNumOfFilters (TrimDesign::numBands);

    spaceMixer.setMixingRule (juce::dsp::DryWetMixingRule::squareRoot3dB);

    outputLimiter.setAttack (0.001f);
    outputLimiter.setRelease (100.0f);
    outputLimiter.setThreshold (-0.1f);
    outputLimiter.setRatio (1000.0f);

    dspTrimming.setImmediateReceiver ([this] (StretchedPair& pair)
    {
        trueStereoConvolution.loadImpulseResponses (std::move (pair.fromLeft), std::move (pair.fromRight), pair.sampleRate);
    });
}

AudioRoad::~AudioRoad()
{
    dspTrimming.setImmediateReceiver (nullptr);
}

void AudioRoad::setOffline (bool shouldRenderOffline)
{
    offline = shouldRenderOffline;
    dspTrimming.setRenderingOffline (shouldRenderOffline);
    dspTrimming.setHandOverAtOnce (startPending && ! shouldRenderOffline);
}

void AudioRoad::setAmountSources (const std::atomic<float>* speakerAmount, const std::atomic<float>* spaceAmount) noexcept
{
    speakerAmountValue = speakerAmount;
    spaceAmountValue = spaceAmount;
}

bool AudioRoad::prepare (double sampleRate, int maximumExpectedSamplesPerBlock, float longestReverbLength)
{
    const auto maximumBlockSize = (juce::uint32) juce::jmax (0, maximumExpectedSamplesPerBlock);

    if (maximumBlockSize == processSpec.maximumBlockSize && sampleRate == processSpec.sampleRate)
        return false;

    processSpec.sampleRate = sampleRate;
    processSpec.maximumBlockSize = maximumBlockSize;

    // Nothing below has a meaning without a rate and a block size.
    if (! isPrepared())
        return false;

    const auto rate = (float) sampleRate;
    latency = (int) juce::jmin ((float) maximumLatency,
                                std::ceil (longestReverbLength * latencyPeakRoom * rate / latencyReferenceRate + latencyBase));

    dspTrimming.setSampleRateAndAlignment (rate, latency);
    longestResponseLength = dspTrimming.getLongestStretchLength (rate, longestReverbLength);
    spaceMixer.setWetLatency ((float) latency);
    bypassDelay.setDelay ((float) latency);

    // The first blocks sound with the designs and responses for the new rate.
    dspTrimming.stretchIR();
    dspTrimming.waitForDesign (offlineWaitLimitMs);
    applyTrimmingNow();

    // Preparing the engines builds them from the responses just handed over.
    prepareToPlayWithChannels();
    return true;
}

void AudioRoad::prepareToPlayWithChannels()
{
    if (! isPrepared())
        return;

    speakerChain.prepare (processSpec);
    speakerMixer.prepare (processSpec);
    speakerMixer.setMixingRule (juce::dsp::DryWetMixingRule::linear);
    speakerFadeLength = (int) (speakerFadeSeconds * processSpec.sampleRate);
    wallChain.prepare (processSpec);
    spaceMixer.prepare (processSpec);
    bypassDelay.prepare (processSpec);
    trueStereoConvolution.prepare (processSpec, longestResponseLength);
    outputLimiter.prepare (processSpec);
    startAtSettingsInForce();
    awaitFirstBlock();
}

void AudioRoad::setNumChannels (int numChannels)
{
    processSpec.numChannels = (juce::uint32) numChannels;
    prepareToPlayWithChannels();
}

void AudioRoad::release() noexcept
{
    processSpec.maximumBlockSize = 0;
    processSpec.sampleRate = 0.0;
}

bool AudioRoad::isPrepared() const noexcept
{
    return processSpec.sampleRate > 0.0 && processSpec.maximumBlockSize != 0;
}

void AudioRoad::applyTrimmingNow() noexcept
{
    applyDesign();
    applyStretchedPair();
}

void AudioRoad::applyDesign() noexcept
{
    if (const auto* design = dspTrimming.takeNewestDesign())
    {
        handOver (design->preEq, speakerChain.get<speakerPreEq>(), preEqResets);

        auto& distortion = speakerChain.get<speakerDistortion>();
        distortion.active = design->distortionActive;
        distortion.gainIn.setTargetValue (juce::Decibels::decibelsToGain (design->distortionGainIn));
        distortion.gainOut.setTargetValue (juce::Decibels::decibelsToGain (design->distortionGainOut));
        distortion.bias.setTargetValue (design->distortionBias * 0.01f);
        distortion.softness.setTargetValue (design->distortionSoftness);

        if (design->distortionResetGeneration != distortionReset)
        {
            distortion.reset();
            distortionReset = design->distortionResetGeneration;
        }

        handOver (design->postEq, speakerChain.get<speakerPostEq>(), postEqResets);
        speakerChain.get<speakerMakeUp>().setGainLinear (design->speakerMakeUpGain);

        handOver (design->wallEq, wallChain.get<wallEq>(), wallEqResets);
        wallChain.get<wallMakeUp>().setGainLinear (design->wallMakeUpGain);
    }
}

void AudioRoad::applyStretchedPair() noexcept
{
    if (auto* pair = dspTrimming.takeStretchedPair())
    {
        trueStereoConvolution.loadImpulseResponses (std::move (pair->fromLeft), std::move (pair->fromRight), pair->sampleRate);
        dspTrimming.giveBackStretchedPair (pair);
    }
}

void AudioRoad::handOver (const TrimDesign::Bands& bands, StereoCascadedIIRs& cascade, AppliedResets& applied) noexcept
{
    const auto count = juce::jmin (bands.size(), cascade.getNumFilters());

    for (size_t i = 0; i < count; ++i)
    {
        const auto& band = bands[i];
        auto& section = cascade.getFilter (i);
        const auto reset = band.resetGeneration != applied[i];

        if (band.active != section.active)
            section.samplesLeft = 0;

        section.active = band.active;

        if (band.coefficients != nullptr)
            section.setTargetCoefficients (band.coefficients, reset);

        if (reset)
        {
            cascade.reset();
            applied[i] = band.resetGeneration;
        }
    }
}

void AudioRoad::process (juce::AudioBuffer<float>& buffer, bool monoInput, juce::int64 timelinePosition) noexcept
{
    const juce::ScopedNoDenormals noDenormals;
    const auto numChannels = buffer.getNumChannels();

    // The mixers, delays and limiter hold memory for the prepared channels only.
    if (numChannels == 0 || numChannels > 2 || ! isPrepared() || numChannels > (int) processSpec.numChannels)
        return;

    // An offline render has time to wait: no block of it sounds with a previous design, and its responses
    // come in where DspTrimming says, the same in every render.
    const auto rendersOffline = offline.load();

    if (rendersOffline)
        dspTrimming.waitForDesign (offlineWaitLimitMs);

    // Whatever played before a render, and however the host splits the blocks before its first sample,
    // the render is the same every time.
    if (rendersOffline && ! rendering)
        reset (timelinePosition);

    rendering = rendersOffline;

    if (startPending)
        dspTrimming.setHandOverAtOnce (false);

    const auto numSamples = (size_t) buffer.getNumSamples();
    const auto switchAt = (size_t) dspTrimming.pickStretchForBlock (rendersOffline, (int) numSamples, offlineWaitLimitMs);

    applyDesign();

    if (switchAt == 0)
        applyStretchedPair();

    trueStereoConvolution.setNonRealtime (rendersOffline);
    copyMonoInput (buffer, monoInput);

    // The values that came with the first block, a program chosen before it among them, are its own.
    if (startPending)
    {
        speakerChain.reset();
        wallChain.reset();
        startAtSettingsInForce();
        startPending = false;
    }

    const juce::dsp::AudioBlock<float> whole (buffer);

    if (switchAt > 0 && switchAt < numSamples)
    {
        processRange (whole, 0, switchAt);
        applyStretchedPair();
        processRange (whole, switchAt, numSamples);
    }
    else
    {
        processRange (whole, 0, numSamples);
    }
}

void AudioRoad::processRange (const juce::dsp::AudioBlock<float>& block, size_t start, size_t end) noexcept
{
    const auto sliceLength = (size_t) processSpec.maximumBlockSize;

    for (; start < end; start += sliceLength)
        processSlice (block.getSubBlock (start, juce::jmin (sliceLength, end - start)));
}

void AudioRoad::processSlice (juce::dsp::AudioBlock<float> block) noexcept
{
    // A sample that is no number would stay in the filters', the convolution's and the limiter's memory
    // for good: it counts as silence. A stage that overflowed all the same starts again from silence,
    // so the next block is finite.
    silenceNonFiniteSamples (block);

    processSpeakerStage (block);
    wallChain.process (juce::dsp::ProcessContextReplacing<float> (block));
    processSpaceStage (block);
    outputLimiter.process (juce::dsp::ProcessContextReplacing<float> (block));

    if (silenceNonFiniteSamples (block))
        reset();
}

bool AudioRoad::isSpeakerWanted() const noexcept
{
    return speakerActive.load() && speakerAmountValue != nullptr && speakerAmountValue->load() > 0.0f;
}

float AudioRoad::getSpaceMix (bool spaceIsActive) const noexcept
{
    // A mix that is no number counts as none.
    const auto amount = spaceAmountValue != nullptr ? spaceAmountValue->load() : 0.0f;
    return spaceIsActive && amount > 0.0f ? juce::jmin (amount, 1.0f) : 0.0f;
}

void AudioRoad::processSpeakerStage (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto wanted = isSpeakerWanted();

    if (wanted == speakerBypassed)
    {
        // A switch starts a fade, or turns a running one around from where the mixer's glide stands.
        speakerBypassed = ! wanted;
        speakerFadeSamplesLeft = speakerFadeLength;
        speakerMixer.setWetMixProportion (wanted ? 1.0f : 0.0f);
    }

    if (speakerBypassed && speakerFadeSamplesLeft == 0)
        return;

    speakerMixer.pushDrySamples (block);
    auto fadeOutFinished = false;

    if (speakerFadeSamplesLeft > 0)
    {
        speakerFadeSamplesLeft -= (int) block.getNumSamples();

        if (speakerFadeSamplesLeft <= 0)
        {
            speakerFadeSamplesLeft = 0;
            fadeOutFinished = speakerBypassed;
        }
    }

    speakerChain.process (juce::dsp::ProcessContextReplacing<float> (block));
    speakerMixer.mixWetSamples (block);

    if (fadeOutFinished)
        speakerChain.reset();
}

void AudioRoad::processSpaceStage (juce::dsp::AudioBlock<float> block) noexcept
{
    spaceMixer.pushDrySamples (block);

    const auto limit = (int) (processSpec.sampleRate * spaceRunOnSeconds);
    const auto active = spaceActive.load();

    // The count stops at the limit, so it never wraps however long the space stays off.
    if (active)
        samplesSinceSpaceOff = 0;
    else
        samplesSinceSpaceOff = juce::jmin (limit, samplesSinceSpaceOff + (int) block.getNumSamples());

    if (samplesSinceSpaceOff < limit)
    {
        trueStereoConvolution.process (juce::dsp::ProcessContextReplacing<float> (block));
        convolutionIsReset = false;
    }
    else if (! convolutionIsReset)
    {
        trueStereoConvolution.reset();
        convolutionIsReset = true;
    }

    spaceMixer.setWetMixProportion (getSpaceMix (active));
    spaceMixer.mixWetSamples (block);
}

void AudioRoad::processBypassed (juce::AudioBuffer<float>& buffer, bool monoInput) noexcept
{
    if (! isPrepared() || buffer.getNumChannels() == 0 || buffer.getNumChannels() > (int) processSpec.numChannels)
        return;

    copyMonoInput (buffer, monoInput);
    juce::dsp::AudioBlock<float> block (buffer);
    bypassDelay.process (juce::dsp::ProcessContextReplacing<float> (block));
}

void AudioRoad::copyMonoInput (juce::AudioBuffer<float>& buffer, bool monoInput) noexcept
{
    if (buffer.getNumChannels() == 2 && monoInput)
        buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());
}

void AudioRoad::reset (juce::int64 phase) noexcept
{
    speakerChain.reset();
    wallChain.reset();
    bypassDelay.reset();
    trueStereoConvolution.reset (phase);
    dspTrimming.restartStretchPacing();
    outputLimiter.reset();
    startAtSettingsInForce();
    awaitFirstBlock();
}

void AudioRoad::awaitFirstBlock() noexcept
{
    startPending = true;
    rendering = false;

    // In real time a space chosen meanwhile is built before the first block comes; offline that block waits.
    dspTrimming.setHandOverAtOnce (! offline.load());
}

void AudioRoad::startAtSettingsInForce() noexcept
{
    // The mixers' reset lands their glides on the targets, so set the targets first: the next block
    // sounds with the speaker switch and the space mix in force, and glides follow later changes only.
    const auto speakerWanted = isSpeakerWanted();
    speakerBypassed = ! speakerWanted;
    speakerFadeSamplesLeft = 0;
    speakerMixer.setWetMixProportion (speakerWanted ? 1.0f : 0.0f);
    speakerMixer.reset();

    spaceMixer.setWetMixProportion (getSpaceMix (spaceActive.load()));
    spaceMixer.reset();
}

} // namespace Tolvern::Korvane
