#pragma once

#include "dsp/EqType.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <vector>

namespace Tolvern::Korvane
{

class PluginProcessor;
class TrimmableState;

/** Turns the items' trims and the user's amounts into settings of the processor's signal-processing
    members: equaliser recipes, distortion targets, make-up gains and the space's responses stretched
    for the reverb length.

    Threads: recalculateSource, recalculateWall and updateFilter run where a parameter is set and
    publish under the spin lock `lock` or as atomic values; stretchIR runs on the "IRStretcher" thread,
    or on the calling thread for prepareToPlay and a state restore, serialised by `stretchLock`, which is
    always taken before `lock`. applyTrimmingNow on the audio thread never waits: a section whose lock
    is busy is taken over at the next block.
*/
class DspTrimming
{
public:
    using Coefficients = juce::dsp::IIR::Coefficients<double>;

    /** The pending setting of one equaliser band. */
    struct FilterData
    {
        bool active = false;
        /** At the next hand-over the band's cascade clears its memory and jumps to the new recipe. */
        bool reset = true;
        Coefficients::Ptr coefficients;
    };

    /** Sleeps until notified, then makes the stretched pair for the newest space, reverb length and rate. */
    class IRStretcher : public juce::Thread
    {
    public:
        explicit IRStretcher (DspTrimming& owner);

        void run() override;

        DspTrimming& owner;
    };

    /** Starts the stretcher thread at once. */
    explicit DspTrimming (PluginProcessor& processor);

    /** Stops the stretcher thread, waiting up to stopTimeoutMs; a running stretch gives up its pass. */
    virtual ~DspTrimming();

    /** Designs the selected speaker's 24 bands, distortion targets and make-up gain for speakerAmount;
        reset makes the cascades clear their memory and the distortion jump. Allocates. */
    void recalculateSource (bool reset);

    /** Designs the wall's bands and make-up gain for wallAmount at the current sample rate. Allocates. */
    void recalculateWall (bool reset);

    /** Designs one band from its trims scaled by amount and publishes it; a type outside EqType
        changes nothing. */
    void updateFilter (FilterData& data, bool active, EqType::Index type, float frequency, float gainDb, float q,
                       bool reset, float amount);

    /** Moves the pending recipes, distortion targets, gains and a ready stretched pair into the
        processor's members. Audio thread, or the control thread while no block runs; only the latter
        may wait for a busy section instead of leaving it to the next call. */
    void applyTrimmingNow (bool waitForLock = false);

    /** Makes the stretched pair for the current space, reverb length, sample rate and alignment, unless
        they are those of the last stretch; waits while another stretch runs. */
    void stretchIR();

    /** The current space's response length in seconds times the reverb length; 0 when no space is selected.
        Lock-free, any thread. */
    float getStretchedReverbLength() const;

    static constexpr int numBands = 12;
    static constexpr int stopTimeoutMs = 5000;

    /** Every space's responses are made quieter by this before their own trim gains. */
    static constexpr float spaceGainOffsetDb = -22.0f;

    /** Band corners are kept between this and cornerLimitFactor times the sample rate. */
    static constexpr float minimumCorner = 15.0f;
    static constexpr float cornerLimitFactor = 0.475f;

    /** Where a low-pass corner moves as the amount falls to 0. */
    static constexpr float openLowPassCorner = 22000.0f;

    /** The Q a pass filter moves to as the amount falls to 0. */
    static constexpr float neutralQ = 0.707f;

    /** Output samples resampled between two looks at whether the thread is asked to exit. */
    static constexpr int stretchSliceLength = 65536;

    PluginProcessor& processor;
    juce::SpinLock lock;

    /** Written by prepareToPlay under stretchLock; read where bands are designed. */
    std::atomic<float> sampleRate { 48000.0f };

    std::atomic<float> speakerAmount { 0.0f };
    std::atomic<int> speakerIndex { 0 };
    std::vector<FilterData> preEqFilters;
    std::vector<FilterData> postEqFilters;

    /** The distortion block: stored only under `lock`, taken over whole. */
    std::atomic<bool> distortionActive { false };
    std::atomic<float> distortionGainIn { 1.0f };
    std::atomic<float> distortionBias { 0.0f };
    std::atomic<float> distortionSoftness { 0.0f };
    std::atomic<float> distortionGainOut { 1.0f };
    std::atomic<bool> resetSmoothers { false };

    std::atomic<float> speakerMakeUpGain { 1.0f };

    std::atomic<float> wallAmount { 0.0f };
    std::vector<FilterData> wallEqFilters;
    std::atomic<float> wallMakeUpGain { 1.0f };

    std::atomic<int> spaceIndex { 0 };
    std::atomic<float> reverbLength { 1.0f };

    /** Set together with the swap of a new pair under `lock`; cleared by the hand-over under `lock`. */
    std::atomic<bool> newIrReady { false };
    juce::AudioBuffer<float> stretchedIrL;
    juce::AudioBuffer<float> stretchedIrR;
    double irSampleRate = 48000.0;

    /** The latency in samples, on which the stretched responses' earlier peak is placed. Written by
        prepareToPlay under stretchLock. */
    int peakAlignmentSamples = 0;

    juce::CriticalSection stretchLock;

    /** Keys of the last stretch, guarded by stretchLock. */
    double lastSampleRate = 0.0;
    float lastReverbLength = 0.0f;
    int lastSpaceIndex = -1;
    int lastPeakAlignment = -1;

    IRStretcher irStretcher;

private:
    void designBands (std::vector<FilterData>& bands, const TrimmableState& trims, const juce::String& prefix,
                      bool reset, float amount);

    /** Resamples a whole source channel in slices; false when the thread was asked to exit meanwhile. */
    bool resample (const float* source, int sourceLength, float* destination, int numOutputSamples, double speedRatio);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DspTrimming)
};

} // namespace Tolvern::Korvane
