#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

namespace Tolvern::Korvane
{

/** Counts of requests and of the designs or stretches made for them; they wrap, so they are compared by
    their distance. */
using Generation = juce::uint32;

/** True when have is wanted or a later generation. */
inline bool generationReached (Generation have, Generation wanted) noexcept
{
    return (juce::int32) (have - wanted) >= 0;
}

/** Everything the designer makes for the speaker and wall stages, handed to the audio thread whole. */
struct TrimDesign
{
    using Coefficients = juce::dsp::IIR::Coefficients<double>;
    static constexpr int numBands = 12;

    struct Band
    {
        bool active = false;
        /** The design that last asked this band's cascade to clear its memory and jump; the audio side
            resets whenever it differs from the one it acted on, so a request outlives later designs. */
        Generation resetGeneration = 0;
        Coefficients::Ptr coefficients;
    };

    using Bands = std::array<Band, numBands>;

    Bands preEq, postEq, wallEq;

    /** Distortion targets: gains in dB, bias in hundredths, all already scaled by the amount. */
    bool distortionActive = false;
    float distortionGainIn = 1.0f;
    float distortionBias = 0.0f;
    float distortionSoftness = 0.0f;
    float distortionGainOut = 1.0f;
    /** The design that last asked the distortion smoothers to jump to their targets. */
    Generation distortionResetGeneration = 0;

    float speakerMakeUpGain = 1.0f;
    float wallMakeUpGain = 1.0f;

    /** The request generation of the values this design was made from. */
    Generation generation = 0;
};

/** Hands whole designs from one writer thread to the audio thread without waiting or allocating: a
    triple buffer whose three slots are reused, so a design's recipes are released only by the writer.

    beginWrite and publish belong to the one writer; takeNewest to the audio thread.
*/
class DesignHandOver
{
public:
    DesignHandOver() = default;

    /** The slot to fill; it holds an older design, to be overwritten whole. Writer thread. */
    TrimDesign& beginWrite() noexcept           { return slots[(size_t) writing]; }

    /** Makes the filled slot the newest design. Writer thread. */
    void publish() noexcept
    {
        const auto generation = slots[(size_t) writing].generation;
        writing = middle.exchange (writing | freshFlag, std::memory_order_acq_rel) & indexMask;
        published.store (generation, std::memory_order_release);
    }

    /** The newest design if one arrived since the last call, else nullptr; it stays valid until the next
        call. Audio thread. */
    const TrimDesign* takeNewest() noexcept
    {
        if ((middle.load (std::memory_order_acquire) & freshFlag) == 0)
            return nullptr;

        reading = middle.exchange (reading, std::memory_order_acq_rel) & indexMask;
        return &slots[(size_t) reading];
    }

    /** The generation of the newest published design. Any thread. */
    Generation getPublishedGeneration() const noexcept   { return published.load (std::memory_order_acquire); }

private:
    static constexpr int freshFlag = 4, indexMask = 3;

    std::array<TrimDesign, 3> slots;
    int writing = 0, reading = 1;
    std::atomic<int> middle { 2 };
    std::atomic<Generation> published { 0 };

    JUCE_DECLARE_NON_COPYABLE (DesignHandOver)
};

} // namespace Tolvern::Korvane
