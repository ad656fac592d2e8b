/*
 * Decodes a space's embedded impulse responses and shares them between instances through a
 * process-wide cache of weak pointers keyed by file name. The constructor gets both decoded
 * responses from shareImpulseResponse, points irL and irR at their samples without copying, and
 * builds the trim set. Every decoding failure falls back to a one-sample unit impulse.
 */
#include "catalogue/SpaceData.h"

#include <BinaryData.h>

#include <map>
#include <mutex>

namespace Tolvern::Korvane
{

namespace
{

float useUnitImpulse (juce::AudioBuffer<float>& buffer)
{
    buffer.setSize (2, 1);
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 1.0f);
    return SpaceData::fallbackSampleRate;
}

/** A buffer over the shared samples, which its holder keeps alive. */
juce::AudioBuffer<float> referTo (const SpaceData::Decoded& decoded)
{
    // The buffer constructor takes non-const pointers; the buffer it makes refers to these samples
    // instead of copying them.
    auto* const* channels = const_cast<float* const*> (decoded.samples.getArrayOfReadPointers());
    return { channels, decoded.samples.getNumChannels(), decoded.samples.getNumSamples() };
}

} // namespace

SpaceData::SpaceData (const juce::String& trimKey, const juce::String& irlName, const juce::String& irrName)
    : decodedL (shareImpulseResponse (irlName)),
      decodedR (shareImpulseResponse (irrName))
{
    // The body runs after decodedL and decodedR are set, so both are non-null here.
    irL = referTo (*decodedL);
    irR = referTo (*decodedR);
    sampleRate = decodedL->sampleRate;
    // For example, 96000 samples at 48000 Hz give 2 seconds; the length of irR is not used.
    lengthSeconds = (float) irL.getNumSamples() / sampleRate;
    trims = std::make_unique<TrimmableState> (createSpaceParams, trimKey, "space");
    isTrueStereo = irlName != irrName;
}

std::shared_ptr<const SpaceData::Decoded> SpaceData::shareImpulseResponse (const juce::String& fileName)
{
    static std::mutex mutex;
    static std::map<juce::String, std::weak_ptr<const Decoded>> decodedByName;

    // Instances built at once wait for one decoding instead of each making their own.
    const std::scoped_lock lock (mutex);
    // operator[] adds an empty weak entry for a new name; an entry whose holders are all gone
    // fails lock() and is decoded again.
    auto& entry = decodedByName[fileName];

    if (auto shared = entry.lock())
        return shared;

    auto decoded = std::make_shared<Decoded>();
    // Decoding runs under the mutex, so concurrent requests for other files wait for it too.
    decoded->sampleRate = readImpulseResponse (fileName, decoded->samples);
    entry = decoded;
    return decoded;
}

float SpaceData::readImpulseResponse (const juce::String& fileName, juce::AudioBuffer<float>& buffer)
{
    juce::FlacAudioFormat flac;
    juce::WavAudioFormat wav;
    juce::AudioFormat* format = nullptr;
    juce::String resourceName;

    if (fileName.endsWith ("flac"))
    {
        format = &flac;
        // For example, "hall_L.flac" becomes the resource name "hall_L_flac".
        resourceName = fileName.replace (".flac", "_flac");
    }
    else if (fileName.endsWith ("wav"))
    {
        format = &wav;
        resourceName = fileName.replace (".wav", "_wav");
    }
    else
    {
        return useUnitImpulse (buffer);
    }

    int size = 0;
    const auto* data = BinaryData::getNamedResource (resourceName.toRawUTF8(), size);

    if (data == nullptr)
        return useUnitImpulse (buffer);

    return decodeImpulseResponse (data, (size_t) size, *format, buffer);
}

float SpaceData::decodeImpulseResponse (const void* data, size_t size, juce::AudioFormat& format,
                                        juce::AudioBuffer<float>& buffer)
{
    // The reader reads the embedded bytes in place and owns the stream.
    const std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (new juce::MemoryInputStream (data, size, false), true));

    if (reader == nullptr)
        return useUnitImpulse (buffer);

    const auto length = reader->lengthInSamples;
    const auto rate = (float) reader->sampleRate;

    // Lengths beyond the int range do not fit AudioBuffer's sample count, and the rate is later
    // divided into the length to give lengthSeconds.
    if (length <= 0 || length > std::numeric_limits<int>::max() || ! std::isfinite (rate) || rate <= 0.0f)
        return useUnitImpulse (buffer);

    buffer.setSize (2, (int) length);

    // A failed read can leave a partly filled buffer, which the unit impulse then replaces.
    if (! reader->read (&buffer, 0, (int) length, 0, true, true))
        return useUnitImpulse (buffer);

    return rate;
}

} // namespace Tolvern::Korvane
