#pragma once

#include "catalogue/TrimmableState.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace Tolvern::Korvane
{

/** One space of the catalogue: its two decoded true-stereo responses and its trim set.

    Both responses always have two channels and at least one sample, and the rate is positive: a response
    that cannot be decoded is replaced by a one-sample unit impulse at 48 kHz, so the space passes the
    sound on instead of leaving the stretcher an empty buffer.

    Decoded responses never change, so every instance in the process shares them: a response is decoded
    by the first SpaceData that names it and freed with the last one.
*/
class SpaceData
{
public:
    /** Decodes the embedded responses named irlName and irrName and reads the trims of trimKey
        (category name + "_" + space name). */
    SpaceData (const juce::String& trimKey, const juce::String& irlName, const juce::String& irrName);

    /** Decodes the embedded response of that file name (".flac" or ".wav") into two channels and returns
        its sample rate; a one-channel file fills both channels. */
    static float readImpulseResponse (const juce::String& fileName, juce::AudioBuffer<float>& buffer);

    /** Decodes a response from encoded bytes; on failure the buffer becomes the unit impulse. */
    static float decodeImpulseResponse (const void* data, size_t size, juce::AudioFormat& format,
                                        juce::AudioBuffer<float>& buffer);

    /** One decoded response file with its rate. */
    struct Decoded
    {
        juce::AudioBuffer<float> samples;
        float sampleRate = fallbackSampleRate;
    };

    /** The decoded response of that file name, decoded now unless another holder keeps it. Any thread. */
    static std::shared_ptr<const Decoded> shareImpulseResponse (const juce::String& fileName);

    static constexpr float fallbackSampleRate = 48000.0f;

    /** Two-channel response to the left input. It refers to the shared decoded samples: read it, or
        replace it whole, but never write through it. */
    juce::AudioBuffer<float> irL;
    /** Two-channel response to the right input, shared like irL. */
    juce::AudioBuffer<float> irR;
    /** The rate of irL; irR is expected to share it. */
    float sampleRate = fallbackSampleRate;
    float lengthSeconds = 0.0f;
    /** False when both inputs name one recording: then only the direct paths are stretched. */
    bool isTrueStereo = false;
    std::unique_ptr<TrimmableState> trims;

private:
    std::shared_ptr<const Decoded> decodedL, decodedR;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpaceData)
};

} // namespace Tolvern::Korvane
