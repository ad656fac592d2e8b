/*
 * Holds the editor's look and feel plus helpers for fonts and icons. The helpers load the embedded
 * Inter faces, falling back to the default font when the data is not a complete font. They also
 * build normal and highlighted copies of each menu icon. The constructor sets the framework colour
 * IDs, then loads the fonts and icons that the drawing overrides later read. Those overrides draw
 * TextButtonEx and SliderEx in their own style and pass any other button text or slider to the
 * framework's stock drawing.
 */
#include "editor/LookAndFeel.h"

#include "editor/SliderEx.h"
#include "editor/TextButtonEx.h"

#include <BinaryData.h>

namespace Tolvern::Korvane
{

namespace
{

juce::uint32 readBigEndian32 (const juce::uint8* bytes)
{
    // Font tables store their integers big-endian, so byte 0 is the most significant.
    return (juce::uint32) bytes[0] << 24 | (juce::uint32) bytes[1] << 16 | (juce::uint32) bytes[2] << 8 | bytes[3];
}

bool isHorizontalStyle (juce::Slider::SliderStyle style)
{
    // These styles lay out along x, so the thumb radius is inset at the left and right rather than
    // the top and bottom.
    return style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar
        || style == juce::Slider::TwoValueHorizontal || style == juce::Slider::ThreeValueHorizontal;
}

} // namespace

void createMenuDrawables (IconPair& icons, const void* svgData, size_t svgSize,
                          const juce::Colour& normal, const juce::Colour& highlight)
{
    // The framework returns null when the data is not a parsable image.
    icons[0] = juce::Drawable::createFromImageData (svgData, svgSize);

    if (icons[0] == nullptr)
        icons[0] = std::make_unique<juce::DrawableComposite>();

    // The copy is taken before any recolouring, so both variants still start with white shapes.
    icons[1] = icons[0]->createCopy();
    icons[0]->replaceColour (juce::Colours::white, normal);
    icons[1]->replaceColour (juce::Colours::white, highlight);
}

bool isUsableFontData (const void* data, size_t size)
{
    // The 12-byte header holds the version tag and, in bytes 4–5, the table count. One 16-byte
    // directory record per table follows it.
    constexpr size_t headerSize = 12, tableRecordSize = 16;

    if (data == nullptr || size < headerSize)
        return false;

    const auto* bytes = static_cast<const juce::uint8*> (data);
    const auto version = readBigEndian32 (bytes);

    if (version != 0x00010000 && version != 0x4f54544f /* OTTO */ && version != 0x74727565 /* true */)
        return false;

    const size_t numTables = (size_t) bytes[4] << 8 | bytes[5];

    // A font with no tables, or data too short to hold every directory record, is rejected before
    // any record is read.
    if (numTables == 0 || size < headerSize + numTables * tableRecordSize)
        return false;

    for (size_t i = 0; i < numTables; ++i)
    {
        const auto* record = bytes + headerSize + i * tableRecordSize;
        // Within each record, bytes 8–11 hold the table's offset and bytes 12–15 its length.
        const auto offset = (size_t) readBigEndian32 (record + 8);
        const auto length = (size_t) readBigEndian32 (record + 12);

        // This is written as length > size − offset to avoid adding two possibly huge numbers. For
        // example, with size 1000, offset 900 and length 200, 200 > 100 rejects the table.
        if (offset > size || length > size - offset)
            return false;
    }

    return true;
}

std::shared_ptr<juce::Font> createFontFromData (const void* data, size_t size, float height)
{
    // The data check runs first, so the typeface reader only ever sees a complete table directory.
    // A null typeface still falls back to the default font.
    if (isUsableFontData (data, size))
        if (auto typeface = juce::Typeface::createSystemTypefaceFor (data, size))
        {
            auto font = std::make_shared<juce::Font> (typeface);
            font->setHeight (height);
            return font;
        }

    return std::make_shared<juce::Font> (height);
}

LookAndFeel::LookAndFeel()
{
    setColour (juce::Slider::backgroundColourId, sliderTrackColour);
    setColour (juce::Slider::trackColourId, sliderFillColour);
    setColour (juce::Slider::thumbColourId, sliderThumbOverColour);
    setColour (juce::PopupMenu::backgroundColourId, popupBackgroundColour);
    setColour (juce::PopupMenu::textColourId, menuTextColour);
    setColour (juce::PopupMenu::highlightedTextColourId, menuHighlightedTextColour);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, buttonOverColour);
    setColour (juce::CaretComponent::caretColourId, juce::Colour (0xff0080ff));

    // These heights are only defaults; drawing code takes copies through withPointHeight.
    regularFont = createFontFromData (BinaryData::InterRegular_ttf, BinaryData::InterRegular_ttfSize, 10.0f);
    semiBoldFont = createFontFromData (BinaryData::InterSemiBold_ttf, BinaryData::InterSemiBold_ttfSize, 10.0f);
    boldFont = createFontFromData (BinaryData::InterBold_ttf, BinaryData::InterBold_ttfSize, 10.0f);
    thinFont = createFontFromData (BinaryData::InterThin_ttf, BinaryData::InterThin_ttfSize, 32.0f);

