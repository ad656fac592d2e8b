#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstddef>
#include <memory>

namespace Tolvern::Korvane
{

/** A normal and a highlighted variant of one icon. */
using IconPair = std::array<std::unique_ptr<juce::Drawable>, 2>;

/** Fills the pair from an SVG whose shapes are white: the first variant turns white into normal, the second
    into highlight. An SVG that does not parse gives two empty drawables, so drawing code never meets null. */
void createMenuDrawables (IconPair& icons, const void* svgData, size_t svgSize,
                          const juce::Colour& normal, const juce::Colour& highlight);

/** True for data that holds a whole sfnt font (TrueType or OpenType) table directory; the framework's
    typeface reader crashes on anything less. */
bool isUsableFontData (const void* data, size_t size);

/** A font made from embedded font data at the given height, or the framework's default font at that
    height when the data is not a usable font. */
std::shared_ptr<juce::Font> createFontFromData (const void* data, size_t size, float height);

/** The editor's one visual style: the named colours, the four Inter faces, the recoloured icons, and the
    drawing of text buttons, linear sliders, scroll bars, labels and text editors.

    The editor owns one, installs it on itself so every child inherits it, and hands it to the widgets
    that read colours, fonts or icons directly. Message thread only.
*/
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Colour IDs of our text buttons; each applies only when set on the button. */
    enum ColourIds
    {
        buttonOverColourId = 0x1000110,      // background under the mouse while not toggled on
        buttonDisabledColourId = 0x1000111,  // background while disabled
        textDisabledColourId = 0x1000112     // text of a TextButtonEx while disabled
    };

    LookAndFeel();
    ~LookAndFeel() override;

    const juce::Colour backgroundColour { 0xff101010 };
    const juce::Colour overlayColour { 0xcc101010 };
    const juce::Colour panelColour { 0xff282828 };
    const juce::Colour dividerColour { 0xff191919 };
    const juce::Colour accentColour { 0xff0880ff };
    const juce::Colour buttonColour { 0xff4a4a4a };
    const juce::Colour buttonOverColour { 0xff535353 };
    const juce::Colour popupBackgroundColour { 0xff282828 };
    const juce::Colour menuRowHighlightColour { 0x0fffffff };
    const juce::Colour menuSeparatorColour { 0xff313131 };
    const juce::Colour menuTextColour { 0xffb2b2b2 };
    const juce::Colour menuHighlightedTextColour { 0xfffcfcfc };
    const juce::Colour buttonTextColour { 0xffaeaeae };
    const juce::Colour popupOutlineColour { 0x0affffff };
    const juce::Colour popupEdgeColour { 0x14000000 };
    const juce::Colour popupShadowColour { 0x3d000000 };
    const juce::Colour titleColour { 0xffd5d5d5 };
    const juce::Colour sliderTrackColour { 0xff4c4c4c };
    const juce::Colour sliderFillColour { 0xff0880ff };
    const juce::Colour sliderThumbColour { 0xffd0d0d0 };
    const juce::Colour sliderThumbOverColour { 0xffffffff };
    const juce::Colour sliderThumbShadowColour { 0x41000000 };
    const juce::Colour secondaryButtonColour { 0xff3b3b3b };
    const juce::Colour secondaryButtonOverColour { 0xff434343 };
    const juce::Colour foregroundColour { 0xffd8d8d8 };
    const juce::Colour foregroundHighlightColour { 0xffffffff };
    const juce::Colour logoColour { 0xffcfcfcf };
    const juce::Colour logoOverColour { 0xffffffff };
    const juce::Colour secondaryTextColour { 0xffa6a6a6 };
    const juce::Colour valueTextColour { 0xffffffff };
    const juce::Colour hintTextColour { 0x99000000 };
    const juce::Colour scrollbarColour { 0x33ffffff };
    const juce::Colour scrollbarActiveColour { 0x66ffffff };

    /** Shared, never changed: readers draw with a copy from withPointHeight. */
    std::shared_ptr<juce::Font> regularFont, semiBoldFont, boldFont, thinFont;

    /** The dropdown arrow of the Presets button and the dots of the Speaker and Space buttons. */
    IconPair dropdownIcons, dotsIcons;

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isVertical,
                        int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getLabelFont (juce::Label&) override;
    juce::BorderSize<int> getLabelBorderSize (juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};

} // namespace Tolvern::Korvane
