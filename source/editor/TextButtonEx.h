#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tolvern::Korvane
{

/** A text button that carries its own text layout and an optional icon at its right end; the plug-in's
    LookAndFeel draws both. Message thread only. */
class TextButtonEx : public juce::TextButton
{
public:
    /** Where the text sits and which icon is drawn. */
    struct Style
    {
        juce::Justification textJustification;
        juce::BorderSize<int> textPadding;  // top, left, bottom, right
        int iconRightMargin;
        int iconWidth;
        int iconHeight;                     // no icon when iconWidth × iconHeight < 1
        bool useDotsIcon;                   // the dots instead of the dropdown arrow
        float fontHeight;
    };

    /** The single button of a message dialog and the two of the two-button dialogs. */
    static inline const Style dialogStyle { juce::Justification::horizontallyCentred, { 11, 12, 11, 14 }, 0, 0, 0, false, 14.0f };

    /** The about box's "Close". */
    static inline const Style aboutStyle { juce::Justification::horizontallyCentred, { 11, 12, 11, 12 }, 0, 0, 0, false, 14.0f };

    /** The editor's "Presets", with the dropdown arrow. */
    static inline const Style presetsStyle { juce::Justification::centredLeft, { 11, 12, 11, 40 }, 0, 40, 32, false, 12.0f };

    /** The editor's "Speaker" and "Space", with the dots. */
    static inline const Style itemStyle { juce::Justification::centredLeft, { 11, 12, 11, 30 }, 0, 40, 32, true, 12.0f };

    explicit TextButtonEx (const Style& style)
        : textJustification (style.textJustification),
          textPadding (style.textPadding),
          iconRightMargin (style.iconRightMargin),
          iconWidth (style.iconWidth),
          iconHeight (style.iconHeight),
          useDotsIcon (style.useDotsIcon),
          fontHeight (style.fontHeight)
    {
    }

    ~TextButtonEx() override = default;

    juce::Justification textJustification;
    juce::BorderSize<int> textPadding;
    int iconRightMargin;
    int iconWidth;
    int iconHeight;

    /** Draw the text in the on-state text colour even while the button is not toggled on. */
    bool useOnTextColour = false;
    bool useDotsIcon;
    float fontHeight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextButtonEx)
};

} // namespace Tolvern::Korvane
