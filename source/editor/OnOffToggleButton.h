#pragma once

#include "editor/LookAndFeel.h"

namespace Tolvern::Korvane
{

/** The round power switch of a section. Its on/off state is `value` (non-zero is on); a press and a release
    both inside the switch's disc flip it. A DiscreteValueAttachment binds it to a bool parameter.
    Message thread only. */
class OnOffToggleButton : public juce::Component,
                          private juce::Value::Listener
{
public:
    enum State
    {
        onIdle,
        onHovered,
        offIdle,
        offHovered
    };

    explicit OnOffToggleButton (LookAndFeel& lookAndFeel);
    ~OnOffToggleButton() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    juce::Value value { 0.0 };

    State getState() const noexcept { return state; }

private:
    void valueChanged (juce::Value&) override;
    bool isOn() const noexcept { return state == onIdle || state == onHovered; }
    bool isInside (const juce::MouseEvent&) const;
    void setState (State newState);

    State state = offIdle;

    /** The disc that takes the mouse; empty until the first paint. */
    juce::Path hitPath;
    bool pressedInside = false;
    LookAndFeel& lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OnOffToggleButton)
};

} // namespace Tolvern::Korvane