    // The colour members are initialised before the constructor body runs, so they can be used
    // here.
    createMenuDrawables (dropdownIcons, BinaryData::preset_dropdown_svg, BinaryData::preset_dropdown_svgSize,
                         foregroundColour, foregroundHighlightColour);
    createMenuDrawables (dotsIcons, BinaryData::menu_dots_svg, BinaryData::menu_dots_svgSize,
                         juce::Colour (0xff929292), foregroundHighlightColour);
}

LookAndFeel::~LookAndFeel() = default;

void LookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                 bool isVertical, int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown)
{
    // The thumb brightens while the mouse is over it or pressed on it.
    g.setColour (isMouseOver || isMouseDown ? scrollbarActiveColour : scrollbarColour);

    // The thumb is a 4-pixel bar centred across the scroll bar, and the 2-pixel radius makes its
    // ends fully round.
    const auto thumb = isVertical ? juce::Rectangle<int> (x + (width - 4) / 2, thumbStart, 4, thumbSize)
                                  : juce::Rectangle<int> (thumbStart, y + (height - 4) / 2, thumbSize, 4);
    g.fillRoundedRectangle (thumb.toFloat(), 2.0f);
}

void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                                        bool highlighted, bool)
{
    auto bounds = button.getLocalBounds().toFloat();
    const auto toggledOn = button.getToggleState();

    // Edges joined to a neighbouring button lose 1 pixel, leaving a gap between buttons in a
    // group. The clamp keeps a button of zero width from inverting. A button that is toggled on
    // keeps its full width.
    if (! toggledOn)
    {
        if (button.isConnectedOnLeft())
            bounds.setLeft (juce::jmin (bounds.getX() + 1.0f, bounds.getRight()));

        if (button.isConnectedOnRight())
            bounds.setRight (juce::jmax (bounds.getRight() - 1.0f, bounds.getX()));
    }

    auto colour = background;

    // The hover colour applies only when the button sets it and is not toggled on; otherwise the
    // background passed in stays.
    if (! toggledOn && highlighted && button.isColourSpecified (buttonOverColourId))
        colour = button.findColour (buttonOverColourId);

    // The disabled colour is checked last, so it wins over hover.
    if (! button.isEnabled() && button.isColourSpecified (buttonDisabledColourId))
        colour = button.findColour (buttonDisabledColourId);

    g.setColour (colour);

    if (button.isConnectedOnLeft() || button.isConnectedOnRight())
    {
        juce::Path path;
        // Only the outer, unjoined side gets rounded corners, so a row of joined buttons reads as
        // one rounded bar.
        const auto roundLeft = ! button.isConnectedOnLeft(), roundRight = ! button.isConnectedOnRight();
        path.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), 4.0f, 4.0f,
                                  roundLeft, roundRight, roundLeft, roundRight);
        g.fillPath (path);
    }
    else
    {
        g.fillRoundedRectangle (bounds, 4.0f);
    }
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& textButton, bool highlighted, bool down)
{
    // Only TextButtonEx carries the font height, padding and icon settings used below.
    auto* button = dynamic_cast<TextButtonEx*> (&textButton);

    if (button == nullptr)
    {
        juce::LookAndFeel_V2::drawButtonText (g, textButton, highlighted, down);
        return;
    }

    g.setFont (regularFont->withPointHeight (button->fontHeight));

    const auto state = button->getState();
    // Hover, press or useOnTextColour selects the "on" text colour.
    int colourId = button->useOnTextColour || state == juce::Button::buttonOver || state == juce::Button::buttonDown
                        ? juce::TextButton::textColourOnId
                        : juce::TextButton::textColourOffId;

    if (! button->isEnabled() && button->isColourSpecified (textDisabledColourId))
        colourId = textDisabledColourId;

    g.setColour (button->findColour (colourId));

    const auto& padding = button->textPadding;
    g.drawText (button->getButtonText(),
                padding.getLeft(), padding.getTop(),
                button->getWidth() - padding.getLeftAndRight(), button->getHeight() - padding.getTopAndBottom(),
                button->textJustification, false);

    // A zero icon width or height means the button has no icon.
    if (button->iconWidth * button->iconHeight < 1)
        return;

    // The icon box sits iconRightMargin from the right edge. Its width is rounded down to even, so
    // width 120, margin 10 and iconWidth 9 give boxX 102.
    const auto boxX = button->getWidth() - button->iconRightMargin - 2 * (button->iconWidth / 2);
    const auto boxY = button->getHeight() / 2 - button->iconHeight / 2;
    // The dots use their highlighted variant while enabled and their normal one while disabled;
    // the dropdown arrow always uses its normal variant.
    const auto& icon = button->useDotsIcon ? dotsIcons[button->isEnabled() ? 1 : 0] : dropdownIcons[0];
    const auto iconBounds = icon->getDrawableBounds();

    // The drawable is centred inside the icon box, whatever the drawable's own size.
    icon->drawAt (g,
                  (float) boxX + (float) button->iconWidth * 0.5f - iconBounds.getWidth() * 0.5f,
                  (float) boxY + (float) button->iconHeight * 0.5f - iconBounds.getHeight() * 0.5f,
                  1.0f);
}

