/*
 * Drives the speaker and space pickers against the processor from the ChoosingTest fixture, each
 * bound to a discrete parameter by a DiscreteValueAttachment. The fixture adds both pickers to the
 * window hidden and at full size. Each test opens a picker, paints it once so its rows have
 * bounds, then finds rows by name and clicks at their centres. Assertions cover row layout,
 * painted colours, single and double clicks, gesture counts, the space picker's category view, and
 * its reverb length slider.
 */
#include "ChoosingFixture.h"

#include "editor/DiscreteValueAttachment.h"
#include "editor/PickerSpaceComponent.h"

namespace EditorTest
{
namespace
{

using Tolvern::Korvane::DiscreteValueAttachment;
using Tolvern::Korvane::PickerComponent;
using Tolvern::Korvane::PickerSpaceComponent;

class PickersTest : public ChoosingTest
{
protected:
    PickersTest()
    {
        makeHandler();
        speakerPicker = std::make_unique<PickerComponent> (lookAndFeel, "SPEAKER", processor->speakers, 2);
        speakerAttachment = std::make_unique<DiscreteValueAttachment<PickerComponent>> (parameter ("Speaker"),
                                                                                      speakerPicker.get(), nullptr);
        // The space picker also takes the ReverbLength parameter, which backs the slider it shows.
        spacePicker = std::make_unique<PickerSpaceComponent> (lookAndFeel, "SPACE", processor->spaces,
                                                              parameter ("ReverbLength"));
        spaceAttachment = std::make_unique<DiscreteValueAttachment<PickerComponent>> (parameter ("Space"),
                                                                                    spacePicker.get(), nullptr);

        // The cast lets both pickers share one initializer list of base pointers.
        for (PickerComponent* picker : { speakerPicker.get(), (PickerComponent*) spacePicker.get() })
        {
            window.addChildComponent (picker);
            picker->setBounds (window.getLocalBounds());
        }
    }

    // Both attachments are released before either picker member is destroyed.
    ~PickersTest() override
    {
        spaceAttachment.reset();
        speakerAttachment.reset();
    }

    // This finds a row by a linear search on its name.
    static const PickerComponent::Row& row (const PickerComponent& picker, const juce::String& name)
    {
        const auto& rows = picker.getRows();
        const auto found = std::find_if (rows.begin(), rows.end(), [&] (const auto& r) { return r.name == name; });
        EXPECT_NE (found, rows.end()) << name;
        return *found;
    }

    static juce::Point<float> centreOf (const PickerComponent& picker, const juce::String& name)
    {
        return row (picker, name).bounds.getCentre();
    }

    void setSpace (const juce::String& name)
    {
        auto& space = parameter ("Space");
        // The row's index is a plain choice value, so it is converted to the parameter's
        // normalised range before being sent.
        space.setValueNotifyingHost (space.convertTo0to1 ((float) row (*spacePicker, name).index));
        runMessageLoop();
    }

