#pragma once

#include "dsp/DistortionStage.h"
#include "dsp/DspTrimming.h"
#include "dsp/GainHeap.h"
#include "dsp/StereoCascadedIIRs.h"
#include "dsp/TrueStereoConvolution.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

namespace Tolvern::Korvane
{

/** The processor's audio road: the speaker stage (crossfaded on and off), the wall stage, the space stage
    (the true-stereo convolution mixed into the latency-compensated dry signal) and the output limiter, run
    on the host's block in place, plus the bypass delay that keeps the latency while the host bypasses.

    It is fed by what DspTrimming publishes: at the start of every block it takes the newest design and
    stretched pair without waiting, except in an offline render, where a block first waits until the
    design of the values set so far is in place, and their stretched responses at the sample DspTrimming
    picks. The first block after a prepare or a reset sounds at once with the values it comes with; only
    later changes glide.

    process and processBypassed run on the audio thread; prepare, prepareToPlayWithChannels and release
    on the control thread while no block runs, reset there too or between blocks on the audio thread; the
    switches and amounts are read atomically.
*/
class AudioRoad
{
public:
    explicit AudioRoad (DspTrimming& trimming);

    /** Takes the road's convolution from DspTrimming's threads first. */
    ~AudioRoad();

    /** Where the road reads "SpeakerAmount" and "SpaceAmount" every block; set before the first block. */
    void setAmountSources (const std::atomic<float>* speakerAmount, const std::atomic<float>* spaceAmount) noexcept;

    /** The "SpeakerActive" and "SpaceActive" switches, read at the next block. Any thread. */
    void setSpeakerActive (bool shouldBeActive) noexcept    { speakerActive = shouldBeActive; }
    void setSpaceActive (bool shouldBeActive) noexcept      { spaceActive = shouldBeActive; }

    /** Whether the host renders offline, where process waits for the designs and responses of the current
        values; while it plays in real time, the responses of a space chosen before the first block after a
        prepare or reset start building at once. The host's thread or the audio thread, between blocks. */
    void setOffline (bool shouldRenderOffline);

    /** Prepares for a new rate or block size with the latency for the longest reverb length: designs
        and stretches for the new rate and hands them over before it returns. False, changing nothing,
        for the rate and block size of the last call. */
    bool prepare (double sampleRate, int maximumBlockSize, float longestReverbLength);

    /** Prepares every member with the rate, block size and channel count in force, if it holds a rate
        and a block size; the next block sounds with the switches and mixes in force. */
    void prepareToPlayWithChannels();

    /** Takes a new channel count for the members and prepares them again if prepared. */
    void setNumChannels (int numChannels);

    /** Makes the next prepare prepare again; frees nothing. */
    void release() noexcept;

    /** The latency in samples set by the last prepare. */
    int getLatency() const noexcept                 { return latency; }

    /** Runs a one- or two-channel block through the stages in place; any other block, or one wider than
        the members were prepared for, passes untouched. monoInput copies channel 0 to channel 1 first. A
        sample that is no number or infinite counts as silence. The first offline block after real-time ones,
        a prepare or a reset starts a render from silence, its partitions lined up with timelinePosition, the
        host's position of the block's first sample: a render then depends on nothing that ran before it. */
    void process (juce::AudioBuffer<float>& buffer, bool monoInput, juce::int64 timelinePosition = 0) noexcept;

    /** Delays the block by the latency; the processing state waits for process. */
    void processBypassed (juce::AudioBuffer<float>& buffer, bool monoInput) noexcept;

    /** Clears the processing state: mixers, speaker and wall chains, delays, convolution and limiter;
        the next block sounds with the switches and mixes in force, without a glide. The convolution's
        partitions start at `phase` of the timeline. Control thread while no block runs, or the audio
        thread between blocks. */
    void reset (juce::int64 phase = 0) noexcept;

    /** Takes over the newest design and stretched pair, if any arrived. Audio thread, or the control
        thread while no block runs. */
    void applyTrimmingNow() noexcept;

