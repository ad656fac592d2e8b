/*
 * Draws the amount knob from its Value and runs a small state machine (idle, hovered, dragging)
 * driven by the mouse. Hover is tested against hitPath, which each paint rebuilds. A press starts
 * a drag only from hovered. The drag turns vertical pixels into value steps, writes them to the
 * Value, and tells listeners the start, each step and the end. Disabling the knob ends a running
 * drag. Any change of the Value only triggers a repaint.
 */
#include "editor/WheelKnob.h"

#include <cmath>

namespace Tolvern::Korvane
{

namespace
{

const juce::Colour disabledGrey { 0xff666666 };
const juce::Colour ringGrey { 0xff424242 };
const juce::Colour edgeColour { 0xff282828 };
const juce::Colour dimmedIconColour { 0xffa3a3a3 };

void outline (juce::Graphics& g, juce::Rectangle<float> ellipse)
{
    g.setColour (edgeColour);
    g.drawEllipse (ellipse, 2.0f);
}

} // namespace

WheelKnob::WheelKnob (LookAndFeel& lf, const juce::Image& image)
    : lookAndFeel (lf),
      backgroundImage (image)
{
    // Any write to value, from a drag or from outside, reaches valueChanged and repaints the knob.
    value.addListener (this);
}

WheelKnob::~WheelKnob()
{
    value.removeListener (this);
}

void WheelKnob::setIcon (juce::Drawable* newIcon)
{
    // Setting the same icon again costs no repaint.
    if (newIcon == icon)
        return;

    icon = newIcon;
    repaint();
}

void WheelKnob::addListener (Listener* listener)
{
    listeners.add (listener);
}

void WheelKnob::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

template <typename Callback>
void WheelKnob::notifyListeners (Callback&& callback)
{
    // A listener may destroy the knob: the rest are then not called.
    const juce::Component::BailOutChecker checker (this);
    listeners.callChecked (checker, callback);
}

void WheelKnob::setState (State newState)
{
    state = newState;
    repaint();
}

void WheelKnob::mouseMove (const juce::MouseEvent& event)
{
    if (! isEnabled())
        return;

    // hitPath is empty until the first paint, so no hover can start before the knob has been
    // drawn.
    const auto inside = hitPath.contains (event.position);

    if (state == idle && inside)
        setState (hovered);
    else if (state == hovered && ! inside)
        setState (idle);
}

void WheelKnob::mouseExit (const juce::MouseEvent&)
{
    if (isEnabled() && state == hovered)
        setState (idle);
}

void WheelKnob::mouseDown (const juce::MouseEvent& event)
{
    // Starts a drag only when the last move left the knob hovered, which means the pointer was
    // inside the hit disc.
    if (! isEnabled() || state != hovered)
        return;

    state = dragging;
    // The drag starts from the Value's current number, so an outside change made before the press
    // is taken into account.
    lastDragValue = (float) (double) value.getValue();
    lastDragY = event.position.y;
    repaint();
    notifyListeners ([] (Listener& l) { l.wheelKnobDragStarted(); });
}

void WheelKnob::mouseDrag (const juce::MouseEvent& event)
{
    if (! isEnabled() || state != dragging)
        return;

    // Upward movement gives a positive step. For example, 25 pixels up gives 25 / 250 = 0.1, and
    // with Shift 0.01.
    auto step = (lastDragY - event.position.y) / pixelsPerRange;

    if (event.mods.isShiftDown())
        step *= fineFactor;

    // The clamped value is kept as the base for the next step. Pushing further up at 1.0 therefore
    // keeps 1.0, and the first move back down lowers the value at once.
    const auto newValue = juce::jlimit (0.0f, 1.0f, lastDragValue + step);
    lastDragY = event.position.y;
    lastDragValue = newValue;
    value = (double) newValue;

    // Listeners get the number read back from the Value, not the local float.
    const auto reported = (float) (double) value.getValue();
    notifyListeners ([reported] (Listener& l) { l.wheelKnobValueChanged (reported); });
}

void WheelKnob::mouseUp (const juce::MouseEvent&)
{
    if (! isEnabled() || state != dragging)
        return;

    // Returns to hovered, not idle; the next move decides whether the pointer is still over the
    // disc.
    setState (hovered);
    notifyListeners ([] (Listener& l) { l.wheelKnobDragEnded(); });
}

void WheelKnob::enablementChanged()
{
    // Automation may switch the section off mid-drag: the gesture still ends, or the host stays in touch mode.
    const auto wasDragging = state == dragging;
    // Any change of enablement, on or off, resets the knob to idle.
    setState (idle);

    if (wasDragging)
        notifyListeners ([] (Listener& l) { l.wheelKnobDragEnded(); });
}

void WheelKnob::valueChanged (juce::Value&)
{
    repaint();
}

void WheelKnob::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const juce::Point<float> centre (w / 2.0f, h / 2.0f);
    const auto v = (float) (double) value.getValue();
    // Maps 0..1 onto the angle: 0 gives -2.61, 0.5 gives 0 (straight up) and 1 gives 2.61.
    const auto angle = v * angleRange + startAngle;
    const auto enabled = isEnabled();
    // The ring sits 8 pixels inside the edge on every side and never gets a negative size on a
    // tiny knob.
    const juce::Rectangle<float> ringBounds (8.0f, 8.0f, juce::jmax (0.0f, w - 16.0f), juce::jmax (0.0f, h - 16.0f));

