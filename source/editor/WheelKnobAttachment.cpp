/*
 * Links a WheelKnob with a parameter in both directions. Parameter changes are written into the
 * knob's Value while ignoreCallbacks is set. Knob drags become begin, set-within-gesture and end
 * calls on the parameter. gestureOpen records a gesture that has not ended yet.
 */
#include "editor/WheelKnobAttachment.h"

namespace Tolvern::Korvane
{

WheelKnobAttachment::WheelKnobAttachment (WheelKnob* knobToUse, juce::RangedAudioParameter& parameter)
    : knob (knobToUse),
      attachment (parameter, [this] (float newValue) {
          // The old flag is saved and put back, so a nested update does not clear it too early.
          const auto wasIgnoring = ignoreCallbacks;
          ignoreCallbacks = true;
          knob->value = (double) newValue;
          ignoreCallbacks = wasIgnoring;
      })
{
    // Sends the parameter's current value before the knob is listened to, so the knob starts at
    // that value and no step goes back to the parameter.
    attachment.sendInitialUpdate();
    knob->addListener (this);
}

WheelKnobAttachment::~WheelKnobAttachment()
{
    knob->removeListener (this);

    // Ends a gesture whose drag never finished, so the host is not left with a change still open.
    if (gestureOpen)
        attachment.endGesture();
}

void WheelKnobAttachment::wheelKnobDragStarted()
{
    gestureOpen = true;
    attachment.beginGesture();
}

void WheelKnobAttachment::wheelKnobDragEnded()
{
    gestureOpen = false;
    attachment.endGesture();
}

void WheelKnobAttachment::wheelKnobValueChanged (float newValue)
{
    if (! ignoreCallbacks)
        attachment.setValueAsPartOfGesture (newValue);
}

} // namespace Tolvern::Korvane
