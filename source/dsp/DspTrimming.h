#pragma once

#include "dsp/DesignHandOver.h"
#include "dsp/EqType.h"
#include "dsp/StretchedPairHandOver.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace Tolvern::Korvane
{

class Speakers;
class Spaces;
class TrimmableState;

/** Turns the items' trims and the user's amounts into settings for the audio road: equaliser recipes,
    distortion targets, make-up gains and the space's responses stretched for the reverb length.

    Threads: where a parameter is set, only its value is stored and a thread of this object is woken,
    without locking or allocating, so host automation may arrive on the audio thread. The "TrimDesigner"
    thread designs the speaker's and the wall's settings and publishes them whole, tagged with the
    generation of the values they were made from; the "IRStretcher" thread stretches the space's responses.
    A stretch also runs on the calling thread for prepareToPlay and a state restore, serialised by
    `stretchLock`; a pass whose space, rate or alignment no longer match gives up within one slice, and so
    does one for a reverb length that moved on in an offline render. The audio road takes both results over with takeNewestDesign and takeStretchedPair, waiting
    only in an offline render.
*/
class DspTrimming
{
public:
    using Coefficients = TrimDesign::Coefficients;

    /** The designer's working setting of one equaliser band. */
    struct FilterData
    {
        bool active = false;
        /** The band's cascade shall clear its memory and jump to the new recipe; stays set until a design
            carrying it is published. */
        bool reset = true;
        Coefficients::Ptr coefficients;
        /** The published design that last carried a reset of this band. */
        Generation resetGeneration = 0;
    };

    /** Reads the catalogues and the wall's trims, which outlive this object; starts both threads at once. */
    DspTrimming (const Speakers& speakers, const TrimmableState& wallTrims, const Spaces& spaces);

    /** Stops both threads, waiting up to stopTimeoutMs; a running stretch gives up its pass. */
    virtual ~DspTrimming();

    /** The values the designs and stretches are made from. Each is stored and wakes the designer when it
        changed; the space and the reverb length always wake the stretcher, which does nothing for the keys
        of its last stretch. Any thread; never waits or allocates. */
    void setSpeakerAmount (float amount) noexcept;
    void setSpeakerIndex (int index) noexcept;
    void setWallAmount (float amount) noexcept;
    void setSpaceIndex (int index) noexcept;
    void setReverbLength (float length) noexcept;

    /** Sets the rate and the alignment of the stretched responses, then asks for a design and a stretch.
        Control thread. */
    void setSampleRateAndAlignment (float newSampleRate, int alignment);

    /** Waits until the design of every value set so far is published, or timeoutMs passed; true when it
        is. Any thread but the audio thread of a real-time render. */
    bool waitForDesign (int timeoutMs);

    /** Waits until the stretch of every space and reverb length set so far is published, or timeoutMs
        passed; true when it is. */
    bool waitForStretch (int timeoutMs);

    /** The newest published design, or nullptr when none arrived since the last call. Audio thread. */
    const TrimDesign* takeNewestDesign() noexcept    { return designs.takeNewest(); }

    /** Decides which stretched pair this block of numSamples may take over, and where: returns the sample
        of the block at which to take it with takeStretchedPair, or numSamples for none. In real time, the
        newest pair, at the block's start. Offline, the block waits up to timeoutMs for the stretch of the
        current values and takes that pair, as playback hears changes but at a bounded cost: a new rate at
        the block's start; a new space at most once per offlineSpaceIntervalSeconds of rendered audio, and a
        reverb length that moves on its own at most once per offlineStretchIntervalSeconds, each counted in
        samples from the last wait for it. A change later than that is taken at its block's start, one sooner
        at the very sample the interval ends, with the values of that block, whatever the block size. The
        values a render starts with are no change: they start no interval of the space. So a render is the
        same every time and with every block size. Audio thread. */
    int pickStretchForBlock (bool offline, int numSamples, int timeoutMs);

    /** The next offline change is waited for at once, as at the start of a render, and any newest pair
        may be taken over until the next block. Audio thread, or the control thread while no block runs. */
    void restartStretchPacing() noexcept;

    /** The stretched pair picked for this block, or nullptr; give it back with giveBackStretchedPair.
        Audio thread. */
    StretchedPair* takeStretchedPair() noexcept;
    void giveBackStretchedPair (StretchedPair* pair) noexcept { stretchedPairs.giveBack (pair); }

    /** Where a new stretched pair goes from the thread that made it while handing over at once is on: set
        before any stretch is asked for, and cleared before the receiver goes. Waits for a running stretch. */
    void setImmediateReceiver (std::function<void (StretchedPair&)> receiver);

    /** While on, each new stretched pair goes to the immediate receiver at once, a waiting one now: a real-time
        road that has run no block since it was prepared or reset starts with the engines of the newest pair
        already built. Any thread. */
    void setHandOverAtOnce (bool shouldHandOver);

    /** Whether the host renders offline, where a stretch gives way to a newer reverb length at once. Any thread. */
    void setRenderingOffline (bool isOffline) noexcept    { renderingOffline = isOffline; }

    /** True while a stretched pair waits for the audio thread. */
    bool isStretchedPairWaiting() const noexcept     { return stretchedPairs.isWaiting(); }

    /** Makes the stretched pair for the current space, reverb length, sample rate and alignment, unless
        they are those of the last stretch; waits while another stretch runs, which gives up at once when
        it is superseded. */
    void stretchIR();

    /** The current space's response length in seconds times the reverb length; 0 when no space is selected.
        Lock-free, any thread. */
    float getStretchedReverbLength() const;

    /** The most samples a stretched pair of any space takes at this rate and reverb length, lead-in
        included. */
    int getLongestStretchLength (float rate, float reverbLengthToUse) const;

    static constexpr int numBands = TrimDesign::numBands;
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

    /** Offline, a moving reverb length is waited for at most once per this much rendered audio. */
    static constexpr double offlineStretchIntervalSeconds = 2.0;

    /** Offline, a new space is waited for at most once per this much rendered audio: a real-time switch takes
        about as long, and dense "Space" automation costs a stretch and a build per interval at most. */
    static constexpr double offlineSpaceIntervalSeconds = 0.5;

    /** Output samples resampled between two looks at whether the pass is still wanted. */
    static constexpr int stretchSliceLength = 65536;

private:
    // Tests and benchmarks look at the working state through it.
    friend struct DspTrimmingProbe;

    /** One of this object's threads: sleeps on its request count, and on each move of it serves the newest
        request; requests arriving meanwhile bring one more turn. The "IRStretcher" thread stretches, the
        "TrimDesigner" thread designs. */
    class RequestThread : public juce::Thread,
                          private juce::Thread::Listener
    {
    public:
        RequestThread (const juce::String& name, std::atomic<Generation>& requests, std::function<void()> serve);
        ~RequestThread() override;

        void run() override;

    private:
        /** The thread sleeps on the request count, so asking it to exit moves the count too. */
        void exitSignalSent() override;

        std::atomic<Generation>& requests;
        std::function<void()> serve;
    };

    /** Asks for a design of the current speaker, amounts and rate. Any thread; never waits or allocates. */
    void requestDesign() noexcept;

    /** Asks for a stretch of the current space, reverb length, rate and alignment. Any thread; never
        waits or allocates. */
    void requestStretch() noexcept;

    StretchKeys currentStretchKeys() const noexcept;

    /** Gives the waiting pair to the immediate receiver, while handing over at once is on. */
    void handOverWaitingPair();

    /** One design for the newest values, published with their generation. Designer thread. */
    void design();
    void publishDesign (Generation generation);

    /** Designs that speaker's 24 bands, distortion targets and make-up gain for the amount; reset makes
        the cascades clear their memory and the distortion jump. */
    void recalculateSource (int index, float amount, bool reset);

    /** Designs the wall's bands and make-up gain for the amount at the current sample rate. */
    void recalculateWall (float amount, bool reset);
    void designBands (std::vector<FilterData>& bands, const TrimmableState& trims, const juce::String& prefix,
                      bool reset, float amount);

    /** Designs one band from its trims scaled by amount into data; a type outside EqType changes nothing.
        A reset, once asked for, stays until the band is published. */
    void updateFilter (FilterData& data, bool active, EqType::Index type, float frequency, float gainDb, float q,
                       bool reset, float amount);

    /** Whether a pass made from these keys is no longer wanted. */
    bool isSuperseded (const StretchKeys& keys) const noexcept;

    /** Resamples a whole source channel in slices; false when the pass stopped being wanted meanwhile. */
    bool resample (const float* source, int sourceLength, float* destination, int numOutputSamples,
                   double speedRatio, const StretchKeys& keys) const;

    /** A trim's raw value, or 0 for an ID the set does not hold. */
    static float trimValue (const TrimmableState& trims, const juce::String& id);

    /** Waits, polling, until reached returns true or timeoutMs passed. */
    template <typename Reached>
    static bool waitUntil (Reached&& reached, int timeoutMs);

    const Speakers& speakers;
    const TrimmableState& wallTrims;
    const Spaces& spaces;

    /** Written by setSampleRateAndAlignment; read where bands are designed and stretched. */
    std::atomic<float> sampleRate { 48000.0f };

    std::atomic<float> speakerAmount { 0.0f };
    std::atomic<int> speakerIndex { 0 };
    std::atomic<float> wallAmount { 0.0f };
    std::atomic<int> spaceIndex { 0 };
    std::atomic<float> reverbLength { 1.0f };

    /** The latency in samples, on which the stretched responses' earlier peak is placed. */
    std::atomic<int> peakAlignmentSamples { 0 };

    /** The designer's working state, published as a whole TrimDesign. */
    std::vector<FilterData> preEqFilters;
    std::vector<FilterData> postEqFilters;
    std::atomic<bool> distortionActive { false };
    std::atomic<float> distortionGainIn { 1.0f };
    std::atomic<float> distortionBias { 0.0f };
    std::atomic<float> distortionSoftness { 0.0f };
    std::atomic<float> distortionGainOut { 1.0f };
    /** The distortion smoothers shall jump; stays set until a design carrying it is published. */
    std::atomic<bool> resetSmoothers { false };
    std::atomic<float> speakerMakeUpGain { 1.0f };
    std::vector<FilterData> wallEqFilters;
    std::atomic<float> wallMakeUpGain { 1.0f };

    juce::CriticalSection stretchLock;

    /** Keys of the last finished stretch, guarded by stretchLock. */
    double lastSampleRate = 0.0;
    float lastReverbLength = 0.0f;
    int lastSpaceIndex = -1;
    int lastPeakAlignment = -1;

    std::atomic<Generation> designRequested { 0 };
    std::atomic<Generation> stretchRequested { 0 };
    std::atomic<Generation> stretchFinished { 0 };

    /** The values of the last design; designer thread only. */
    float designedRate = 48000.0f;
    int designedSpeakerIndex = 0;
    float designedSpeakerAmount = 0.0f;
    float designedWallAmount = 0.0f;
    Generation distortionResetGeneration = 0;

    DesignHandOver designs;
    StretchedPairHandOver stretchedPairs;
    std::function<void (StretchedPair&)> immediateReceiver;
    std::atomic<bool> handOverAtOnce { false };
    std::atomic<bool> renderingOffline { false };

    /** The offline pacing of the stretched pairs: audio thread, or the control thread while no block runs. */
    StretchKeys keysInForce;
    std::optional<StretchKeys> awaitedKeys;
    bool pacingOffline = false;
    /** Samples from the current block's start until a moving reverb length, or a new space, may be waited
        for again. */
    juce::int64 samplesUntilLengthWait = 0;
    juce::int64 samplesUntilSpaceWait = 0;
    /** An offline block has run since the pacing restarted: the values in force are the render's own. */
    bool renderStarted = false;

    RequestThread irStretcher;
    RequestThread trimDesigner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DspTrimming)
};

} // namespace Tolvern::Korvane