    g.setColour (juce::Colours::black);
    g.fillEllipse (0.0f, 0.0f, w, h);

    juce::Path arc;
    arc.addArc (ringBounds.getX(), ringBounds.getY(), ringBounds.getWidth(), ringBounds.getHeight(), startAngle, angle, true);
    g.setColour (enabled ? lookAndFeel.accentColour : disabledGrey);
    // The 8-pixel stroke lies centred on the ring's outline, reaching 4 pixels past it on each
    // side. The ring filled next covers the inner half, so the visible arc is the band 4 to 8
    // pixels from the knob's edge.
    g.strokePath (arc, juce::PathStrokeType (8.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setColour (ringGrey);
    g.fillEllipse (ringBounds);

    hitPath.clear();
    // Rebuilt on every paint, so the hit area follows the knob's current size.
    hitPath.addEllipse (ringBounds);

    // The dot sits 66 pixels from the centre. Sine gives x and minus cosine gives y, so angle 0
    // points up and the angle grows clockwise. The offset of 3 centres the 6-pixel dot.
    const juce::Rectangle<float> dot (centre.x + 66.0f * std::sin (angle) - 3.0f, centre.y - 66.0f * std::cos (angle) - 3.0f, 6.0f, 6.0f);
    g.setColour (! enabled ? disabledGrey : state == idle ? juce::Colour (0xffd0d0d0) : juce::Colours::white);
    g.fillEllipse (dot);
    outline (g, dot);

    const juce::Rectangle<float> picture ((w - 127.0f) / 2.0f, (h - 127.0f) / 2.0f, 127.0f, 127.0f);
    {
        // The saved state undoes the round clip once this block ends, so the outlines that follow
        // are drawn unclipped.
        const juce::Graphics::ScopedSaveState saved (g);
        juce::Path clip;
        clip.addEllipse (picture);
        g.reduceClipRegion (clip);
        // The image is stretched over a 127-pixel square centred in the knob and clipped to the
        // circle inside it.
        g.drawImage (backgroundImage, picture, juce::RectanglePlacement::stretchToFit, false);
    }
    outline (g, picture);

    const juce::Rectangle<float> centreBox ((w - 71.0f) / 2.0f, (h - 71.0f) / 2.0f, 71.0f, 71.0f);
    g.setColour (disabledGrey);
    g.fillEllipse (centreBox);
    outline (g, centreBox);

    paintCentre (g, centreBox, v);
}

void WheelKnob::paintCentre (juce::Graphics& g, juce::Rectangle<float> centreBox, float currentValue)
{
    const auto enabled = isEnabled();

    if (enabled && state == dragging)
    {
        g.setColour (juce::Colours::white);
        g.setFont (lookAndFeel.thinFont->withPointHeight (32.0f));
        // The percentage is cut off, not rounded: 0.456 is shown as 45.
        g.drawText (juce::String ((int) (currentValue * 100.0f)), centreBox.withHeight (64.0f), juce::Justification::centred, false);

        g.setColour (dimmedIconColour);
        g.setFont (lookAndFeel.thinFont->withPointHeight (13.0f));
        // The box is one pixel taller than the number's, so the small "%" sits just beneath it.
        g.drawText ("%", centreBox.withHeight (65.0f), juce::Justification::centredBottom, false);
        return;
    }

    if (icon == nullptr)
        return;

    const auto placement = juce::RectanglePlacement::centred | juce::RectanglePlacement::doNotResize;

    if (enabled)
    {
        icon->drawWithin (g, centreBox, placement, 1.0f);
        return;
    }

    // The icon belongs to the catalogue and is shared: dim it for this drawing only.
    icon->replaceColour (juce::Colours::white, dimmedIconColour);
    icon->drawWithin (g, centreBox, placement, 1.0f);
    // Swapping the colour back restores the shared drawable for every other user.
    icon->replaceColour (dimmedIconColour, juce::Colours::white);
}

} // namespace Tolvern::Korvane
