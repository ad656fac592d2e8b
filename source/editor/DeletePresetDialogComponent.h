#pragma once

#include "editor/TwoButtonsDialogBase.h"
#include "presets/PresetHandler.h"

namespace Tolvern::Korvane
{

/** Asks before the user preset presetName is removed with its file. Message thread only. */
class DeletePresetDialogComponent : public TwoButtonsDialogBase
{
public:
    DeletePresetDialogComponent (SimpleOverlayComponent& overlay, LookAndFeel& lookAndFeel,
                                 PresetHandler& presetHandler);
    ~DeletePresetDialogComponent() override;

    void paint (juce::Graphics&) override;

    /** "Delete" removes the preset; both buttons close the dialog. */
    void onClose (bool confirmed) override;

    /** Set by the owner before each open. */
    juce::String presetName;

private:
    PresetHandler& presetHandler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeletePresetDialogComponent)
};

} // namespace Tolvern::Korvane
