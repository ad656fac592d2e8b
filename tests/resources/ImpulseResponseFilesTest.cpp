/*
 * Decodes every impulse-response FLAC in the spaces table with JUCE's FLAC reader and checks
 * sample rate, channel count, bit depth, frame count, a full decode and the STREAMINFO block
 * sizes, and adds up the frames for a fixed total. The bypass dummy file is checked the same way,
 * and each catalogue file must also be reachable in BinaryData under its name with ".flac"
 * replaced by "_flac".
 */
#include "resources/ResourceTables.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstring>

namespace ResourceTables
{
namespace
{

// frames starts at -1 so a file that fails to open never matches a real frame count.
struct Decoded
{
    double sampleRate = 0.0;
    int numChannels = 0;
    int bitsPerSample = 0;
    juce::int64 frames = -1;
    bool decodedWhole = false;
};

// Opens the file with JUCE's FLAC reader, as the catalogue does, and decodes every frame.
Decoded decode (const juce::MemoryBlock& bytes)
{
    juce::FlacAudioFormat flac;
    // The reader owns and deletes the stream, while the stream reads bytes without copying them,
    // so bytes must outlive the reader.
    std::unique_ptr<juce::AudioFormatReader> reader (
        flac.createReaderFor (new juce::MemoryInputStream (bytes, false), true));

    if (reader == nullptr)
        return {};

    Decoded result { reader->sampleRate, (int) reader->numChannels, (int) reader->bitsPerSample,
                     reader->lengthInSamples, false };

    // Two channels are enough here, since every file checked must be stereo.
    juce::AudioBuffer<float> buffer (2, (int) reader->lengthInSamples);
    // read returns false if any part of the file fails to decode.
    result.decodedWhole = reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return result;
}

// STREAMINFO's minimum and maximum block sizes, right after the "fLaC" marker and the block header.
std::pair<int, int> blockSizes (const juce::MemoryBlock& bytes)
{
    // 12 bytes reach the block sizes: the four-byte marker, the four-byte metadata block header,
    // then two 16-bit values.
    if (bytes.getSize() < 12 || std::memcmp (bytes.getData(), "fLaC", 4) != 0)
        return {};

    const auto* b = static_cast<const juce::uint8*> (bytes.getData());
    // Both sizes are big-endian, e.g. bytes 0x10 0x00 give 4096.
    return { (b[8] << 8) | b[9], (b[10] << 8) | b[11] };
}

TEST (ImpulseResponseFiles, EveryCatalogueFileHasItsFormatAndLength)
{
    juce::int64 totalFrames = 0;

    for (const auto& space : spaces)
    {
        // The Kelvoria files are 24-bit; every other space's files are 16-bit.
        const bool isKelvoria = juce::String (space.name) == "Kelvoria";

        // Each space has a left and a right file, each with its expected frame count from the
        // table.
        for (const auto& [file, frames] : { std::make_pair (space.irl, space.irlFrames),
                                            std::make_pair (space.irr, space.irrFrames) })
        {
            SCOPED_TRACE (file);
            const auto bytes = resourceForFile (file);
            const auto decoded = decode (bytes);

            EXPECT_EQ (decoded.sampleRate, 48000.0);
            EXPECT_EQ (decoded.numChannels, 2);
            EXPECT_EQ (decoded.bitsPerSample, isKelvoria ? 24 : 16);
            EXPECT_EQ (decoded.frames, frames);
            EXPECT_TRUE (decoded.decodedWhole);
            EXPECT_EQ (blockSizes (bytes), std::make_pair (4096, 4096));

            totalFrames += decoded.frames;
        }
    }

    // The sum over all catalogue files must match this fixed total.
    EXPECT_EQ (totalFrames, 7342877);
}

TEST (ImpulseResponseFiles, BypassDummy)
{
    const auto decoded = decode (resourceForFile ("ir_dummy_bypass.flac"));

    EXPECT_EQ (decoded.sampleRate, 48000.0);
    EXPECT_EQ (decoded.numChannels, 2);
    EXPECT_EQ (decoded.bitsPerSample, 16);
    EXPECT_EQ (decoded.frames, 1024);
    EXPECT_TRUE (decoded.decodedWhole);
}

TEST (ImpulseResponseFiles, CatalogueReachesThemThroughTheUnderscoredName)
{
    for (const auto& space : spaces)
    {
        for (const auto* file : { space.irl, space.irr })
        {
            int size = 0;
            // e.g. "room.flac" becomes "room_flac".
            const auto resourceName = juce::String (file).replace (".flac", "_flac");
            EXPECT_NE (BinaryData::getNamedResource (resourceName.toRawUTF8(), size), nullptr) << file;
        }
    }
}

} // namespace
} // namespace ResourceTables