// Left empty, text editors draw no background, and the one below draws no outline.
void LookAndFeel::fillTextEditorBackground (juce::Graphics&, int, int, juce::TextEditor&)
{
}

void LookAndFeel::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&)
{
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    return regularFont->withPointHeight (12.0f);
}

juce::Font LookAndFeel::getLabelFont (juce::Label& label)
{
    // Labels keep the font set on them, and the empty border below lets their text use the full
    // bounds.
    return label.getFont();
}

juce::BorderSize<int> LookAndFeel::getLabelBorderSize (juce::Label&)
{
    return {};
}

juce::Slider::SliderLayout LookAndFeel::getSliderLayout (juce::Slider& slider)
{
    // Sliders that are not SliderEx keep the framework layout.
    if (dynamic_cast<SliderEx*> (&slider) == nullptr)
        return juce::LookAndFeel_V2::getSliderLayout (slider);

    juce::Slider::SliderLayout layout;
    const auto bounds = slider.getLocalBounds();
    const auto radius = getSliderThumbRadius (slider);
    const auto style = slider.getSliderStyle();

    // The track is inset by the thumb radius at both ends so the thumb never overhangs the
    // component. The jmax keeps a component narrower than two radii from getting a negative size.
    if (isHorizontalStyle (style))
        layout.sliderBounds = { bounds.getX() + radius, bounds.getY(), juce::jmax (0, bounds.getWidth() - 2 * radius), bounds.getHeight() };
    else if (slider.isVertical())
        layout.sliderBounds = { bounds.getX(), bounds.getY() + radius, bounds.getWidth(), juce::jmax (0, bounds.getHeight() - 2 * radius) };
    else
        layout.sliderBounds = bounds;

    return layout;
}

void LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                    juce::Slider& slider)
{
    auto* sliderEx = dynamic_cast<SliderEx*> (&slider);

    if (sliderEx == nullptr)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;
    juce::Rectangle<float> track, fill, thumb;

    if (style == juce::Slider::LinearHorizontal)
    {
        // p is the thumb's fraction along the track. For example, width 100 with sliderPos 50 past
        // x gives p 0.5, a 103-wide track and a 51.5-wide fill.
        const auto p = (sliderPos - fx) / fw;
        const auto trackY = (float) (y + (height - 2) / 2);
        track = { fx - 1.0f, trackY, fw + 3.0f, 2.0f };
        fill = { fx - 1.0f, trackY, juce::jmax (0.0f, (fw + 3.0f) * p), 2.0f };
        thumb = { fw * p + 4.0f, (float) (y + height / 2 - 4), 8.0f, 8.0f };
    }
    else
    {
        const auto p = (sliderPos - fy) / fh;
        const auto trackX = (float) (x + (width - 2) / 2);
        // The vertical fill runs from the thumb's position down to the bottom of the track, not
        // from the top.
        const auto top = (fy - 1.0f) + p * (fh + 3.0f);
        track = { trackX, fy - 1.0f, 2.0f, fh + 3.0f };
        fill = { trackX, top, 2.0f, juce::jmax (0.0f, (fy - 1.0f + fh + 3.0f) - top) };
        thumb = { (float) (x + width / 2 - 4), fh * p + 3.0f, 8.0f, 8.0f };
    }

    g.setColour (sliderTrackColour);
    g.fillRoundedRectangle (track, 2.0f);
    g.setColour (sliderFillColour);
    g.fillRoundedRectangle (fill, 2.0f);

    // The thumb rectangle is stored on the slider so it can tell where its thumb was last drawn.
    sliderEx->thumbArea = thumb;

    const auto centre = thumb.getCentre();
    const auto shadowCentre = sliderThumbShadowColour.withMultipliedAlpha (0.55f);
    // The shadow is a radial gradient fading to clear 8 pixels from the thumb's centre, filled
    // over the thumb grown by 8 on each side.
    g.setGradientFill (juce::ColourGradient (shadowCentre, centre, sliderThumbShadowColour.withAlpha (0.0f),
                                             centre.translated (8.0f, 0.0f), true));
    g.fillEllipse (thumb.expanded (8.0f));

    g.setColour (sliderEx->thumbHovered ? sliderThumbOverColour : sliderThumbColour);
    g.fillEllipse (thumb);
}

} // namespace Tolvern::Korvane
