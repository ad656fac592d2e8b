#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace Tolvern::Korvane
{

/** A cascade of stereo first- or second-order sections that filter in double precision. Each section
    glides linearly from its old to its new coefficients, one step per sample, over a ramp of 10 ms.

    Everything runs on the audio thread, or on the control thread while no block is processed; nothing
    locks. Only setNumOfFilters allocates: handing over new coefficients and processing never do.
*/
class StereoCascadedIIRs
{
public:
    using Coefficients = juce::dsp::IIR::Coefficients<double>;

    /** One section: the same coefficients on both channels, each channel with its own memory. */
    class StereoFilter
    {
    public:
        StereoFilter();

        /** Starts a glide from the coefficients reached so far to new ones; immediate makes the section
            jump to them at its next sample step instead. Coefficients equal to the current target change
            nothing; a recipe that is neither first- nor second-order is ignored. Copies values only.
        */
        void setTargetCoefficients (Coefficients::Ptr coefficients, bool immediate);

        /** One sample step of the glide; the cascade calls it once per sample while the section is active. */
        void updateCoeffsBy1Sample();

        /** The coefficients the section filters with now, in the recipe's own layout. */
        const Coefficients& getCoefficients() const noexcept    { return current; }

        /** The two channels' filters. They share one coefficient set, always in the second-order layout:
            the framework's filter reallocates its memory whenever its order changes, so a first-order
            recipe runs as a second-order one with zero b2 and a2.
        */
        juce::dsp::IIR::Filter<double> left, right;
        Coefficients start, target;
        bool active = false;
        int samplesLeft = 0;
        unsigned int rampLength = 0;

    private:
        void filterWithCurrent (int previousSize);

        Coefficients current;
    };

    /** Makes the cascade exactly numFilters sections long, every section inactive and cleared. Allocates. */
    void setNumOfFilters (unsigned int numFilters);

    size_t getNumFilters() const noexcept                   { return filters.size(); }
    StereoFilter& getFilter (size_t index) noexcept         { return filters[index]; }

    /** Clears every section's memory, ends pending glides and sets the ramp length for the new rate. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Clears every section's memory and ends any glide: the next sample step lands on the target. */
    void reset() noexcept;

    /** Filters a one- or two-channel block through the active sections in order; any other block comes
        back silent. The context's bypass flag is not consulted.
    */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    static constexpr double rampSeconds = 0.01;

private:
    std::vector<StereoFilter> filters;
};

} // namespace Tolvern::Korvane
