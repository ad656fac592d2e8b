#pragma once

#include "editor/PickerComponent.h"
#include "editor/SliderEx.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace Tolvern::Korvane
{

/** The space picker: its first column lists the categories, the other two the items of the chosen category.
    Its title row holds the reverb length slider, bound to its parameter, and the stretched length's readout,
    which the editor's timer writes. Opening it shows the selected space's category. Message thread only.
*/
class PickerSpaceComponent : public PickerComponent
{
public:
    PickerSpaceComponent (LookAndFeel& lookAndFeel, const juce::String& title, const CategorisedStateBase& spaces,
                          juce::RangedAudioParameter& reverbLength);
    ~PickerSpaceComponent() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void open() override;

    SliderEx reverbLengthSlider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    juce::Label reverbLengthLabel;

    /** The category whose items are shown; empty until the first paint after open chooses one. */
    const juce::String& getSelectedCategory() const noexcept { return selectedCategory; }

private:
    /** An item row of the chosen category: only those are shown, hovered or clicked. */
    bool isShownItem (const Row&) const;

    juce::SliderParameterAttachment reverbLengthAttachment;
    juce::String hoveredCategory;
    juce::String selectedCategory;
    juce::Rectangle<float> listArea;
    IconPair arrowIcons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PickerSpaceComponent)
};

} // namespace Tolvern::Korvane
