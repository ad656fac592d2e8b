/*
 * The plugin window lays out the speaker and space sections (power switch, wheel knob, item
 * button), the wall slider, the logo, and the presets button and menu. It also holds hidden popups
 * and pickers that share one overlay. Attachments drive most controls directly, but five
 * parameters are mirrored: parameterChanged stores each value in an atomic slot and sets a pending
 * bit. Either an async update, when called on the message thread, or the 100 ms timer then applies
 * them to the knobs, buttons and wall label. The preset name reaches the presets button through a
 * hook installed on the preset handler. The destructor removes the listeners, the hook and the
 * look-and-feel before the members go.
 */
#include "editor/PluginEditor.h"

#include "core/PluginProcessor.h"
#include "presets/Strings.h"

#include <BinaryData.h>

namespace Tolvern::Korvane
{

namespace
{

const juce::Colour activeItemTextColour { 0xffffffff };
const juce::Colour inactiveItemTextColour { 0xffa3a3a3 };

// Falls back to an empty composite so the logo button always gets images, then recolours the white
// parts to the given colour.
std::unique_ptr<juce::Drawable> createLogo (const void* data, size_t size, juce::Colour colour)
{
    auto logo = juce::Drawable::createFromImageData (data, size);

    if (logo == nullptr)
        logo = std::make_unique<juce::DrawableComposite>();

    logo->replaceColour (juce::Colours::white, colour);
    return logo;
}

void setItemButtonColours (TextButtonEx& button, const LookAndFeel& lookAndFeel)
{
    // The item buttons only open pickers and never latch on.
    button.setClickingTogglesState (false);
    button.setColour (juce::TextButton::buttonColourId, lookAndFeel.buttonColour);
    button.setColour (juce::TextButton::buttonOnColourId, lookAndFeel.buttonOverColour);
    button.setColour (LookAndFeel::buttonOverColourId, lookAndFeel.buttonOverColour);
    button.setColour (juce::TextButton::textColourOffId, activeItemTextColour);
    button.setColour (juce::TextButton::textColourOnId, activeItemTextColour);
}

} // namespace

// A position here is both the bit number in pendingMirrors and the index into mirroredValues;
// applyMirroredValues reads them back through the Mirrored names.
const std::array<juce::String, PluginEditor::numMirrored> PluginEditor::mirroredIDs {
    "Speaker", Param::SpeakerActive, "Space", Param::SpaceActive, Param::Wall
};

// The migration dialog's Continue runs migrateUserPresets, which fills and opens
// migrationDoneDialog after the first dialog has closed.
PluginEditor::PluginEditor (PluginProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      pluginProcessor (processorToEdit),
      presetMenuList (*pluginProcessor.presetHandler, lookAndFeel),
      newPresetDialog (*pluginProcessor.presetHandler, overlay, lookAndFeel),
      deletePresetDialog (overlay, lookAndFeel, *pluginProcessor.presetHandler),
      speakerActiveAttachment (getParameter (Param::SpeakerActive), &speakerActiveButton, nullptr),
      spaceActiveAttachment (getParameter (Param::SpaceActive), &spaceActiveButton, nullptr),
      speakerPicker (lookAndFeel, "SPEAKER", pluginProcessor.speakers, 2),
      speakerPickerAttachment (getParameter ("Speaker"), &speakerPicker, nullptr),
      spacePicker (lookAndFeel, "SPACE", pluginProcessor.spaces, getParameter (Param::ReverbLength)),
      spacePickerAttachment (getParameter ("Space"), &spacePicker, nullptr),
      migrationDialog (overlay, lookAndFeel, "User Presets",
                       "The Preset system of Korvane has been updated. Existing User Presets will now be converted "
                       "to individual files that are easy to share.",
                       "Continue", [this] { migrateUserPresets(); }),
      migrationDoneDialog (overlay, lookAndFeel, "User Presets", {}, "OK", nullptr)
{
    // Wall may be absent from the tree, so its slider attachment is created only when the
    // parameter exists.
    if (pluginProcessor.apvts->getParameter (Param::Wall) != nullptr)
        wallAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (*pluginProcessor.apvts,
                                                                                                 Param::Wall, wallSlider);

    // Set before the children are styled, so they pick up this look-and-feel from their parent.
    setLookAndFeel (&lookAndFeel);

    // The host check picks the logo variant and, further down, whether the badge is added.
    const auto inMakersHost = isInMakersHost();
    const auto* logoData = inMakersHost ? BinaryData::logo_in_tolvern_svg : BinaryData::logo_svg;
    const auto logoSize = (size_t) (inMakersHost ? BinaryData::logo_in_tolvern_svgSize : BinaryData::logo_svgSize);
    const auto logo = createLogo (logoData, logoSize, lookAndFeel.logoColour);
    const auto logoOver = createLogo (logoData, logoSize, lookAndFeel.logoOverColour);
    logoButton.setImages (logo.get(), logoOver.get());
    logoButton.addListener (this);
    logoButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (logoButton);

    addAndMakeVisible (speakerActiveButton);

    // Both knobs are built from the same loaded image.
    knobBackground = juce::ImageFileFormat::loadFrom (BinaryData::knob_back_png, (size_t) BinaryData::knob_back_pngSize);
    speakerKnob = std::make_unique<WheelKnob> (lookAndFeel, knobBackground);
    speakerKnobAttachment = std::make_unique<WheelKnobAttachment> (speakerKnob.get(), getParameter (Param::SpeakerAmount));
    addAndMakeVisible (*speakerKnob);

    speakerButton.useDotsIcon = true;
    setItemButtonColours (speakerButton, lookAndFeel);
    speakerButton.onClick = [this] { openSpeakerPicker(); };
    addAndMakeVisible (speakerButton);

    wallSlider.setSliderStyle (juce::Slider::LinearVertical);
    wallSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    addAndMakeVisible (wallSlider);

    wallLabel.setColour (juce::Label::textColourId, lookAndFeel.valueTextColour);
    wallLabel.setFont (lookAndFeel.semiBoldFont->withPointHeight (10.0f));
    wallLabel.setJustificationType (juce::Justification::horizontallyCentred);
    addAndMakeVisible (wallLabel);

    addAndMakeVisible (spaceActiveButton);
    spaceKnob = std::make_unique<WheelKnob> (lookAndFeel, knobBackground);
    spaceKnobAttachment = std::make_unique<WheelKnobAttachment> (spaceKnob.get(), getParameter (Param::SpaceAmount));
    addAndMakeVisible (*spaceKnob);

    setItemButtonColours (spaceButton, lookAndFeel);
    spaceButton.onClick = [this] { openSpacePicker(); };
    addAndMakeVisible (spaceButton);

    // The maker's own host shows no badge at all, and a hidden badge runs no timer.
    if (inMakersHost)
        easterEggs.setVisible (false);
    else
        addChildComponent (easterEggs);

    addChildComponent (overlay);

    presetsButton.addListener (this);
    presetsButton.setName ("Presets");
    presetsButton.setButtonText ("Presets");
    presetsButton.setClickingTogglesState (true);
    presetsButton.setColour (juce::TextButton::buttonColourId, lookAndFeel.buttonColour);
    presetsButton.setColour (juce::TextButton::buttonOnColourId, lookAndFeel.buttonOverColour);
    presetsButton.setColour (LookAndFeel::buttonOverColourId, lookAndFeel.buttonOverColour);
    presetsButton.setColour (juce::TextButton::textColourOffId, lookAndFeel.buttonTextColour);
    presetsButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    addAndMakeVisible (presetsButton);
    addChildComponent (presetMenu);

    presetMenuList.onNewPreset = [this]
    {
        newPresetDialog.open();
        // Focus moves to the name field right after opening, so typing starts at once.
        newPresetDialog.nameEditor.grabKeyboardFocus();
    };

    presetMenuList.onDeletePreset = [this] (const juce::String& name)
    {
        // The name is set before open, so the dialog shows the preset that is about to be deleted.
        deletePresetDialog.presetName = name;
        deletePresetDialog.open();
    };

    installPresetNameHook();

    // Added after the overlay, so each popup sits above it in z-order.
    addChildComponent (newPresetDialog);
    addChildComponent (deletePresetDialog);
    addChildComponent (aboutBox);
    addChildComponent (migrationDialog);
    addChildComponent (migrationDoneDialog);
    // The failure dialog belongs to newPresetDialog but is a child of the editor, so it stays
    // visible after newPresetDialog hides.
    addChildComponent (newPresetDialog.saveFailedDialog);
    addChildComponent (speakerPicker);
    addChildComponent (spacePicker);

    // These names are the keys that getControlParameterIndex looks up in the processor's parameter
    // index map.
    speakerPicker.setName ("Speaker");
    spacePicker.setName ("Space");
    speakerButton.setName ("Speaker");
    speakerActiveButton.setName (Param::SpeakerActive);
    speakerKnob->setName (Param::SpeakerAmount);
    wallSlider.setName (Param::Wall);
    spaceButton.setName ("Space");
    spaceActiveButton.setName (Param::SpaceActive);
    spaceKnob->setName (Param::SpaceAmount);

    for (const auto& id : mirroredIDs)
    {
        pluginProcessor.apvts->addParameterListener (id, this);
        // Called once by hand so the mirrors start from the current values rather than waiting for
        // a change.
        parameterChanged (id, pluginProcessor.apvts->getRawParameterValue (id)->load());
    }

    setSize (windowWidth, windowHeight);
    // Applies mirrors set from other threads and refreshes the reverb length readout.
    startTimer (100);

    // The migration dialog opens whenever the legacy file still exists when an editor is made.
    if (legacyUserPresetsFile.existsAsFile())
        migrationDialog.open();
}

PluginEditor::~PluginEditor()
{
    // The timer and listeners are stopped first, then any posted async update is dropped and the
    // hook is cleared, before the members are destroyed.
    stopTimer();

    for (const auto& id : mirroredIDs)
        pluginProcessor.apvts->removeParameterListener (id, this);

    cancelPendingUpdate();
    pluginProcessor.presetHandler->onPresetNameChanged = nullptr;
    // Detached here, while the lookAndFeel member still exists.
    setLookAndFeel (nullptr);
}

juce::RangedAudioParameter& PluginEditor::getParameter (const juce::String& id) const
{
    // Dereferenced without a check, so the ID must exist in the tree.
    return *pluginProcessor.apvts->getParameter (id);
}

bool PluginEditor::isInMakersHost() const
{
    // Any non-null host application pointer counts.
    return pluginProcessor.hostApplication.load() != nullptr;
}

void PluginEditor::paint (juce::Graphics& g)
{
    g.fillAll (lookAndFeel.backgroundColour);

    g.setColour (lookAndFeel.panelColour);
    g.fillRoundedRectangle (4.0f, 40.0f, 424.0f, 240.0f, 8.0f);

    g.setColour (lookAndFeel.dividerColour);
    g.fillRect (188, 40, 1, 240);
    // The dividers at x 188 and 243 frame the wall column, which wallLabel's 189 to 243 span
    // fills.
    g.fillRect (243, 40, 1, 240);

    g.setFont (lookAndFeel.semiBoldFont->withPointHeight (10.0f));
    g.setColour (lookAndFeel.secondaryTextColour);
    const auto captionJustification = juce::Justification::horizontallyCentred | juce::Justification::bottom;
    g.drawText ("SPEAKER", 70, 54, 54, 10, captionJustification, false);
    g.drawText ("WALL", 189, 54, 54, 10, captionJustification, false);
    g.drawText ("SPACE", 309, 54, 54, 10, captionJustification, false);
}

void PluginEditor::resized()
{
    logoButton.setBounds (isInMakersHost() ? juce::Rectangle<int> (16, 8, 96, 24) : juce::Rectangle<int> (16, 6, 96, 28));
    presetsButton.setBounds (196, 8, 224, 24);
    // The height follows the current list height. presetMenu.resized is called directly so the
    // menu's contents are laid out even when its bounds did not change.
    presetMenu.setBounds (171, 11, PresetMenuComponent::menuWidth,
                          PresetMenuComponent::heightFor (presetMenuList.getListHeight()));
    presetMenu.resized();
    overlay.setBounds (getLocalBounds());
    speakerPicker.setBounds (getLocalBounds());
    spacePicker.setBounds (getLocalBounds());
    speakerActiveButton.setBounds (12, 48, 32, 32);
    speakerKnob->setBounds (16, 76, 160, 160);
    speakerButton.setBounds (12, 248, 168, 24);
    wallSlider.setBounds (210, 76, 12, 171);
    wallLabel.setBounds (189, 253, 54, 16);
    spaceActiveButton.setBounds (388, 48, 32, 32);
    spaceButton.setBounds (252, 248, 168, 24);
    spaceKnob->setBounds (256, 76, 160, 160);
    easterEggs.setBounds (4, 4, 32, 32);
}

int PluginEditor::getControlParameterIndex (juce::Component& component)
{
    // Alt alone, ignoring mouse buttons, returns -1, so that click maps to no parameter; other
    // modifier combinations still map.
    if (juce::ModifierKeys::getCurrentModifiers().withoutMouseButtons() == juce::ModifierKeys (juce::ModifierKeys::altModifier))
        return -1;

    const auto& name = component.getName();

    if (name.isEmpty())
        return -1;

    const auto found = pluginProcessor.parameterIndexMap.find (name);
    // An unmapped name gives -1.
    return found != pluginProcessor.parameterIndexMap.end() ? found->second : -1;
}

void PluginEditor::buttonClicked (juce::Button* button)
{
    if (button == &logoButton)
        aboutBox.open();
    else if (button == &presetsButton)
        presetsButtonToggled (presetsButton.getToggleState());
}

void PluginEditor::presetsButtonToggled (bool on)
{
    if (on)
        presetMenu.open();
    else
        presetMenu.close();
}

void PluginEditor::openSpeakerPicker()
{
    speakerPicker.open();
}

void PluginEditor::openSpacePicker()
{
    spacePicker.open();
}

void PluginEditor::parameterChanged (const juce::String& parameterID, float newValue)
{
    // Checks the five IDs in turn; any other parameter ID is ignored.
    for (int i = 0; i < numMirrored; ++i)
    {
        if (parameterID != mirroredIDs[(size_t) i])
            continue;

        // The value is stored before its bit is set, so a reader that sees the bit also sees this
        // value or a newer one.
        mirroredValues[(size_t) i].store (newValue);
        pendingMirrors.fetch_or (1u << i);

        // Only a message-thread caller posts: the audio thread must not, so its values wait for the timer.
        if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->currentThreadHasLockedMessageManager())
            triggerAsyncUpdate();

        return;
    }
}

void PluginEditor::handleAsyncUpdate()
{
    applyMirroredValues();
}

void PluginEditor::timerCallback()
{
    applyMirroredValues();
    // Shows seconds to one decimal, e.g. 2.34 becomes "2.3s".
    spacePicker.reverbLengthLabel.setText (
        juce::String ((double) pluginProcessor.getStretchedReverbLength(), 1) + "s",
        juce::dontSendNotification);
}

void PluginEditor::applyMirroredValues()
{
    // exchange(0) takes and clears all bits at once, so a bit set after this waits for the next
    // call and is not lost.
    const auto pending = pendingMirrors.exchange (0);
    const auto value = [this] (Mirrored m) { return mirroredValues[(size_t) m].load(); };
    const auto isPending = [pending] (Mirrored m) { return (pending & (1u << m)) != 0; };

    if (isPending (speakerMirror))
        showItem (pluginProcessor.speakers, value (speakerMirror), *speakerKnob, speakerButton);

    if (isPending (speakerActiveMirror))
        showActive (value (speakerActiveMirror) != 0.0f, *speakerKnob, speakerButton);

    if (isPending (spaceMirror))
        showItem (pluginProcessor.spaces, value (spaceMirror), *spaceKnob, spaceButton);

    if (isPending (spaceActiveMirror))
        showActive (value (spaceActiveMirror) != 0.0f, *spaceKnob, spaceButton);

    // Shown as a truncated whole percentage: 0.456 gives "45%".
    if (isPending (wallMirror))
        wallLabel.setText (juce::String ((int) (100.0f * value (wallMirror))) + "%", juce::sendNotificationAsync);
}

void PluginEditor::showItem (CategorisedStateBase& catalogue, float value, WheelKnob& knob, TextButtonEx& button)
{
    // A value outside the catalogue (negative, beyond the end, not a number) names no item.
    const auto names = value >= 0.0f && value < (float) catalogue.getSizeUncategorised();
    // An out-of-range value uses the catalogue size, one past the last item, as the index. E.g.
    // with 10 items, 3.7 shows item 3, and 12.0 or NaN uses index 10.
    const auto index = names ? (unsigned int) value : catalogue.getSizeUncategorised();

    knob.setIcon (catalogue.getIconBig (index));
    button.setButtonText (catalogue.getName (index));
}

void PluginEditor::showActive (bool on, WheelKnob& knob, TextButtonEx& button)
{
    knob.setEnabled (on);
    button.setEnabled (on);
    // Only the off-state text colour changes, so a disabled section's button shows dimmer text.
    button.setColour (juce::TextButton::textColourOffId, on ? activeItemTextColour : inactiveItemTextColour);
}

void PluginEditor::showPresetName (const juce::String& name)
{
    // A non-empty name uses the on text colour; an empty name falls back to the "Presets" label.
    presetsButton.useOnTextColour = name.isNotEmpty();
    presetsButton.setButtonText (name.isNotEmpty() ? name : juce::String ("Presets"));
}

juce::String PluginEditor::readPresetName() const
{
    // Read under the processor's stateLock, so the property is not read while another holder of
    // that lock changes the state.
    const juce::ScopedLock lock (pluginProcessor.stateLock);
    return pluginProcessor.apvts->state.getProperty (Strings::s_PresetName).toString();
}

void PluginEditor::installPresetNameHook()
{
    // Made here, on the message thread: elsewhere the safe pointer is only copied. The handler copies its
    // callback before calling it, so this may still run once after the editor is gone.
    const juce::Component::SafePointer<PluginEditor> editor (this);

    pluginProcessor.presetHandler->onPresetNameChanged = [editor] (const juce::String& name, bool) {
        // On the message thread, the passed name is shown at once.
        if (juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager())
        {
            if (editor != nullptr)
                editor->showPresetName (name);

            return;
        }

        // Read when shown, not now: a later load's name must win over this one.
        juce::MessageManager::callAsync ([editor] {
            if (editor != nullptr)
                editor->showPresetName (editor->readPresetName());
        });
    };

    // The hook reports only later changes, so the current name is shown now.
    showPresetName (readPresetName());
}

void PluginEditor::migrateUserPresets()
{
    // The message depends on whether migratePresetsNow reports that every legacy preset converted.
    if (pluginProcessor.presetHandler->migratePresetsNow())
        migrationDoneDialog.message = "Done! User Preset files are here: \"" + user_presets_folder.getFullPathName() + "\"";
    else
        migrationDoneDialog.message = "Not every old User Preset could be converted. They are all kept as they were, "
                                      "and Korvane will offer the conversion again next time.";

    // Runs from the Continue callback, after migrationDialog has closed the overlay.
    migrationDoneDialog.open();
}

} // namespace Tolvern::Korvane
