#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tolvern::Korvane
{

/** A linear slider that knows whether the pointer is over its thumb, so the look and feel can draw the
    thumb lighter there. The look and feel writes thumbArea each time it draws the slider. Message thread only. */
class SliderEx : public juce::Slider
{
public:
    using juce::Slider::Slider;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** Kept through a drag: only a move, press or release recomputes it. */
    bool thumbHovered = false;

    /** The thumb as last drawn, in the slider's coordinates. */
    juce::Rectangle<float> thumbArea;

private:
    void updateThumbHover (juce::Point<float> position);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderEx)
};

} // namespace Tolvern::Korvane
