/*
 * Runs a chain of stereo IIR sections whose coefficients glide once per sample.
 * setTargetCoefficients records a start and a target. updateCoeffsBy1Sample blends current between
 * them, and filterWithCurrent writes it into the one coefficient object both channel filters
 * share. process steps each active section before each of its samples, so a change lands inside a
 * block.
 */
#include "dsp/StereoCascadedIIRs.h"

namespace Tolvern::Korvane
{

namespace
{

using Coefficients = StereoCascadedIIRs::Coefficients;

constexpr int firstOrderSize = 3;
constexpr int secondOrderSize = 5;

bool haveEqualValues (const Coefficients& a, const Coefficients& b) noexcept
{
    return a.coefficients == b.coefficients;
}

// Within the capacity reserved at construction, so it never allocates (unlike Coefficients::operator=).
void copyValues (Coefficients& destination, const Coefficients& source) noexcept
{
    destination.coefficients.clearQuick();
    destination.coefficients.addArray (source.coefficients);
}

double valueOrZero (const Coefficients& c, int index) noexcept
{
    // A glide between a three-entry and a five-entry set reads past the shorter one, counting its
    // missing entries as zero.
    return index < c.coefficients.size() ? c.coefficients.getUnchecked (index) : 0.0;
}

} // namespace

StereoCascadedIIRs::StereoFilter::StereoFilter()
    : current (1.0, 0.0, 1.0, 0.0)
{
    // An identity section that passes the signal through. Right points at the same object, so
    // writing through left's coefficients updates both channels.
    left.coefficients = new Coefficients (1.0, 0.0, 0.0, 1.0, 0.0, 0.0);
    right.coefficients = left.coefficients;
    left.reset();
    right.reset();

    // Reserving five entries lets copyValues fill these later without allocating.
    for (auto* c : { &start, &target, &current })
        c->coefficients.ensureStorageAllocated (secondOrderSize);
}

void StereoCascadedIIRs::StereoFilter::setTargetCoefficients (Coefficients::Ptr coefficients, bool immediate)
{
    if (coefficients == nullptr)
        return;

    const auto size = coefficients->coefficients.size();

    if ((size != firstOrderSize && size != secondOrderSize) || haveEqualValues (*coefficients, target))
        return;

    copyValues (start, current);
    copyValues (target, *coefficients);
    samplesLeft = immediate ? 0 : (int) rampLength;
}

void StereoCascadedIIRs::StereoFilter::updateCoeffsBy1Sample()
{
    const auto previousSize = current.coefficients.size();

    // A glide between equal values skips to the else branch at once.
    if (samplesLeft > 0 && ! haveEqualValues (start, target))
    {
        // With rampLength 480 and samplesLeft 480, h is 479/480, so the first step already moves
        // 1/480 of the way; at samplesLeft 1, h is 0 and current lands exactly on the target.
        const auto h = (double) (samplesLeft - 1) / (double) rampLength;
        --samplesLeft;

        // Index by index over the current layout, missing entries counting as 0, also between orders.
        for (int j = 0; j < previousSize; ++j)
            current.coefficients.setUnchecked (j, valueOrZero (start, j) * h + valueOrZero (target, j) * (1.0 - h));

        filterWithCurrent (previousSize);
    }
    else if (! haveEqualValues (current, target))
    {
        // Reached once the glide has ended. Only here does current take the target's size, so a
        // change of order happens now and clears the memory.
        copyValues (current, target);
        filterWithCurrent (previousSize);
    }
}

void StereoCascadedIIRs::StereoFilter::filterWithCurrent (int previousSize)
{
    const auto* c = current.getRawCoefficients();
    auto* shared = left.coefficients->getRawCoefficients();

    if (current.coefficients.size() == firstOrderSize)
    {
        // A first-order b0, b1, a1 fill slots 0, 1 and 3 of the b0 b1 b2 a1 a2 layout.
        shared[0] = c[0];
        shared[1] = c[1];
        shared[2] = 0.0;
        shared[3] = c[2];
        shared[4] = 0.0;
    }
    else
    {
        std::copy (c, c + secondOrderSize, shared);
    }

    // A change of order starts the filters from a cleared memory.
    if (current.coefficients.size() != previousSize)
    {
        left.reset();
        right.reset();
    }
}

void StereoCascadedIIRs::setNumOfFilters (unsigned int numFilters)
{
    filters.resize (numFilters);

    // Existing sections turn inactive too, so callers must set active again.
    for (auto& filter : filters)
        filter.active = false;

    reset();
}

void StereoCascadedIIRs::prepare (const juce::dsp::ProcessSpec& spec)
{
    // At 48 kHz this gives 0.01 × 48000 = 480 steps; a negative product is clamped to 0.
    const auto rampLength = (unsigned int) juce::jmax (0, (int) (rampSeconds * spec.sampleRate));

    // A glide begun at another rate would overshoot or divide by another length: end it.
    for (auto& filter : filters)
    {
        filter.left.reset();
        filter.right.reset();
        filter.rampLength = rampLength;
        filter.samplesLeft = 0;
    }
}

void StereoCascadedIIRs::reset() noexcept
{
    for (auto& filter : filters)
    {
        filter.left.reset();
        filter.right.reset();
        filter.samplesLeft = 0;
    }
}

void StereoCascadedIIRs::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    const auto numChannels = block.getNumChannels();

    if (numChannels != 1 && numChannels != 2)
    {
        block.clear();
        return;
    }

    const auto numSamples = block.getNumSamples();
    auto* leftSamples = block.getChannelPointer (0);
    auto* rightSamples = numChannels == 2 ? block.getChannelPointer (1) : nullptr;

    for (auto& filter : filters)
    {
        if (! filter.active)
            continue;

        for (size_t i = 0; i < numSamples; ++i)
        {
            // The glide advances once per sample per section, whether the block has one channel or
            // two.
            filter.updateCoeffsBy1Sample();
            leftSamples[i] = (float) filter.left.processSample ((double) leftSamples[i]);

            if (rightSamples != nullptr)
                rightSamples[i] = (float) filter.right.processSample ((double) rightSamples[i]);
        }
    }
}

} // namespace Tolvern::Korvane
