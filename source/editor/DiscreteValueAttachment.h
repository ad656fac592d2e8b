#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace Tolvern::Korvane
{

/** Binds a widget's juce::Value member `value` to a bool or choice parameter: each change the user makes is
    one complete gesture on the parameter, and the parameter's changes move the widget.

    Message thread only; the widget must outlive its attachment.
*/
template <typename T>
class DiscreteValueAttachment : private juce::Value::Listener
{
public:
    DiscreteValueAttachment (juce::RangedAudioParameter& parameter, T* widget, juce::UndoManager* undoManager)
        : component (widget),
          attachment (parameter, [this] (float newValue) { parameterChanged (newValue); }, undoManager)
    {
        attachment.sendInitialUpdate();
        component->value.addListener (this);
    }

    ~DiscreteValueAttachment() override
    {
        component->value.removeListener (this);
    }

private:
    void parameterChanged (float newValue)
    {
        const auto wasIgnoring = ignoreCallbacks;
        ignoreCallbacks = true;
        lastAgreed = (double) newValue;
        component->value = (double) newValue;
        ignoreCallbacks = wasIgnoring;
    }

    void valueChanged (juce::Value& v) override
    {
        if (ignoreCallbacks)
            return;

        // The Value tells its listeners later: by then the host may have moved the parameter on, and the
        // value we wrote ourselves must not be sent back to it as the user's choice.
        const auto newValue = (double) v.getValue();

        if (lastAgreed == newValue)
            return;

        lastAgreed = newValue;
        attachment.setValueAsCompleteGesture ((float) newValue);
    }

    T* component;
    juce::ParameterAttachment attachment;
    bool ignoreCallbacks = false;

    /** The value that the parameter and the widget last agreed on, whichever side set it. */
    std::optional<double> lastAgreed;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DiscreteValueAttachment)
};

} // namespace Tolvern::Korvane
