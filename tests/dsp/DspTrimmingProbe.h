/*
 * Static accessors that give tests references to DspTrimming's members, plus pass-throughs to
 * requestStretch and updateFilter. Because each accessor returns a reference, a write through it
 * changes the instance itself. Tests hold stretchLock while they write the stretch keys, then call
 * stretchIR, or they read the designed filters, distortion settings and make-up gains directly.
 * The members fall into four groups: the lock and stretcher, the current keys, the last* keys, and
 * the design results.
 */
#pragma once

#include "dsp/DspTrimming.h"

namespace Tolvern::Korvane
{

/** The designer's and the stretcher's working state, for tests that set stretch keys directly or look at
    what a design holds before the audio road takes it over. */
struct DspTrimmingProbe
{
    static auto& stretchLock (DspTrimming& t) noexcept             { return t.stretchLock; }
    static auto& irStretcher (DspTrimming& t) noexcept             { return t.irStretcher; }

    // The current stretch keys. The stretching tests write these under stretchLock before each
    // stretchIR.
    static auto& sampleRate (DspTrimming& t) noexcept              { return t.sampleRate; }
    static auto& peakAlignmentSamples (DspTrimming& t) noexcept    { return t.peakAlignmentSamples; }
    static auto& speakerAmount (DspTrimming& t) noexcept           { return t.speakerAmount; }
    static auto& speakerIndex (DspTrimming& t) noexcept            { return t.speakerIndex; }
    static auto& wallAmount (DspTrimming& t) noexcept              { return t.wallAmount; }
    static auto& spaceIndex (DspTrimming& t) noexcept              { return t.spaceIndex; }
    static auto& reverbLength (DspTrimming& t) noexcept            { return t.reverbLength; }

    // The keys recorded by the stretcher. Tests write lastSpaceIndex as -1 so the next stretchIR
    // sees the space key as changed.
    static auto& lastSampleRate (DspTrimming& t) noexcept          { return t.lastSampleRate; }
    static auto& lastReverbLength (DspTrimming& t) noexcept        { return t.lastReverbLength; }
    static auto& lastSpaceIndex (DspTrimming& t) noexcept          { return t.lastSpaceIndex; }
    static auto& lastPeakAlignment (DspTrimming& t) noexcept       { return t.lastPeakAlignment; }

    // The results of a design: EQ band data, distortion settings and make-up gains, readable
    // before the audio road takes them over.
    static auto& preEqFilters (DspTrimming& t) noexcept            { return t.preEqFilters; }
    static auto& postEqFilters (DspTrimming& t) noexcept           { return t.postEqFilters; }
    static auto& wallEqFilters (DspTrimming& t) noexcept           { return t.wallEqFilters; }
    static auto& distortionActive (DspTrimming& t) noexcept        { return t.distortionActive; }
    static auto& distortionGainIn (DspTrimming& t) noexcept        { return t.distortionGainIn; }
    static auto& distortionGainOut (DspTrimming& t) noexcept       { return t.distortionGainOut; }
    static auto& distortionBias (DspTrimming& t) noexcept          { return t.distortionBias; }
    static auto& speakerMakeUpGain (DspTrimming& t) noexcept       { return t.speakerMakeUpGain; }
    static auto& wallMakeUpGain (DspTrimming& t) noexcept          { return t.wallMakeUpGain; }

    static void requestStretch (DspTrimming& t) noexcept           { t.requestStretch(); }

    // Forwards every argument unchanged. data is updated in place, as the tests read back active,
    // reset and coefficients.
    static void updateFilter (DspTrimming& t, DspTrimming::FilterData& data, bool active, EqType::Index type,
                              float frequency, float gainDb, float q, bool reset, float amount)
    {
        t.updateFilter (data, active, type, frequency, gainDb, q, reset, amount);
    }
};

} // namespace Tolvern::Korvane
