#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace Tolvern::Korvane
{

/** Convolves a stereo signal with a true-stereo room response: four paths, left to left, left to right,
    right to left and right to right. One engine holds the room's two-channel response to a sound from
    the left, the other its response to a sound from the right; until the first responses arrive both
    pass their input to both outputs, so the object turns (L, R) into (L + R, L + R).

    process runs on the audio thread; prepare and reset on the control thread while no block runs, or
    on the audio thread between blocks. New responses are only queued by loadImpulseResponses: each
    engine builds them on its own background thread and the audio thread crossfades to them later.
*/
class TrueStereoConvolution
{
public:
    TrueStereoConvolution();

    /** Prepares both engines for stereo (the left input's share always runs through two channels) and
        sizes the scratch buffer for the maximum block size. Rebuilds the engines from their last
        responses, so it allocates.
    */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Clears both engines' state and the scratch buffer; the loaded responses stay. */
    void reset() noexcept;

    /** Out L = L * left→left + R * right→left, out R = L * left→right + R * right→right. A one-channel
        block goes through the left→left path only; a block of any other channel count is cleared.
    */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    /** Hands over two-channel responses to a sound from the left (channel 0 to the left output,
        channel 1 to the right) and to a sound from the right, taken as they are: untrimmed and not
        normalised. Moves the buffers and does not allocate.
    */
    void loadImpulseResponses (juce::AudioBuffer<float>&& fromLeft, juce::AudioBuffer<float>&& fromRight,
                               double sampleRate);

    static constexpr int headSize = 16384;

private:
    void processSlice (juce::dsp::AudioBlock<float> block) noexcept;

    std::unique_ptr<juce::dsp::Convolution> convL, convR;
    juce::AudioBuffer<float> scratch;
    juce::uint32 maximumBlockSize = 0;
};

} // namespace Tolvern::Korvane
