/*
 * Keeps thumbHovered in step with the pointer. Each move, press and release tests the position
 * against the thumb rectangle the look last drew, and leaving the slider clears the flag.
 */
#include "editor/SliderEx.h"

namespace Tolvern::Korvane
{

void SliderEx::mouseMove (const juce::MouseEvent& event)
{
    // The base handler runs first, so the slider's own behaviour is unchanged.
    juce::Slider::mouseMove (event);
    updateThumbHover (event.position);
}

void SliderEx::mouseExit (const juce::MouseEvent& event)
{
    juce::Slider::mouseExit (event);
    thumbHovered = false;
    repaint();
}

void SliderEx::mouseDown (const juce::MouseEvent& event)
{
    juce::Slider::mouseDown (event);
    updateThumbHover (event.position);
}

void SliderEx::mouseUp (const juce::MouseEvent& event)
{
    juce::Slider::mouseUp (event);
    updateThumbHover (event.position);
}

void SliderEx::updateThumbHover (juce::Point<float> position)
{
    thumbHovered = thumbArea.contains (position);
    repaint();
}

} // namespace Tolvern::Korvane
