#pragma once

#include "dsp/ConvolutionBuilder.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace Tolvern::Korvane
{

/** Convolves a stereo signal with a true-stereo room response: four paths, left to left, left to right,
    right to left and right to right, without latency. Until the first responses arrive it passes each
    input to both outputs, so it turns (L, R) into (L + R, L + R); unprepared, it leaves blocks untouched.

    process runs on the audio thread; prepare on the control thread while no block runs; reset on either.
    New responses are only queued by loadImpulseResponses: a builder thread makes their engine and brings it
    up to date with the input so far. The audio thread takes it at its next block wherever it stands and feeds
    it the input it still lacks, at most two blocks' worth with each block, so that the gap closes at the pace
    of the blocks and a block costs at most three engines' work meanwhile; then it crossfades to the new engine
    and gives the old one back to be freed off the audio thread. After the crossfade the output is the new
    response applied to all the input since the last reset, so a change of response keeps the reverb of what
    came before.
*/
class TrueStereoConvolution
{
public:
    TrueStereoConvolution();
    ~TrueStereoConvolution();

    /** Builds the engine for the rate and maximum block size given from the newest response, here and
        now, so it allocates and may take a while. Keeps as much input as responses of up to
        longestResponseLength samples at that rate reach back to, and at least what the newest one does. */
    void prepare (const juce::dsp::ProcessSpec& spec, int longestResponseLength = 0);

    /** Forgets the signal so far (a block of silence then comes back silent); the responses stay. The
        engines then cut the input into their partitions as from `phase`, a position in the host's timeline,
        so that renders from the same position agree to the bit. Clears nothing large, so the audio thread
        may call it between blocks. */
    void reset (std::int64_t phase = 0) noexcept;

    /** Out L = L * left→left + R * right→left, out R = L * left→right + R * right→right. A one-channel
        block goes through the left→left path only; a block of any other channel count is cleared.
    */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    /** Hands over two-channel responses to a sound from the left (channel 0 to the left output, channel 1
        to the right) and to a sound from the right, taken as they are: untrimmed and not normalised, at
        their own rate. Takes the buffers by swapping: the caller gets back a response that was handed over
        before and never built, or empty buffers. Neither allocates nor frees; any thread.
    */
    void loadImpulseResponses (juce::AudioBuffer<float>&& fromLeft, juce::AudioBuffer<float>&& fromRight,
                               double sampleRate);

    /** While on, as in an offline render, process first waits until the responses handed over are built
        and brought up to date, and takes them over there, or where a running crossfade ends: where a new
        response comes in then depends only on where it was handed over. Any thread. */
    void setNonRealtime (bool shouldWaitForResponses) noexcept;

    /** The longest an offline block waits for a build. */
    static constexpr int offlineBuildWaitLimitMs = 60000;

    /** What the engines did and hold, for the benchmarks: control thread, or the audio thread. */
    struct Figures
    {
        std::int64_t lateJobs = 0, switches = 0;
        std::size_t memoryBytes = 0;
        int workers = 0, realtimeWorkers = 0;
    };

    Figures getFigures() const noexcept;

    static constexpr double crossfadeSeconds = 0.05;

private:
    // Tests reach the builder through it, to hold it back.
    friend struct TrueStereoConvolutionProbe;

    using Built = ConvolutionBuilder::Built;

    /** Offline: waits until the engine handed over can be taken, unless a crossfade still runs. */
    void awaitNewEngine() noexcept;

    /** Takes a built engine, closes as much of its gap as the slice allows, and switches to it once it has
        taken in all the input so far. */
    void takeNewEngine (size_t sliceLength) noexcept;

    /** Feeds the engine taken over up to `budget` samples of the input it lacks; true once it lacks none. */
    bool closeGap (std::int64_t budget) noexcept;
    void retire (std::unique_ptr<Built>& engine) noexcept;
    void processSlice (juce::dsp::AudioBlock<float> block) noexcept;

    ConvolutionBuilder builder;

    // Owned here; the audio thread hands them to the builder to be freed, never deletes them itself. `joining`
    // is taken over and still takes in the input before it sounds.
    std::unique_ptr<Built> current, fading, retiring, joining;

    // Channels 0 and 1 carry the input through the engine faded out, or from the history into the one joining;
    // channel 2 a mono block's silent right input.
    juce::AudioBuffer<float> scratch;
    juce::uint32 maximumBlockSize = 0;
    int fadeLength = 0, fadePosition = 0;
    bool heardSinceReset = false;
    std::int64_t lateJobsOfRetired = 0, switches = 0;
    std::atomic<bool> nonRealtime { false };
};

} // namespace Tolvern::Korvane
