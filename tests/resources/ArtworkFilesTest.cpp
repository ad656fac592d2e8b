/*
 * Checks the bundled artwork and fonts from the resource tables. PNGs are measured twice: from
 * their IHDR header read by hand and by decoding with JUCE, which must agree on size and alpha.
 * SVGs must have an svg root, the expected size from width and height or from the view box, and
 * must build a Drawable. The SVG list joins fixed files with a 16 and a 32 pixel icon for every
 * space and speaker, and each font file must load as a typeface whose name starts with Inter.
 */
#include "resources/ResourceTables.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace ResourceTables
{
namespace
{

// The defaults are returned for anything that is not a PNG; colourType starts at -1 because 0 is a
// real PNG colour type.
struct PngHeader
{
    int width = 0;
    int height = 0;
    int bitDepth = 0;
    int colourType = -1;
};

// The IHDR chunk, which every PNG carries first, right after the 8-byte signature.
PngHeader pngHeader (const juce::MemoryBlock& bytes)
{
    // The fixed eight-byte PNG signature.
    static constexpr juce::uint8 signature[] { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };

    // 26 bytes reach the colour type: 8 signature, a 4-byte chunk length, the chunk type at offset
    // 12, width at 16, height at 20, bit depth at 24 and colour type at 25.
    if (bytes.getSize() < 26 || std::memcmp (bytes.getData(), signature, sizeof (signature)) != 0
        || std::memcmp (static_cast<const char*> (bytes.getData()) + 12, "IHDR", 4) != 0)
        return {};

    const auto* b = static_cast<const juce::uint8*> (bytes.getData());
    // PNG stores width and height big-endian.
    return { (int) juce::ByteOrder::bigEndianInt (b + 16), (int) juce::ByteOrder::bigEndianInt (b + 20), b[24], b[25] };
}

TEST (ArtworkFiles, PngSizesAndFormats)
{
    // PNG colour type codes: 2 is truecolour, 6 is truecolour with alpha.
    constexpr int rgb = 2, rgba = 6;

    const struct
    {
        const char* file;
        int width, height, colourType;
    } images[] {
        { "knob_back.png", 256, 256, rgb },
        { "ee_aprilfools.png", 3072, 64, rgba },
        { "ee_birthday.png", 3072, 64, rgba },
        { "ee_halloween.png", 3072, 64, rgba },
        { "ee_newyear.png", 3072, 64, rgba },
        { "ee_xmas.png", 3072, 64, rgba },
    };

    for (const auto& expected : images)
    {
        SCOPED_TRACE (expected.file);
        const auto bytes = resourceForFile (expected.file);
        const auto header = pngHeader (bytes);

        EXPECT_EQ (header.width, expected.width);
        EXPECT_EQ (header.height, expected.height);
        EXPECT_EQ (header.bitDepth, 8);
        EXPECT_EQ (header.colourType, expected.colourType);

        // Decoding is checked apart from the header, so a file whose header and image disagree
        // still fails.
        const auto image = juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
        EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (expected.width, expected.height));
        EXPECT_EQ (image.hasAlphaChannel(), expected.colourType == rgba);
    }
}

// Commas count as separators, so "0,0,16,16" and "0 0 16 16" both give (16, 16); any count other
// than four values gives (0, 0).
juce::Point<float> viewBoxSize (const juce::XmlElement& svg)
{
    juce::StringArray viewBox;
    viewBox.addTokens (svg.getStringAttribute ("viewBox").replaceCharacter (',', ' '), " ", {});
    viewBox.removeEmptyStrings();

    if (viewBox.size() != 4)
        return {};

    return { viewBox[2].getFloatValue(), viewBox[3].getFloatValue() };
}

// An SVG's size in pixels: its width and height, or its view box when it gives none.
juce::Point<float> svgSize (const juce::XmlElement& svg)
{
    // Both attributes are needed; with only one, the view box decides.
    if (svg.hasAttribute ("width") && svg.hasAttribute ("height"))
        return { svg.getStringAttribute ("width").getFloatValue(), svg.getStringAttribute ("height").getFloatValue() };

    return viewBoxSize (svg);
}

bool makesDrawable (const juce::String& file)
{
    const auto bytes = resourceForFile (file);
    return juce::Drawable::createFromImageData (bytes.getData(), bytes.getSize()) != nullptr;
}

TEST (ArtworkFiles, SvgSizes)
{
    using Size = juce::Point<float>;
    std::map<juce::String, Size> sizes {
        { "icon_off.svg", { 24, 24 } },        { "logo.svg", { 96, 28 } },           { "logo_in_tolvern.svg", { 96, 24 } },
        { "menu_arrow_right.svg", { 8, 8 } },  { "picker_close_x.svg", { 24, 24 } }, { "preset_add.svg", { 16, 16 } },
        { "preset_checkbox.svg", { 16, 16 } }, { "preset_delete.svg", { 16, 16 } },  { "preset_dropdown.svg", { 16, 16 } },
    };

    // Each key adds two entries, so a key shared by several spaces or speakers is counted once in
    // the map.
    const auto addIcons = [&sizes] (const juce::String& key)
    {
        sizes[key + "_16.svg"] = { 16, 16 };
        sizes[key + "_32.svg"] = { 32, 32 };
    };

    for (const auto& space : spaces)
        addIcons (space.icon);

    for (const auto& speaker : speakers)
        addIcons (speaker.icon);

    // Nine fixed files plus two per icon key give 65, so there must be exactly 28 distinct icon
    // keys.
    ASSERT_EQ (sizes.size(), 65u);

    for (const auto& [file, size] : sizes)
    {
        SCOPED_TRACE (file);
        const auto svg = xmlForFile (file);
        ASSERT_NE (svg, nullptr);
        EXPECT_EQ (svg->getTagName(), "svg");
        EXPECT_EQ (svgSize (*svg), size);
        EXPECT_TRUE (makesDrawable (file));
    }

    // menu_dots.svg is checked by its view box alone, not through svgSize.
    const auto dots = xmlForFile ("menu_dots.svg");
    ASSERT_NE (dots, nullptr);
    EXPECT_EQ (viewBoxSize (*dots), Size (16, 16));
    EXPECT_TRUE (makesDrawable ("menu_dots.svg"));
}

TEST (ArtworkFiles, FontsLoadAsInter)
{
    for (const auto* file : { "Inter-Bold.ttf", "Inter-Regular.ttf", "Inter-SemiBold.ttf", "Inter-Thin.ttf" })
    {
        SCOPED_TRACE (file);
        const auto bytes = resourceForFile (file);
        ASSERT_GT (bytes.getSize(), 0u);
        const auto typeface = juce::Typeface::createSystemTypefaceFor (bytes.getData(), bytes.getSize());

        ASSERT_NE (typeface, nullptr);
        EXPECT_TRUE (typeface->getName().startsWith ("Inter"));
    }
}

} // namespace
} // namespace ResourceTables
