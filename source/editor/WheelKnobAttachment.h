#pragma once

#include "editor/WheelKnob.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace Tolvern::Korvane
{

/** Binds a WheelKnob to a float parameter: a drag is one change gesture, and the parameter's changes move the
    knob. A gesture still open when the attachment dies (the knob destroyed mid-drag) is ended here.
    Message thread only; create it after its knob and destroy it before. */
class WheelKnobAttachment : private WheelKnob::Listener
{
public:
    WheelKnobAttachment (WheelKnob* knob, juce::RangedAudioParameter& parameter);
    ~WheelKnobAttachment() override;

private:
    void wheelKnobDragStarted() override;
    void wheelKnobDragEnded() override;
    void wheelKnobValueChanged (float newValue) override;

    WheelKnob* knob;
    juce::ParameterAttachment attachment;
    bool ignoreCallbacks = false;
    bool gestureOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WheelKnobAttachment)
};

} // namespace Tolvern::Korvane
