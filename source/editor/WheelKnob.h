#pragma once

#include "editor/LookAndFeel.h"

namespace Tolvern::Korvane
{

/** The large round amount knob: the value as an arc outside a grey ring, an indicator dot, a pictured centre
    and, in the middle, the selected item's big icon or, while dragged, the value in percent.

    Only a vertical drag that starts inside the inner disc changes `value` (0..1): 250 pixels cover the
    range, 2500 with Shift. Listeners hear the drag's start, steps and end; a knob disabled during a drag
    ends it. Message thread only.
*/
class WheelKnob : public juce::Component,
                  private juce::Value::Listener
{
public:
    enum State
    {
        idle,
        hovered,
        dragging
    };

    /** Hears a drag: its start, each value step and its end. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void wheelKnobDragStarted() = 0;
        virtual void wheelKnobDragEnded() = 0;
        virtual void wheelKnobValueChanged (float newValue) = 0;
    };

    static constexpr float pixelsPerRange = 250.0f;
    static constexpr float fineFactor = 0.1f;

    /** The value angle's span, clockwise from 12 o'clock: the gap lies at the bottom. */
    static constexpr float startAngle = -2.61f;
    static constexpr float angleRange = 5.22f;

    WheelKnob (LookAndFeel& lookAndFeel, const juce::Image& backgroundImage);
    ~WheelKnob() override;

    /** The big icon shown in the middle, owned by the catalogue; repaints only when it changes. */
    void setIcon (juce::Drawable* newIcon);

    void addListener (Listener*);
    void removeListener (Listener*);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void enablementChanged() override;
    void paint (juce::Graphics&) override;

    juce::Value value { 0.0 };

    State getState() const noexcept { return state; }
    juce::Drawable* getIcon() const noexcept { return icon; }

private:
    void valueChanged (juce::Value&) override;
    void setState (State newState);

    template <typename Callback>
    void notifyListeners (Callback&& callback);
    void paintCentre (juce::Graphics&, juce::Rectangle<float> centreBox, float currentValue);

    LookAndFeel& lookAndFeel;
    State state = idle;

    /** The inner disc that takes the mouse; empty until the first paint. */
    juce::Path hitPath;
    juce::Image backgroundImage;
    juce::Drawable* icon = nullptr;
    float lastDragY = 0.0f;
    float lastDragValue = 0.0f;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WheelKnob)
};

} // namespace Tolvern::Korvane
