/*
 * Draws a round power switch and tracks four visual states: on or off, each idle or hovered. Mouse
 * moves choose hover or idle by testing the disc path that paint stores. A press and a release
 * both inside the disc flip the state and write value. A change to value from outside, e.g. from a
 * parameter attachment, swaps the state to its on or off twin and keeps the hover.
 */
#include "editor/OnOffToggleButton.h"

namespace Tolvern::Korvane
{

OnOffToggleButton::OnOffToggleButton (LookAndFeel& lf)
    : lookAndFeel (lf)
{
    value.addListener (this);
}

OnOffToggleButton::~OnOffToggleButton()
{
    value.removeListener (this);
}

bool OnOffToggleButton::isInside (const juce::MouseEvent& event) const
{
    // hitPath is empty before the first paint, so no point counts as inside and clicks do nothing.
    return hitPath.contains (event.position);
}

void OnOffToggleButton::setState (State newState)
{
    // Skips the repaint when nothing changed, since mouseMove calls this on every move.
    if (newState == state)
        return;

    state = newState;
    repaint();
}

void OnOffToggleButton::mouseMove (const juce::MouseEvent& event)
{
    const auto inside = isInside (event);
    setState (isOn() ? (inside ? onHovered : onIdle) : (inside ? offHovered : offIdle));
}

void OnOffToggleButton::mouseExit (const juce::MouseEvent&)
{
    setState (isOn() ? onIdle : offIdle);
}

void OnOffToggleButton::mouseDown (const juce::MouseEvent& event)
{
    if (isInside (event))
        pressedInside = true;
}

void OnOffToggleButton::mouseUp (const juce::MouseEvent& event)
{
    // The press and the release must both fall in the disc; a press outside that is dragged in
    // does not flip the switch.
    if (isInside (event) && pressedInside)
    {
        const auto turnOn = ! isOn();
        // The state is set before value, so whenever valueChanged runs it finds the state already
        // matching and leaves it.
        state = turnOn ? onHovered : offHovered;
        repaint();
        value = turnOn;
    }

    // Cleared on every release so the next press starts fresh.
    pressedInside = false;
}

void OnOffToggleButton::valueChanged (juce::Value&)
{
    // Any non-zero value counts as on, e.g. 1.0 or 0.5.
    const auto on = (bool) value.getValue();

    // Each branch swaps on and off and keeps the hover; a state that already matches the value is
    // left as it is.
    if (on && state == offIdle)
        state = onIdle;
    else if (on && state == offHovered)
        state = onHovered;
    else if (! on && state == onIdle)
        state = offIdle;
    else if (! on && state == onHovered)
        state = offHovered;

    repaint();
}

void OnOffToggleButton::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const juce::Point<float> centre (w / 2.0f, h / 2.0f);
    // Inset 4 pixels on each side, clamped so a component smaller than 8 pixels gives an empty
    // disc rather than a negative size.
    const juce::Rectangle<float> disc (4.0f, 4.0f, juce::jmax (0.0f, w - 8.0f), juce::jmax (0.0f, h - 8.0f));

    g.setColour (juce::Colours::black);
    g.fillEllipse (0.0f, 0.0f, w, h);

    const juce::Colour stateColours[] = { lookAndFeel.accentColour,
                                          lookAndFeel.accentColour.withMultipliedLightness (1.05f),
                                          juce::Colour (0xff4a4a4a),
                                          juce::Colour (0xff535353) };
    // The enum order onIdle, onHovered, offIdle, offHovered indexes this array.
    g.setColour (stateColours[state]);
    g.fillEllipse (disc);

    // Rebuilt on each paint so hit-testing follows the current size.
    hitPath.clear();
    hitPath.addEllipse (disc);

    g.setColour (isOn() ? juce::Colours::white : juce::Colour (0xffcccccc));

    const juce::PathStrokeType ringStroke (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    juce::Path ring;
    // The arc runs from 0.62 to 5.65 radians clockwise from the top, which leaves the gap at the
    // top where the bar goes.
    ring.addCentredArc (centre.x, centre.y, 7.5f, 7.5f, 0.0f, 0.62f, 5.65f, true);
    g.strokePath (ring, ringStroke);

    juce::Path bar;
    bar.addLineSegment ({ centre.x, 8.0f, centre.x, centre.y }, 1.0f);
    g.strokePath (bar, juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

} // namespace Tolvern::Korvane