    /** The most samples a stretched response can take at the prepared rate: the convolution keeps the
        input that such a response reaches back to. */
    int getLongestResponseLength() const noexcept    { return longestResponseLength; }

private:
    // Tests read the stages and counters through it.
    friend struct AudioRoadProbe;

    using SpeakerChain = juce::dsp::ProcessorChain<StereoCascadedIIRs, DistortionStage, StereoCascadedIIRs,
                                                   juce::dsp::GainHeap<float>>;
    using WallChain = juce::dsp::ProcessorChain<StereoCascadedIIRs, juce::dsp::GainHeap<float>>;

    /** The stages of speakerChain and wallChain, in processing order. */
    static constexpr int speakerPreEq = 0, speakerDistortion = 1, speakerPostEq = 2, speakerMakeUp = 3;
    static constexpr int wallEq = 0, wallMakeUp = 1;

    /** The longest latency reported, and the room of the delays that keep it. */
    static constexpr int maximumLatency = 1024;

    /** The speaker stage keeps running this long after a switch, past its mixer's 50 ms glide. */
    static constexpr double speakerFadeSeconds = 0.055;

    /** The convolution keeps running this long after the space is switched off, past its mixer's
        50 ms glide, and is then cleared once. */
    static constexpr double spaceRunOnSeconds = 0.1;

    /** How long an offline block waits for a design or a stretch before it goes on with what it has. */
    static constexpr int offlineWaitLimitMs = 120000;

    /** The reset generations of a cascade's bands that the road has acted on. */
    using AppliedResets = std::array<Generation, TrimDesign::numBands>;

    static void handOver (const TrimDesign::Bands& bands, StereoCascadedIIRs& cascade, AppliedResets& applied) noexcept;

    bool isPrepared() const noexcept;
    bool isSpeakerWanted() const noexcept;
    float getSpaceMix (bool spaceIsActive) const noexcept;
    void startAtSettingsInForce() noexcept;
    void awaitFirstBlock() noexcept;
    void applyDesign() noexcept;
    void applyStretchedPair() noexcept;

    /** Runs the samples from start to end of the block through the stages, in slices of at most the
        prepared block size. */
    void processRange (const juce::dsp::AudioBlock<float>& block, size_t start, size_t end) noexcept;
    void processSlice (juce::dsp::AudioBlock<float> block) noexcept;
    void processSpeakerStage (juce::dsp::AudioBlock<float> block) noexcept;
    void processSpaceStage (juce::dsp::AudioBlock<float> block) noexcept;

    static void copyMonoInput (juce::AudioBuffer<float>& buffer, bool monoInput) noexcept;

    DspTrimming& dspTrimming;
    juce::dsp::ProcessSpec processSpec { 0.0, 0, 2 };
    const std::atomic<float>* speakerAmountValue = nullptr;
    const std::atomic<float>* spaceAmountValue = nullptr;
    int latency = 0;
    int longestResponseLength = 0;

    /** Set by a prepare or reset: the next block starts at its own settings instead of gliding to them. */
    bool startPending = true;
    std::atomic<bool> offline { false };

    /** Offline blocks have run since the last real-time block, prepare or reset. */
    bool rendering = false;

    std::atomic<bool> speakerActive { true };
    bool speakerBypassed = false;
    int speakerFadeSamplesLeft = 0;
    int speakerFadeLength = 0;
    juce::dsp::DryWetMixer<float> speakerMixer { 0 };
    SpeakerChain speakerChain;

    WallChain wallChain;

    std::atomic<bool> spaceActive { true };
    int samplesSinceSpaceOff = 0;
    bool convolutionIsReset = false;
    juce::dsp::DryWetMixer<float> spaceMixer { maximumLatency };
    TrueStereoConvolution trueStereoConvolution;

    juce::dsp::Compressor<float> outputLimiter;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> bypassDelay { maximumLatency };

    AppliedResets preEqResets {}, postEqResets {}, wallEqResets {};
    Generation distortionReset = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioRoad)
};

} // namespace Tolvern::Korvane
