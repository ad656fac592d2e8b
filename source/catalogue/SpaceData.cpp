#include "catalogue/SpaceData.h"

#include <BinaryData.h>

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

} // namespace

SpaceData::SpaceData (const juce::String& trimKey, const juce::String& irlName, const juce::String& irrName)
{
    sampleRate = readImpulseResponse (irlName, irL);
    lengthSeconds = (float) irL.getNumSamples() / sampleRate;
    readImpulseResponse (irrName, irR);
    trims = std::make_unique<TrimmableState> (createSpaceParams, trimKey, "space");
    isTrueStereo = irlName != irrName;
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

    if (length <= 0 || length > std::numeric_limits<int>::max() || ! std::isfinite (rate) || rate <= 0.0f)
        return useUnitImpulse (buffer);

    buffer.setSize (2, (int) length);

    if (! reader->read (&buffer, 0, (int) length, 0, true, true))
        return useUnitImpulse (buffer);

    return rate;
}

} // namespace Tolvern::Korvane
