#pragma once

#include "catalogue/CategorisedStateBase.h"
#include "editor/LookAndFeel.h"

#include <vector>

namespace Tolvern::Korvane
{

/** A full-window picker over a catalogue: category headings and item rows with their small icons, flowing down
    and across columns of 9 rows. A click on an item selects it, a double click also closes the picker, and so
    does the "X" button.

    value holds the selected item's flattened index; a DiscreteValueAttachment binds it to a choice parameter,
    which moves the selection in return. The catalogue must outlive the picker. Message thread only.
*/
class PickerComponent : public juce::Component,
                        public juce::Button::Listener,
                        public juce::Value::Listener
{
public:
    /** A heading (index -1, no icon, no category) or an item. bounds are empty until the first paint. */
    struct Row
    {
        bool isHeader = false;
        juce::String name;
        int index = -1;
        juce::Drawable* icon = nullptr;
        juce::String category;
        bool hovered = false;
        juce::Rectangle<float> bounds;
    };

    static constexpr int rowsPerColumn = 9;
    static constexpr float rowHeight = 24.0f;

    PickerComponent (LookAndFeel& lookAndFeel, const juce::String& title, const CategorisedStateBase& catalogue,
                     unsigned numColumns);
    ~PickerComponent() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Shows the picker; the editor's "Speaker" and "Space" buttons call it. */
    virtual void open();

    void valueChanged (juce::Value&) override;
    void buttonClicked (juce::Button*) override;

    /** The selected item's flattened index. */
    juce::Value value;

    const std::vector<Row>& getRows() const noexcept { return rows; }
    juce::Button& getCloseButton() noexcept { return closeButton; }

protected:
    static inline const juce::Colour selectedRowColour { 0xff535353 };
    static inline const juce::Colour hoveredRowColour { 0xff383838 };
    static inline const juce::Colour rowTextColour { 0xffd4d4d4 };
    static inline const juce::Colour selectedTextColour { 0xffffffff };

    /** Fills the background, draws the title and the list panel; returns the panel. */
    juce::Rectangle<float> paintCommonTop (juce::Graphics&);

    /** One item row at its bounds: highlighted when selected, else lit when hovered. */
    void paintItem (juce::Graphics&, const Row&);

    /** The width of one column of the list panel. */
    float getColumnWidth() const;

    /** The selected index as value holds it. */
    int getSelectedIndex() const;

    /** The divider to the right of a column. */
    static void paintDivider (juce::Graphics&, float x, float panelHeight);

    juce::String title;
    LookAndFeel& lookAndFeel;
    const CategorisedStateBase& catalogue;
    unsigned numColumns;
    juce::DrawableButton closeButton { "X", juce::DrawableButton::ImageStretched };
    std::vector<Row> rows;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PickerComponent)
};

} // namespace Tolvern::Korvane
