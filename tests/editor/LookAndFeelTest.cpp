/*
 * Checks the editor LookAndFeel: its font faces and the fallback when font data is not usable,
 * menu icons made from an SVG that fails to parse, slider layout and painting, button background,
 * text and icon colours, and the popup menu font. Most checks paint into an image or a component
 * snapshot and sample pixel colours or alpha. Tests that attach the look-and-feel to a component
 * detach it again with setLookAndFeel (nullptr) before returning.
 */
#include "EditorTestHelpers.h"

#include "editor/LookAndFeel.h"
#include "editor/SliderEx.h"
#include "editor/TextButtonEx.h"

#include <BinaryData.h>

namespace Tolvern::Korvane
{
namespace
{

TEST (LookAndFeelFonts, TheFourFacesAreInterAtTheirHeights)
{
    LookAndFeel lookAndFeel;

    // The thin face is set at 32 and the other three at 10.
    for (const auto& [font, height] : { std::pair { lookAndFeel.regularFont, 10.0f }, { lookAndFeel.semiBoldFont, 10.0f },
                                        { lookAndFeel.boldFont, 10.0f }, { lookAndFeel.thinFont, 32.0f } })
    {
        EXPECT_TRUE (font->getTypefaceName().startsWith ("Inter")) << font->getTypefaceName();
        EXPECT_FLOAT_EQ (font->getHeight(), height);
    }

    // A different style shows the thin font is not just the regular face at another height.
    EXPECT_NE (lookAndFeel.thinFont->getTypefaceStyle(), lookAndFeel.regularFont->getTypefaceStyle());
}

TEST (LookAndFeelFonts, DataThatIsNoWholeFontFallsBackToTheDefaultFont)
{
    const auto* inter = BinaryData::InterRegular_ttf;
    const auto interSize = (size_t) BinaryData::InterRegular_ttfSize;
    const std::vector<char> zeros (4096, 0);
    const char text[] = "this is not a font, just some text of a reasonable length";
    std::vector<char> badTable (inter, inter + 4096); // a whole directory whose tables lie beyond the data

    // Every case must be rejected by isUsableFontData, yet createFontFromData must still return a
    // font at the requested 12 px. The cases are: no pointer, zero length on real data, all zeros,
    // plain text, the 12-byte header alone, half the file, and a prefix whose directory points
    // past its end.
    const struct { const char* name; const void* data; size_t size; } cases[] = {
        { "null", nullptr, 0 },
        { "empty", inter, 0 },
        { "zeros", zeros.data(), zeros.size() },
        { "text", text, sizeof (text) },
        { "header only", inter, 12 },
        { "truncated", inter, interSize / 2 },
        { "tables beyond the data", badTable.data(), badTable.size() },
    };

    for (const auto& c : cases)
    {
        EXPECT_FALSE (isUsableFontData (c.data, c.size)) << c.name;
        const auto font = createFontFromData (c.data, c.size, 12.0f);
        ASSERT_NE (font, nullptr) << c.name;
        EXPECT_FLOAT_EQ (font->getHeight(), 12.0f) << c.name;
        // A non-negative width shows the fallback font can measure text.
        EXPECT_GE (font->getStringWidthFloat ("Korvane"), 0.0f) << c.name;
    }

    // The complete Inter data must pass, so the check is not simply rejecting everything.
    EXPECT_TRUE (isUsableFontData (inter, interSize));
}

TEST (LookAndFeelIcons, AnSvgThatDoesNotParseGivesEmptyDrawables)
{
    IconPair icons;
    const char junk[] = "<svg this is broken";
    // Even when parsing fails, both drawables of the pair are created, and the first has empty
    // bounds.
    createMenuDrawables (icons, junk, sizeof (junk), juce::Colours::red, juce::Colours::blue);

    ASSERT_NE (icons[0], nullptr);
    ASSERT_NE (icons[1], nullptr);
    EXPECT_TRUE (icons[0]->getDrawableBounds().isEmpty());
}

TEST (LookAndFeelSliders, SliderExBoundsLoseTheThumbRadiusAlongTheAxis)
{
    LookAndFeel lookAndFeel;
    SliderEx vertical (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    SliderEx horizontal (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    juce::Slider plain (juce::Slider::LinearVertical, juce::Slider::NoTextBox);

    for (auto* slider : { (juce::Slider*) &vertical, (juce::Slider*) &horizontal, &plain })
        slider->setLookAndFeel (&lookAndFeel);

    vertical.setSize (12, 171);
    horizontal.setSize (204, 16);
    plain.setSize (12, 171);

    // Each slider loses half its thickness at both ends of its axis. The vertical one, 12 wide,
    // goes from 171 px to 159 starting at y 6. The horizontal one, 16 tall, goes from 204 px to
    // 188 starting at x 8.
    EXPECT_EQ (lookAndFeel.getSliderLayout (vertical).sliderBounds, juce::Rectangle<int> (0, 6, 12, 159));
    EXPECT_EQ (lookAndFeel.getSliderLayout (horizontal).sliderBounds, juce::Rectangle<int> (8, 0, 188, 16));
    EXPECT_TRUE (lookAndFeel.getSliderLayout (vertical).textBoxBounds.isEmpty());

    for (auto* slider : { (juce::Slider*) &vertical, (juce::Slider*) &horizontal, &plain })
        slider->setLookAndFeel (nullptr);
}

TEST (LookAndFeelSliders, TheVerticalFillRunsFromTheThumbToTheBottomAndTheThumbLightensUnderThePointer)
{
    LookAndFeel lookAndFeel;
    SliderEx slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lookAndFeel);
    slider.setRange (0.0, 1.0);
    slider.setSize (12, 171);

    slider.setValue (0.0);
    // At 0 the thumb sits at the bottom, so y 40 near the top shows only track. At 1 the fill
    // reaches y 100.
    EXPECT_TRUE (EditorTest::coloursMatch (EditorTest::pixelAt (slider, 6, 40), lookAndFeel.sliderTrackColour));

    slider.setValue (1.0);
    EXPECT_TRUE (EditorTest::coloursMatch (EditorTest::pixelAt (slider, 6, 100), lookAndFeel.sliderFillColour));

    slider.setValue (0.5);
    // The slider is painted again at 0.5 so that thumbArea reflects the new value before it is
    // read.
    EditorTest::pixelAt (slider, 0, 0);
    const auto thumb = slider.thumbArea;
    EXPECT_EQ (thumb.getWidth(), 8.0f);
    EXPECT_TRUE (EditorTest::coloursMatch (EditorTest::pixelAt (slider, (int) thumb.getCentreX(), (int) thumb.getCentreY()),
                                           lookAndFeel.sliderThumbColour));

    // A move onto the thumb's centre sets thumbHovered and repaints the thumb in the over colour.
    // A move to (6, 2) near the top end clears it.
    slider.mouseMove (EditorTest::mouseEventAt (slider, thumb.getCentre(), {}));
    EXPECT_TRUE (slider.thumbHovered);
    EXPECT_TRUE (EditorTest::coloursMatch (EditorTest::pixelAt (slider, (int) thumb.getCentreX(), (int) thumb.getCentreY()),
                                           lookAndFeel.sliderThumbOverColour));

    slider.mouseMove (EditorTest::mouseEventAt (slider, { 6.0f, 2.0f }, {}));
    EXPECT_FALSE (slider.thumbHovered);
    slider.setLookAndFeel (nullptr);
}

// Backgrounds: the plain TextButton takes our background too; hover applies only while not toggled on,
// and the disabled colour wins over everything.
TEST (LookAndFeelButtons, BackgroundColourTable)
{
    LookAndFeel lookAndFeel;
    const juce::Colour base (0xff4a4a4a), on (0xff535353), over (0xff777777), disabled (0xff223344);

    // In each row, hover shows only while the button is not toggled, and disabled wins whatever
    // the other flags are. Each row uses a fresh button so no state carries over.
    const struct { bool toggled, hovered, enabled; juce::Colour expected; } cases[] = {
        { false, false, true, base },
        { false, true, true, over },
        { true, true, true, on },
        { false, true, false, disabled },
        { true, false, false, disabled },
    };

    for (const auto& c : cases)
    {
        juce::TextButton button;
        button.setLookAndFeel (&lookAndFeel);
        button.setSize (100, 24);
        button.setColour (juce::TextButton::buttonColourId, base);
        button.setColour (juce::TextButton::buttonOnColourId, on);
        button.setColour (LookAndFeel::buttonOverColourId, over);
        button.setColour (LookAndFeel::buttonDisabledColourId, disabled);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setEnabled (c.enabled);

        juce::Image image (juce::Image::ARGB, 100, 24, true);
        juce::Graphics g (image);
        // The colour passed is the one a TextButton would pass for its toggle state. The
        // look-and-feel must replace it with the over or disabled colour where those apply.
        lookAndFeel.drawButtonBackground (g, button, button.findColour (c.toggled ? juce::TextButton::buttonOnColourId
                                                                                   : juce::TextButton::buttonColourId),
                                          c.hovered, false);

        EXPECT_TRUE (EditorTest::coloursMatch (image.getPixelAt (50, 12), c.expected)) << c.toggled << c.hovered << c.enabled;
        // The pixel at (0, 0) is transparent in every row, because the corner is rounded.
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "rounded corner";
        button.setLookAndFeel (nullptr);
    }
}

TEST (LookAndFeelButtons, ConnectedButtonsKeepAGapAndSquareInnerCorners)
{
    LookAndFeel lookAndFeel;
    juce::TextButton button;
    button.setLookAndFeel (&lookAndFeel);
    button.setSize (100, 24);
    // Joining on the left affects only the left side: it leaves a transparent column there and
    // squares that side's corners, while the right corners stay rounded.
    button.setConnectedEdges (juce::Button::ConnectedOnLeft);

    const auto draw = [&] {
        juce::Image image (juce::Image::ARGB, 100, 24, true);
        juce::Graphics g (image);
        lookAndFeel.drawButtonBackground (g, button, juce::Colours::white, false, false);
        return image;
    };

    auto image = draw();
    EXPECT_EQ (image.getPixelAt (0, 12).getAlpha(), 0) << "1-px gap on the connected side";
    EXPECT_EQ (image.getPixelAt (1, 0).getAlpha(), 255) << "square inner corner";
    EXPECT_EQ (image.getPixelAt (99, 0).getAlpha(), 0) << "rounded outer corner";

    button.setToggleState (true, juce::dontSendNotification);
    image = draw();
    // Toggled on, the left column is painted, including its corner pixel (0, 0).
    EXPECT_EQ (image.getPixelAt (0, 12).getAlpha(), 255) << "the gap closes while toggled on";
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 255);
    button.setLookAndFeel (nullptr);
}

// Text colour: on-colour under the mouse or with useOnTextColour, whatever the toggle state; the disabled
// colour while disabled. The dots are white while enabled, grey while disabled; no icon box, no icon.
TEST (LookAndFeelButtons, TextButtonExTextAndIcon)
{
    LookAndFeel lookAndFeel;
    TextButtonEx button (TextButtonEx::itemStyle);
    button.setLookAndFeel (&lookAndFeel);
    button.setSize (168, 24);
    button.setButtonText ("WWWWWWWW");
    // A black background makes the coloured text pixels easy to tell apart from the button.
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::black);
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::red);
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::lime);

    // The lambda counts strongly red, green and blue pixels across the text area x 12 to 99 and
    // returns the colour with the most.
    const auto textColourSeen = [&] {
        const auto image = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
        int reds = 0, greens = 0, blues = 0;

        for (int y = 0; y < 24; ++y)
            for (int x = 12; x < 100; ++x)
            {
                const auto c = image.getPixelAt (x, y);
                reds += c.getRed() > 128 && c.getGreen() < 64 ? 1 : 0;
                greens += c.getGreen() > 128 && c.getRed() < 64 && c.getBlue() < 64 ? 1 : 0;
                blues += c.getBlue() > 128 && c.getRed() < 64 && c.getGreen() < 64 ? 1 : 0;
            }

        return reds > greens && reds > blues ? juce::Colours::red : greens > blues ? juce::Colours::lime : juce::Colours::blue;
    };

    EXPECT_EQ (textColourSeen(), juce::Colours::red);
    button.useOnTextColour = true;
    // Setting useOnTextColour switches the text to the on colour without any change to the toggle
    // state.
    EXPECT_EQ (textColourSeen(), juce::Colours::lime);
    button.useOnTextColour = false;
    button.setColour (LookAndFeel::textDisabledColourId, juce::Colours::blue);
    button.setEnabled (false);
    EXPECT_EQ (textColourSeen(), juce::Colours::blue);

    // The dots sit in the 40 × 32 box at the right end: brightest pixel there.
    const auto brightestInIconBox = [&] {
        const auto image = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
        float brightest = 0.0f;

        for (int y = 0; y < 24; ++y)
            for (int x = 128; x < 168; ++x)
                brightest = std::max (brightest, image.getPixelAt (x, y).getBrightness());

        return brightest;
    };

    // While disabled, even the brightest pixel in the icon box stays below 0.6 brightness.
    EXPECT_LT (brightestInIconBox(), 0.6f) << "grey dots while disabled";
    button.setEnabled (true);
    EXPECT_GT (brightestInIconBox(), 0.95f) << "white dots while enabled";

    // With no icon box, nothing in the rightmost 40 px is lighter than the black background
    // allows.
    button.iconWidth = 0;
    EXPECT_LT (brightestInIconBox(), 0.05f) << "no icon box, no icon";
    button.setLookAndFeel (nullptr);
}

TEST (LookAndFeelButtons, PopupMenuFontIsRegularAt12)
{
    LookAndFeel lookAndFeel;
    const auto font = lookAndFeel.getPopupMenuFont();
    EXPECT_EQ (font.getTypefaceName(), lookAndFeel.regularFont->getTypefaceName());
    // Re-setting the font at 12 points leaves its height unchanged, which shows it is already at
    // 12 points.
    EXPECT_FLOAT_EQ (font.withPointHeight (12.0f).getHeight(), font.getHeight());
}

} // namespace
} // namespace Tolvern::Korvane
