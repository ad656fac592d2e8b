#pragma once

#include "EditorTestHelpers.h"
#include "presets/PresetFixture.h"

#include "editor/LookAndFeel.h"

namespace EditorTest
{

/** A plug-in instance over a fresh user preset folder, and an editor-sized window with the plug-in's look. */
class ChoosingTest : public PresetFixture::PresetTest
{
protected:
    ChoosingTest()
    {
        window.setLookAndFeel (&lookAndFeel);
        window.setSize (432, 284);
    }

    ~ChoosingTest() override
    {
        window.setLookAndFeel (nullptr);
    }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        return *processor->apvts->getParameter (id);
    }

    float rawValue (const juce::String& id) { return processor->apvts->getRawParameterValue (id)->load(); }

    /** Paints the component once, as a host's window would, so that what paint lays out exists. */
    static void paintOnce (juce::Component& component)
    {
        component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    }

    static void click (juce::Component& component, juce::Point<float> at, int clicks = 1)
    {
        component.mouseDown (mouseEventAt (component, at, juce::ModifierKeys::leftButtonModifier, clicks));
        component.mouseUp (mouseEventAt (component, at, juce::ModifierKeys::noModifiers, clicks));

        if (clicks > 1)
            component.mouseDoubleClick (mouseEventAt (component, at, juce::ModifierKeys::noModifiers, clicks));
    }

    Tolvern::Korvane::LookAndFeel lookAndFeel;
    juce::Component window;
};

} // namespace EditorTest
