#pragma once

#include "editor/AboutBoxComponent.h"
#include "editor/DiscreteValueAttachment.h"
#include "editor/EasterEggs.h"
#include "editor/LookAndFeel.h"
#include "editor/MessageOkDialog.h"
#include "editor/OnOffToggleButton.h"
#include "editor/SimpleOverlayComponent.h"
#include "editor/SliderEx.h"
#include "editor/TextButtonEx.h"
#include "editor/WheelKnob.h"
#include "editor/WheelKnobAttachment.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace Tolvern::Korvane
{

class CategorisedStateBase;
class PluginProcessor;

/** The plug-in's fixed 432 × 284 window: the two sections' switches, knobs and item buttons, the wall slider,
    the presets button, the logo with its about box, the dated badge and the one-time migration notice.

    Built and destroyed on the message thread, or on a host thread holding the message-manager lock.
    parameterChanged and the preset-name hook run on whatever thread sets a parameter or loads a preset, the
    audio thread included: they only note the new values, and the components change on the message thread.
*/
class PluginEditor : public juce::AudioProcessorEditor,
                     private juce::Button::Listener,
                     private juce::AudioProcessorValueTreeState::Listener,
                     private juce::Timer,
                     private juce::AsyncUpdater
{
public:
    static constexpr int windowWidth = 432;
    static constexpr int windowHeight = 284;

    explicit PluginEditor (PluginProcessor& processorToEdit);
    ~PluginEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The parameter a control edits, by its component name; -1 for an unnamed or unknown control, and while
        Alt is the only modifier held. */
    int getControlParameterIndex (juce::Component&) override;

    /** Notes the value; the components follow on the message thread. Any thread, allocation-free. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

private:
    /** The parameters the window mirrors into icons, names, enablement and the Wall readout. */
    enum Mirrored
    {
        speakerMirror,
        speakerActiveMirror,
        spaceMirror,
        spaceActiveMirror,
        wallMirror,
        numMirrored
    };

    static const std::array<juce::String, numMirrored> mirroredIDs;

    void buttonClicked (juce::Button*) override;
    void timerCallback() override;
    void handleAsyncUpdate() override;

    /** Applies every value noted since the last call. Message thread. */
    void applyMirroredValues();
    void showItem (CategorisedStateBase& catalogue, float value, WheelKnob& knob, TextButtonEx& button);
    void showActive (bool on, WheelKnob& knob, TextButtonEx& button);

    /** The presets button shows the selected preset's name, or "Presets" when none is selected. */
    void showPresetName (const juce::String& name);
    juce::String readPresetName() const;
    void installPresetNameHook();

    void openSpeakerPicker();
    void openSpacePicker();
    void presetsButtonToggled (bool on);
    void migrateUserPresets();

    juce::RangedAudioParameter& getParameter (const juce::String& id) const;
    bool isInMakersHost() const;

    PluginProcessor& pluginProcessor;
    LookAndFeel lookAndFeel;
    juce::DrawableButton logoButton { "Logo", juce::DrawableButton::ImageStretched };
    EasterEggs easterEggs;
    SimpleOverlayComponent overlay;
    TextButtonEx presetsButton { TextButtonEx::presetsStyle };
    OnOffToggleButton speakerActiveButton { lookAndFeel };
    DiscreteValueAttachment<OnOffToggleButton> speakerActiveAttachment;
    OnOffToggleButton spaceActiveButton { lookAndFeel };
    DiscreteValueAttachment<OnOffToggleButton> spaceActiveAttachment;
    juce::Image knobBackground;
    std::unique_ptr<WheelKnob> speakerKnob;
    std::unique_ptr<WheelKnobAttachment> speakerKnobAttachment;
    std::unique_ptr<WheelKnob> spaceKnob;
    std::unique_ptr<WheelKnobAttachment> spaceKnobAttachment;
    SliderEx wallSlider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    juce::Label wallLabel;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> wallAttachment;
    TextButtonEx speakerButton { TextButtonEx::itemStyle };
    TextButtonEx spaceButton { TextButtonEx::itemStyle };
    AboutBoxComponent aboutBox { lookAndFeel, overlay };
    MessageOkDialog migrationDialog;
    MessageOkDialog migrationDoneDialog;

    /** Written by parameterChanged on any thread, read on the message thread. */
    std::array<std::atomic<float>, numMirrored> mirroredValues {};
    std::atomic<juce::uint32> pendingMirrors { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};

} // namespace Tolvern::Korvane
