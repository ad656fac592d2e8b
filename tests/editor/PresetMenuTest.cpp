/*
 * Tests the preset menu: a scrolling list with a New row at the top, then user presets, then a
 * one-pixel separator and the factory presets. It opens over a shared overlay and is tied to a
 * toggling Presets button. build recreates handler, list and menu, places the menu where the
 * editor does, and records the list's New and Delete callbacks in events instead of opening
 * dialogs. Tests open the menu, call the list's mouse handlers directly, and check layout,
 * scrolling, selection and which callbacks fired. Rows are 24 pixels tall, and the list is one
 * pixel taller than its rows.
 */
#include "ChoosingFixture.h"

#include "editor/PresetMenuComponent.h"

namespace EditorTest
{
namespace
{

using Tolvern::Korvane::PresetMenuComponent;
using Tolvern::Korvane::PresetMenuListComponent;
using Tolvern::Korvane::SimpleOverlayComponent;

class PresetMenuTest : public ChoosingTest
{
protected:
    /** A new instance with these user preset files, and a menu as the editor builds and places it. */
    void build (const juce::StringArray& userPresets = {}, const juce::String& selected = {})
    {
        // The menu was built on *list, so it is destroyed before the list.
        menu.reset();
        list.reset();

        for (const auto& name : userPresets)
            writeFile (name + ".xml", PresetFixture::presetText (name));

        makeHandler();

        // The preset is loaded before the list is built, so the list starts with it selected.
        if (selected.isNotEmpty())
            handler->load (selected);

        window.addChildComponent (overlay);
        overlay.setBounds (window.getLocalBounds());
        // A toggling button lets the menu's closing be seen in its toggle state.
        presetsButton.setClickingTogglesState (true);
        window.addAndMakeVisible (presetsButton);
        presetsButton.setBounds (196, 8, 224, 24);

        list = std::make_unique<PresetMenuListComponent> (*handler, lookAndFeel);
        menu = std::make_unique<PresetMenuComponent> (*list, overlay, presetsButton, lookAndFeel);
        window.addChildComponent (*menu);
        // The menu's height comes from the list's; for the full factory list it is 294, the
        // largest size.
        menu->setBounds (171, 11, 274, PresetMenuComponent::heightFor (list->getListHeight()));

        list->onNewPreset = [this] { events.add ("new"); };
        list->onDeletePreset = [this] (const juce::String& name) { events.add ("delete " + name); };
    }

    void openMenu()
    {
        // The toggle is set without notification, so no button handler runs; open then shows the
        // menu.
        presetsButton.setToggleState (true, juce::dontSendNotification);
        menu->open();
    }

    /** The middle of a row's text, in the list. */
    static juce::Point<float> rowPoint (int row, float x = 100.0f) { return { x, 24.0f * (float) row + 12.0f }; }

    /** A press and a release in the list, the pointer moved to the press first. */
    void clickList (juce::Point<float> press, juce::Point<float> release)
    {
        // The pointer moves first, so the list's hover row matches the press, as a real pointer
        // would have it.
        list->mouseMove (mouseEventAt (*list, press));
        list->mouseDown (mouseEventAt (*list, press));
        list->mouseUp (mouseEventAt (*list, release, juce::ModifierKeys::noModifiers));
    }

    void clickList (juce::Point<float> at) { clickList (at, at); }

