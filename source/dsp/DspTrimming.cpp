#include "dsp/DspTrimming.h"

#include "catalogue/TrimmableState.h"
#include "core/PluginProcessor.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>
#include <utility>

namespace Tolvern::Korvane
{

namespace
{

using Coefficients = DspTrimming::Coefficients;

Coefficients::Ptr makeIdentity()
{
    return new Coefficients (1.0, 0.0, 0.0, 1.0, 0.0, 0.0);
}

std::vector<DspTrimming::FilterData> makeBands()
{
    std::vector<DspTrimming::FilterData> bands ((size_t) DspTrimming::numBands);

    for (auto& band : bands)
        band.coefficients = makeIdentity();

    return bands;
}

float rawValue (const TrimmableState& trims, const juce::String& id)
{
    const auto* value = trims.apvts->getRawParameterValue (id);
    return value != nullptr ? value->load() : 0.0f;
}

/** Hands the pending bands to the cascade's sections, which copy the recipes' values. */
void handOver (std::vector<DspTrimming::FilterData>& bands, StereoCascadedIIRs& cascade)
{
    const auto count = juce::jmin (bands.size(), cascade.getNumFilters());

    for (size_t i = 0; i < count; ++i)
    {
        auto& band = bands[i];
        auto& section = cascade.getFilter (i);

        if (band.active != section.active)
            section.samplesLeft = 0;

        section.active = band.active;
        section.setTargetCoefficients (band.coefficients, band.reset);

        if (band.reset)
        {
            cascade.reset();
            band.reset = false;
        }
    }
}

/** The first index of the most positive sample in [start, end); start when fewer than two samples. */
int findPeak (const float* samples, int start, int end)
{
    auto peak = start;

    for (auto i = start + 1; i < end; ++i)
        if (samples[i] > samples[peak])
            peak = i;

    return peak;
}

} // namespace

DspTrimming::IRStretcher::IRStretcher (DspTrimming& ownerToUse)
    : juce::Thread ("IRStretcher"),
      owner (ownerToUse)
{
}

void DspTrimming::IRStretcher::run()
{
    while (! threadShouldExit())
    {
        wait (-1);

        if (threadShouldExit())
            return;

        owner.stretchIR();
    }
}

DspTrimming::DspTrimming (PluginProcessor& processorToUse)
    : processor (processorToUse),
      preEqFilters (makeBands()),
      postEqFilters (makeBands()),
      wallEqFilters (makeBands()),
      irStretcher (*this)
{
    irStretcher.startThread (juce::Thread::Priority::normal);
}

DspTrimming::~DspTrimming()
{
    irStretcher.stopThread (stopTimeoutMs);
}

void DspTrimming::recalculateSource (bool reset)
{
    const auto speaker = processor.speakers.getData ((unsigned int) speakerIndex.load());

    if (speaker == nullptr || speaker->trims == nullptr)
        return;

    const auto& trims = *speaker->trims;
    const auto amount = speakerAmount.load();

    designBands (preEqFilters, trims, p_PreEq_band, reset, amount);

    {
        const juce::SpinLock::ScopedLockType sl (lock);
        distortionActive = amount != 0.0f && rawValue (trims, p_Distortion + p_active) != 0.0f;

        if (reset)
            resetSmoothers = true;

        distortionGainIn = rawValue (trims, p_Distortion + p_gainIn) * amount;
        distortionGainOut = rawValue (trims, p_Distortion + p_gainOut) * amount;
        distortionBias = rawValue (trims, p_Distortion + p_bias) * amount;
        distortionSoftness = rawValue (trims, p_Distortion + p_softness) * amount;
    }

    designBands (postEqFilters, trims, p_PostEq_band, reset, amount);

    speakerMakeUpGain = juce::Decibels::decibelsToGain (rawValue (trims, p_Speaker_MakeUpGain) * amount);
}

void DspTrimming::recalculateWall (bool reset)
{
    const auto amount = wallAmount.load();
    designBands (wallEqFilters, processor.wallTrims, p_Eq_band, reset, amount);
    wallMakeUpGain = juce::Decibels::decibelsToGain (rawValue (processor.wallTrims, p_Wall_MakeUpGain) * amount);
}

void DspTrimming::designBands (std::vector<FilterData>& bands, const TrimmableState& trims, const juce::String& prefix,
                               bool reset, float amount)
{
    for (int band = 0; band < numBands; ++band)
    {
        const auto bandId = prefix + juce::String (band);
        const auto q = rawValue (trims, bandId + p_Q);
        const auto gain = rawValue (trims, bandId + p_G);
        const auto frequency = rawValue (trims, bandId + p_f);
        const auto type = (int) rawValue (trims, bandId + p_type);
        const auto active = rawValue (trims, bandId + p_active) != 0.0f;

        updateFilter (bands[(size_t) band], active, (EqType::Index) type, frequency, gain, q, reset, amount);
    }
}

void DspTrimming::updateFilter (FilterData& data, bool active, EqType::Index type, float frequency, float gainDb,
                                float q, bool reset, float amount)
{
    Coefficients::Ptr recipe;

    if (! (amount > 0.0f))
    {
        recipe = makeIdentity();
        active = false;
        reset = true;
    }
    else if (type < EqType::highPass6dB || type > EqType::lowPass6dB)
    {
        return;
    }
    else
    {
        const auto rate = sampleRate.load();
        const auto gain = juce::Decibels::decibelsToGain (gainDb * amount);
        const auto amountSquared = amount * amount;
        const auto highPassCorner = (frequency - minimumCorner) * amountSquared + minimumCorner;
        const auto lowPassCorner = openLowPassCorner - (openLowPassCorner - frequency) * std::pow (amount, 0.5f);
        const auto passQ = (q - neutralQ) * amountSquared + neutralQ;
        const auto limit = cornerLimitFactor * rate;

        const auto limitCorner = [limit] (float corner)
        {
            return corner < minimumCorner ? minimumCorner : (corner > limit ? limit : corner);
        };

        const auto r = (double) rate;
        const auto f = (double) limitCorner (frequency);
        const auto fHigh = (double) limitCorner (highPassCorner);
        const auto fLow = (double) limitCorner (lowPassCorner);

        switch (type)
        {
            case EqType::highPass6dB:   recipe = Coefficients::makeFirstOrderHighPass (r, fHigh); break;
            case EqType::highPass12dB:  recipe = Coefficients::makeHighPass (r, fHigh, (double) passQ); break;
            case EqType::lowShelf:      recipe = Coefficients::makeLowShelf (r, f, (double) q, (double) gain); break;
            case EqType::peak:          recipe = Coefficients::makePeakFilter (r, f, (double) q, (double) gain); break;
            case EqType::highShelf:     recipe = Coefficients::makeHighShelf (r, f, (double) q, (double) gain); break;
            case EqType::lowPass12dB:   recipe = Coefficients::makeLowPass (r, fLow, (double) passQ); break;
            case EqType::lowPass6dB:    recipe = Coefficients::makeFirstOrderLowPass (r, fLow); break;
        }
    }

    // The recipe it replaces is released after the lock is left.
    {
        const juce::SpinLock::ScopedLockType sl (lock);

        // A band that switches on starts from a cleared memory.
        if (! data.active)
            reset = reset || active;

        data.active = active;
        std::swap (data.coefficients, recipe);
        data.reset = reset;
    }
}

void DspTrimming::applyTrimmingNow (bool waitForLock)
{
    auto& preEq = processor.speakerChain.get<PluginProcessor::speakerPreEq>();
    auto& distortion = processor.speakerChain.get<PluginProcessor::speakerDistortion>();
    auto& postEq = processor.speakerChain.get<PluginProcessor::speakerPostEq>();

    // The audio thread takes over a busy section at its next block; the control thread may wait for it.
    const auto underLock = [this, waitForLock] (auto&& section)
    {
        if (waitForLock)
        {
            const juce::SpinLock::ScopedLockType sl (lock);
            section();
        }
        else if (const juce::SpinLock::ScopedTryLockType sl (lock); sl.isLocked())
        {
            section();
        }
    };

    underLock ([&] { handOver (preEqFilters, preEq); });

    underLock ([&]
    {
        distortion.active = distortionActive;
        distortion.gainIn.setTargetValue (juce::Decibels::decibelsToGain (distortionGainIn.load()));
        distortion.gainOut.setTargetValue (juce::Decibels::decibelsToGain (distortionGainOut.load()));
        distortion.bias.setTargetValue (distortionBias * 0.01f);
        distortion.softness.setTargetValue (distortionSoftness);

        if (resetSmoothers.exchange (false))
            distortion.reset();
    });

    underLock ([&] { handOver (postEqFilters, postEq); });

    processor.speakerChain.get<PluginProcessor::speakerMakeUp>().setGainLinear (speakerMakeUpGain);

    underLock ([&] { handOver (wallEqFilters, processor.wallChain.get<PluginProcessor::wallEq>()); });

    processor.wallChain.get<PluginProcessor::wallMakeUp>().setGainLinear (wallMakeUpGain);

    // The flag changes only under the lock, so a pair is never handed over twice.
    if (newIrReady)
        underLock ([&]
        {
            if (newIrReady.exchange (false))
                processor.trueStereoConvolution.loadImpulseResponses (std::move (stretchedIrL), std::move (stretchedIrR),
                                                                      irSampleRate);
        });
}

void DspTrimming::stretchIR()
{
    const juce::ScopedLock stretching (stretchLock);

    const auto index = spaceIndex.load();
    const auto length = reverbLength.load();
    const auto rate = sampleRate.load();
    const auto alignment = peakAlignmentSamples;

    if (index == lastSpaceIndex && length == lastReverbLength && (double) rate == lastSampleRate
        && alignment == lastPeakAlignment)
        return;

    lastSpaceIndex = index;
    lastReverbLength = length;
    lastSampleRate = (double) rate;
    lastPeakAlignment = alignment;

    const auto space = processor.spaces.getData ((unsigned int) index);

    if (space == nullptr)
        return;

    const auto ratio = rate / space->sampleRate * length;

    // Lengths beyond the buffers' index range, or a ratio that is no number, stretch nothing.
    const auto maximumLength = (float) (std::numeric_limits<int>::max() - alignment);
    const auto lengthL = std::floor ((float) space->irL.getNumSamples() * ratio);
    const auto lengthR = std::floor ((float) space->irR.getNumSamples() * ratio);

    if (! (ratio > 0.0f) || ! (lengthL < maximumLength) || ! (lengthR < maximumLength))
        return;

    const auto gainL = juce::Decibels::decibelsToGain (rawValue (*space->trims, "GainL") + spaceGainOffsetDb) / ratio;
    const auto gainR = juce::Decibels::decibelsToGain (rawValue (*space->trims, "GainR") + spaceGainOffsetDb) / ratio;
    const auto numL = (int) lengthL;
    const auto numR = (int) lengthR;
    const auto speedRatio = 1.0 / (double) ratio;

    // Each response is resampled behind room for the longest lead-in, then moved forward in place.
    juce::AudioBuffer<float> pairL (2, alignment + numL), pairR (2, alignment + numR);
    pairL.clear();
    pairR.clear();

    const auto resampleInto = [&] (juce::AudioBuffer<float>& pair, int channel, const juce::AudioBuffer<float>& source,
                                   int numOutputSamples)
    {
        return resample (source.getReadPointer (channel), source.getNumSamples(),
                         pair.getWritePointer (channel) + alignment, numOutputSamples, speedRatio);
    };

    auto complete = resampleInto (pairL, 0, space->irL, numL);

    if (space->isTrueStereo)
        complete = complete && resampleInto (pairL, 1, space->irL, numL) && resampleInto (pairR, 0, space->irR, numR);

    complete = complete && resampleInto (pairR, 1, space->irR, numR);

    if (! complete)
    {
        // An abandoned pass leaves nothing behind, not even its keys.
        lastSpaceIndex = -1;
        return;
    }

    // The interpolator delays its output by its base latency in source samples.
    const auto delay = (int) (juce::WindowedSincInterpolator::getBaseLatency() * ratio);
    const auto peakL = findPeak (pairL.getReadPointer (0) + alignment, delay, juce::jmin (alignment + delay, numL));
    const auto peakR = findPeak (pairR.getReadPointer (1) + alignment, delay, juce::jmin (alignment + delay, numR));
    // Silence in front moves the earlier peak onto the latency. At high rates with long reverbs the
    // resampler's delay alone passes the latency: then its warm-up before the peak is dropped instead, so
    // that the wet signal never lags the dry one it is mixed with.
    const auto shift = alignment - juce::jmin (peakL, peakR);
    const auto leadIn = juce::jmax (0, shift);
    const auto dropped = juce::jmax (0, -shift);

    for (auto [pair, numSamples, gain] : { std::tuple { &pairL, numL, gainL }, std::tuple { &pairR, numR, gainR } })
    {
        const auto kept = juce::jmax (0, numSamples - dropped);

        for (int channel = 0; channel < 2; ++channel)
        {
            auto* samples = pair->getWritePointer (channel);
            std::memmove (samples + leadIn, samples + alignment + dropped, (size_t) kept * sizeof (float));
            juce::FloatVectorOperations::clear (samples, leadIn);
        }

        pair->setSize (2, leadIn + kept, true, false, true);
        pair->applyGain (gain);
    }

    // Only the swap happens under the lock the audio thread takes; the old pair is freed after it.
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        std::swap (stretchedIrL, pairL);
        std::swap (stretchedIrR, pairR);
        irSampleRate = (double) rate;
        newIrReady = true;
    }
}

bool DspTrimming::resample (const float* source, int sourceLength, float* destination, int numOutputSamples,
                            double speedRatio)
{
    juce::WindowedSincInterpolator interpolator;
    interpolator.reset();
    auto consumed = 0;

    for (int start = 0; start < numOutputSamples; start += stretchSliceLength)
    {
        if (irStretcher.threadShouldExit())
            return false;

        const auto count = juce::jmin (stretchSliceLength, numOutputSamples - start);

        // Past its end the source reads as silence, as the interpolator's history drains.
        if (consumed < sourceLength)
        {
            consumed += interpolator.process (speedRatio, source + consumed, destination + start, count,
                                              sourceLength - consumed, 0);
        }
        else
        {
            const float silence = 0.0f;
            interpolator.process (speedRatio, &silence, destination + start, count, 1, 0);
        }
    }

    return true;
}

float DspTrimming::getStretchedReverbLength() const
{
    const auto space = processor.spaces.getData ((unsigned int) spaceIndex.load());
    return space != nullptr ? space->lengthSeconds * reverbLength.load() : 0.0f;
}

} // namespace Tolvern::Korvane