    std::unique_ptr<PickerComponent> speakerPicker;
    std::unique_ptr<DiscreteValueAttachment<PickerComponent>> speakerAttachment;
    std::unique_ptr<PickerSpaceComponent> spacePicker;
    std::unique_ptr<DiscreteValueAttachment<PickerComponent>> spaceAttachment;
};

TEST_F (PickersTest, SpeakerPickerFlowsHeadingsAndItemsDownAndAcrossColumns)
{
    speakerPicker->open();
    paintOnce (*speakerPicker);

    // Rows are 204 × 24. The first column is at x 8 and the second at x 220, leaving a gap between
    // them. A heading that follows an item is pushed down 4 extra px: Walkie Talkie ends at 168,
    // so MEDIUM sits at 172. Boombox tops the second column at 48, so LARGE sits at 76.
    const struct { const char* name; float x, y; } cases[] {
        { "SMALL", 8, 48 },   { "In-ear earbuds", 8, 72 }, { "Walkie Talkie", 8, 144 },
        { "MEDIUM", 8, 172 }, { "Radio", 8, 196 },         { "TV", 8, 220 },
        { "Laptop", 8, 244 }, { "Boombox", 220, 48 },      { "LARGE", 220, 76 },
        { "Announcement speaker", 220, 100 },              { "Megaphone", 220, 124 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (row (*speakerPicker, c.name).bounds, juce::Rectangle<float> (c.x, c.y, 204, 24)) << c.name;

    // Only 11 of the 13 rows are checked by position above.
    EXPECT_EQ (speakerPicker->getRows().size(), 13u);
    EXPECT_TRUE (coloursMatch (pixelAt (*speakerPicker, 215, 100), juce::Colour (0xff202020)));
    EXPECT_TRUE (coloursMatch (pixelAt (*speakerPicker, 100, 20), lookAndFeel.backgroundColour));
    EXPECT_EQ (speakerPicker->getCloseButton().getBounds(), juce::Rectangle<int> (396, 8, 24, 24));

    // The selected row is lit; the default preset's speaker is the first.
    EXPECT_TRUE (coloursMatch (pixelAt (*speakerPicker, 190, 80), juce::Colour (0xff535353)));
    EXPECT_TRUE (coloursMatch (pixelAt (*speakerPicker, 190, 104), lookAndFeel.popupBackgroundColour));
}

TEST_F (PickersTest, AClickIsOneGestureAndTheSelectedItemSendsNothing)
{
    GestureCounter gestures (parameter ("Speaker"));
    speakerPicker->open();
    paintOnce (*speakerPicker);

    // A single click selects Radio with exactly one gesture and leaves the picker open.
    click (*speakerPicker, centreOf (*speakerPicker, "Radio"));
    runMessageLoop();
    EXPECT_EQ (rawValue ("Speaker"), (float) row (*speakerPicker, "Radio").index);
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);
    EXPECT_TRUE (speakerPicker->isVisible());

    // The selected item again, a heading and the gap between columns send nothing.
    for (const auto at : { centreOf (*speakerPicker, "Radio"), centreOf (*speakerPicker, "MEDIUM"),
                           juce::Point<float> (215, 100) })
        click (*speakerPicker, at);

    runMessageLoop();
    EXPECT_EQ (gestures.begun, 1);
    // Only the Radio click changed the parameter. The three clicks that followed added no gesture
    // and no change.
    EXPECT_EQ (gestures.changes, 1);

    // A double click on a heading does nothing; on an item it selects and closes.
    click (*speakerPicker, centreOf (*speakerPicker, "LARGE"), 2);
    EXPECT_TRUE (speakerPicker->isVisible());
    click (*speakerPicker, centreOf (*speakerPicker, "TV"), 2);
    runMessageLoop();
    EXPECT_FALSE (speakerPicker->isVisible());
    EXPECT_EQ (rawValue ("Speaker"), (float) row (*speakerPicker, "TV").index);

    // The host moves the selection.
    speakerPicker->open();
    auto& speaker = parameter ("Speaker");
    // The host selects index 2, and the picker's value follows it once the loop has run.
    speaker.setValueNotifyingHost (speaker.convertTo0to1 (2.0f));
    runMessageLoop();
    EXPECT_EQ ((int) speakerPicker->value.getValue(), 2);

    speakerPicker->getCloseButton().triggerClick();
    runMessageLoop();
    EXPECT_FALSE (speakerPicker->isVisible());
}

TEST_F (PickersTest, SpacePickerOpensOnTheSelectedCategoryAndShowsOnlyItsItems)
{
    setSpace ("Kitchen");
    spacePicker->open();
    paintOnce (*spacePicker);

    EXPECT_EQ (spacePicker->getSelectedCategory(), "Home");

    // Three equal columns share 424 px. Categories fill the first column, and the selected
    // category's items fill the other two.
    const auto colW = 424.0f / 3.0f;
    const auto& categories = processor->spaces.getCategoryNames();
    ASSERT_EQ (categories.size(), 6);

    for (int i = 0; i < categories.size(); ++i)
        EXPECT_EQ (row (*spacePicker, categories[i]).bounds, juce::Rectangle<float> (8, 48.0f + 24.0f * (float) i, colW - 8, 24));

    // Home's eleven spaces: nine in the second column, two in the third.
    const auto homeItems = processor->spaces.getNames ("Home");
    ASSERT_EQ (homeItems.size(), 11);

    for (int i = 0; i < homeItems.size(); ++i)
    {
        // Nine items go in each column. For example, item 9 lands in column 2 at x 4 + 2 × 141.33
        // + 4 ≈ 290.67, back at y 48.
        const auto column = i < 9 ? 1 : 2;
        const auto expected = juce::Rectangle<float> (4 + (float) column * colW + 4, 48.0f + 24.0f * (float) (i % 9), colW - 8, 24);
        EXPECT_EQ (row (*spacePicker, homeItems[i]).bounds, expected) << homeItems[i];
    }

    const auto kitchen = row (*spacePicker, "Kitchen").bounds;
    // The selected space is lit up to its right edge.
    EXPECT_TRUE (coloursMatch (pixelAt (*spacePicker, (int) kitchen.getRight() - 4, (int) kitchen.getCentreY()),
                               juce::Colour (0xff535353)));

    // Another heading shows its items; Home's items, where they were, are neither hovered nor clicked.
    GestureCounter gestures (parameter ("Space"));
    click (*spacePicker, centreOf (*spacePicker, "Vehicle"));
    paintOnce (*spacePicker);
    EXPECT_EQ (spacePicker->getSelectedCategory(), "Vehicle");

    const auto hiddenKitchen = kitchen.getCentre();
    spacePicker->mouseMove (mouseEventAt (*spacePicker, hiddenKitchen));
    EXPECT_FALSE (row (*spacePicker, "Kitchen").hovered);
    click (*spacePicker, hiddenKitchen, 2);
    runMessageLoop();
    EXPECT_EQ (gestures.begun, 0);
    EXPECT_TRUE (spacePicker->isVisible());

    // Reopening shows the selected space's category again.
    spacePicker->setVisible (false);
    spacePicker->open();
    paintOnce (*spacePicker);
    EXPECT_EQ (spacePicker->getSelectedCategory(), "Home");

    // A double click on a visible item selects it in one gesture and closes the picker.
    click (*spacePicker, centreOf (*spacePicker, "Basement"), 2);
    runMessageLoop();
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (rawValue ("Space"), (float) row (*spacePicker, "Basement").index);
    EXPECT_FALSE (spacePicker->isVisible());
}

TEST_F (PickersTest, SpacePickerHoverAndTheReverbLengthSlider)
{
    spacePicker->open();
    paintOnce (*spacePicker);

    const auto vehicle = centreOf (*spacePicker, "Vehicle");
    spacePicker->mouseMove (mouseEventAt (*spacePicker, vehicle));
    EXPECT_TRUE (row (*spacePicker, "Vehicle").hovered);
    // A point 9 px above the centre is still inside the 24 px row and shows its hover colour.
    EXPECT_TRUE (coloursMatch (pixelAt (*spacePicker, (int) vehicle.x, (int) vehicle.y - 9), juce::Colour (0xff383838)));

    // Onto the title row: the heading's light goes.
    spacePicker->mouseMove (mouseEventAt (*spacePicker, { 30, 20 }));
    EXPECT_FALSE (row (*spacePicker, "Vehicle").hovered);
    EXPECT_TRUE (coloursMatch (pixelAt (*spacePicker, (int) vehicle.x, (int) vehicle.y - 9),
                               lookAndFeel.popupBackgroundColour));

    EXPECT_EQ (spacePicker->reverbLengthSlider.getName(), "ReverbLength");
    EXPECT_EQ (spacePicker->reverbLengthSlider.getBounds(), juce::Rectangle<int> (149, 12, 204, 16));
    EXPECT_EQ (spacePicker->reverbLengthLabel.getBounds(), juce::Rectangle<int> (351, 7, 33, 18));

    auto& reverbLength = parameter ("ReverbLength");
    // The host's value reaches the slider only after the loop runs.
    reverbLength.setValueNotifyingHost (reverbLength.convertTo0to1 (1.5f));
    runMessageLoop();
    EXPECT_DOUBLE_EQ (spacePicker->reverbLengthSlider.getValue(), 1.5);

    // A synchronous notification writes through to the parameter at once, so no loop is needed
    // before this check.
    spacePicker->reverbLengthSlider.setValue (0.8, juce::sendNotificationSync);
    EXPECT_NEAR (rawValue ("ReverbLength"), 0.8f, 1e-6f);
}

} // namespace
} // namespace EditorTest