    SimpleOverlayComponent overlay;
    juce::TextButton presetsButton { "Presets" };
    std::unique_ptr<PresetMenuListComponent> list;
    std::unique_ptr<PresetMenuComponent> menu;
    juce::StringArray events;
};

TEST_F (PresetMenuTest, FactoryPresetsFillAScrollingMenuOfTheLargestSize)
{
    build();

    // There are 41 factory presets plus New: 42 rows of 24 plus one pixel gives 1009.
    EXPECT_EQ (list->getPresetNames().size(), 41u);
    EXPECT_EQ (list->getNumUserPresets(), 0);
    EXPECT_EQ (list->getListHeight(), 1009);
    EXPECT_EQ (list->getBounds(), juce::Rectangle<int> (0, 0, 224, 1009));
    // Indices count presets only. With New at row 0, index 3 is row 4, at y 4 × 24 = 96.
    EXPECT_EQ (list->getSelectedIndex(), 3); // "Elevator Speaker"
    EXPECT_EQ (list->getSelectedRowY(), 96);

    EXPECT_EQ (menu->getBounds(), juce::Rectangle<int> (171, 11, 274, 294));
    auto& viewport = menu->getViewport();
    EXPECT_EQ (viewport.getBounds(), juce::Rectangle<int> (25, 29, 232, 236));
    EXPECT_TRUE (viewport.getVerticalScrollBar().isVisible());
    // The scroll bar sits at x 216, inside the list's 224-pixel width, not at the viewport's right
    // edge.
    EXPECT_EQ (viewport.getVerticalScrollBar().getBounds(), juce::Rectangle<int> (216, 0, 8, 236));
    EXPECT_FALSE (viewport.getHorizontalScrollBar().isVisible());

    // The separator lies directly under "New".
    EXPECT_TRUE (coloursMatch (pixelAt (*list, 100, 24), lookAndFeel.menuSeparatorColour));
    EXPECT_TRUE (coloursMatch (pixelAt (*list, 100, 25), lookAndFeel.popupBackgroundColour));
}

TEST_F (PresetMenuTest, TheFirstOpeningShowsTheSelectedRowAndLaterOnesKeepThePosition)
{
    // Elevator Speaker, at row 4, is already in view at position 0; Walkie Talkie, Outdoor needs
    // the view scrolled to 772.
    const struct { const char* selected; int viewY; } cases[] { { "Elevator Speaker", 0 }, { "Walkie Talkie, Outdoor", 772 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.selected);
        // Each build makes a new menu, so each case sees a first opening.
        build ({}, c.selected);
        openMenu();
        EXPECT_EQ (menu->getViewport().getViewPositionY(), c.viewY);
    }

    // Closed and opened again, the menu stays where the user left it.
    menu->getViewport().setViewPosition (0, 300);
    menu->close();
    menu->getViewport().setViewPosition (0, 0);
    openMenu();
    EXPECT_EQ (menu->getViewport().getViewPositionY(), 300);
}

TEST_F (PresetMenuTest, OpeningAndClosing)
{
    build();
    openMenu();

    EXPECT_TRUE (menu->isVisible());
    EXPECT_TRUE (overlay.isVisible());
    // Opening stacks the overlay, the Presets button and the menu in that order, so the button
    // lies above the overlay and below the menu.
    EXPECT_EQ (window.getIndexOfChildComponent (&overlay) + 1, window.getIndexOfChildComponent (&presetsButton));
    EXPECT_EQ (window.getIndexOfChildComponent (&presetsButton) + 1, window.getIndexOfChildComponent (menu.get()));

    // A press on the overlay closes the menu, hides the overlay and turns the button's toggle off.
    overlay.mouseDown (mouseEventAt (overlay, { 10, 200 }));
    EXPECT_FALSE (menu->isVisible());
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_FALSE (presetsButton.getToggleState());
}

TEST_F (PresetMenuTest, UserPresetsComeFirstWithADeleteIconWhileHovered)
{
    build ({ "Beta", "Alpha" }, "Alpha");

    // Alpha comes first although its file was written after Beta's. Index 2 is the first factory
    // preset.
    EXPECT_EQ (list->getPresetNames()[0], "Alpha");
    EXPECT_EQ (list->getPresetNames()[1], "Beta");
    EXPECT_EQ (list->getPresetNames()[2], "Room");
    EXPECT_EQ (list->getNumUserPresets(), 2);
    // 2 user presets + New + 41 factory presets = 44 rows. 24 × 43 + 25 equals 44 × 24 + 1.
    EXPECT_EQ (list->getListHeight(), 24 * 43 + 25);
    // With two user presets above it, the separator moves from y 24 to y 72, under row 2.
    EXPECT_TRUE (coloursMatch (pixelAt (*list, 100, 72), lookAndFeel.menuSeparatorColour));
    EXPECT_TRUE (coloursMatch (pixelAt (*list, 100, 71), lookAndFeel.popupBackgroundColour));

    // Only the user preset rows 1 and 2 show a delete icon; New and the factory rows never do.
    const struct { int row; bool shown; } cases[] { { 0, false }, { 1, true }, { 2, true }, { 3, false }, { 40, false } };

    for (const auto& c : cases)
    {
        list->mouseMove (mouseEventAt (*list, rowPoint (c.row)));
        EXPECT_EQ (list->isDeleteIconShown(), c.shown) << c.row;
        EXPECT_EQ (list->getHoverRow(), c.row);

        if (c.shown)
        {
            // A 16-pixel icon 4 below the row top, at x 198, has its centre at (206, 24 × row +
            // 12), the point the click test aims at.
            EXPECT_EQ (list->getDeleteIconBounds(), juce::Rectangle<int> (198, 24 * c.row + 4, 16, 16));
        }
    }

    // Leaving the list clears the hover row to -1 and hides the icon.
    list->mouseExit (mouseEventAt (*list, { 300, 300 }));
    EXPECT_EQ (list->getHoverRow(), -1);
    EXPECT_FALSE (list->isDeleteIconShown());
}

TEST_F (PresetMenuTest, ClicksCloseTheMenuAndActOnTheRowUnderTheRelease)
{
    build ({ "Alpha", "Beta" });
    const auto deleteIcon = [] (int row) { return juce::Point<float> (206, 24.0f * (float) row + 12.0f); };

    struct Case
    {
        const char* what;
        juce::Point<float> press, release;
        const char* event;
        const char* selected;
    };

    // The row under the release decides what happens. A release above the list counts as New, and
    // one below it counts as the last row, Walkie Talkie, Outdoor. The selection carries over
    // between cases: New loads nothing, so Beta stays selected after it.
    const Case cases[] {
        { "New", rowPoint (0), rowPoint (0), "new", "Elevator Speaker" },
        { "delete icon", deleteIcon (2), deleteIcon (2), "delete Beta", "Elevator Speaker" },
        { "user preset", rowPoint (1), rowPoint (1), nullptr, "Alpha" },
        { "factory preset", rowPoint (3), rowPoint (3), nullptr, "Room" },
        { "pressed on a delete icon, released on another row", deleteIcon (1), rowPoint (2), nullptr, "Beta" },
        { "released above the list", rowPoint (5), { 100, -40 }, "new", "Beta" },
        { "released below the list", rowPoint (5), { 100, 2000 }, nullptr, "Walkie Talkie, Outdoor" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        events.clear();
        openMenu();
        clickList (c.press, c.release);

        EXPECT_FALSE (menu->isVisible());
        EXPECT_FALSE (presetsButton.getToggleState());
        EXPECT_EQ (events, c.event != nullptr ? juce::StringArray (c.event) : juce::StringArray());
        EXPECT_EQ (selectedNames(), juce::StringArray (c.selected));

        // The list follows the load at once, on the message thread.
        const auto& names = list->getPresetNames();
        // The list's selected index must name the same preset the handler selected.
        EXPECT_EQ (names[(size_t) list->getSelectedIndex()], c.selected);
    }

    // The delete icon only reports the name through onDeletePreset; the files stay.
    EXPECT_EQ (list->getNumUserPresets(), 2) << "nothing was deleted by the list itself";
}

TEST_F (PresetMenuTest, TheListRebuildsWhenTheHandlerChangesItsListsAndStopsWithTheList)
{
    build();
    // The handler's change notice rebuilds the list, and the new preset is selected at index 0.
    handler->saveUserPreset ("Mine");
    EXPECT_EQ (list->getPresetNames()[0], "Mine");
    EXPECT_EQ (list->getSelectedIndex(), 0);
    EXPECT_EQ (list->getListHeight(), 24 * 42 + 25);

    handler->remove ("Mine");
    EXPECT_EQ (list->getNumUserPresets(), 0);
    EXPECT_EQ (list->getListHeight(), 1009);

    menu.reset();
    list.reset();
    // Destroying the list clears the handler's callback, so the load after it reaches no destroyed
    // list.
    EXPECT_FALSE (handler->onPresetListChanged);
    handler->load ("Room");
}

} // namespace
} // namespace EditorTest
