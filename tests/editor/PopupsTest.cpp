/*
 * Checks the popup dialog built on MessageOkDialog. Opening it places a shared overlay directly
 * behind it. Its button hides both dialog and overlay before the callback runs, only its body
 * takes clicks, and it paints in the look-and-feel's colours. The fixture chains two dialogs over
 * one overlay, and the first dialog's button opens the second, so a test can watch the overlay
 * pass from one dialog to the next. All of them start as hidden children of a 432 by 284 window.
 */
#include "EditorTestHelpers.h"

#include "editor/MessageOkDialog.h"

namespace Tolvern::Korvane
{
namespace
{

struct PopupFixture : ::testing::Test
{
    PopupFixture()
    {
        // The window's look-and-feel reaches the dialogs as its children. The destructor clears it
        // again so the window holds no pointer to it while members are torn down.
        window.setLookAndFeel (&lookAndFeel);
        window.setSize (432, 284);
        window.setVisible (true);
        window.addChildComponent (overlay);
        overlay.setBounds (window.getLocalBounds());
        window.addChildComponent (first);
        window.addChildComponent (second);
    }

    ~PopupFixture() override { window.setLookAndFeel (nullptr); }

    LookAndFeel lookAndFeel;
    juce::Component window;
    SimpleOverlayComponent overlay;
    int secondClicks = 0;
    // second has an empty message and only counts its clicks. first has a message long enough to
    // wrap, and its button opens second.
    MessageOkDialog second { overlay, lookAndFeel, "Second", {}, "OK", [this] { ++secondClicks; } };
    MessageOkDialog first { overlay, lookAndFeel, "First", "A message long enough to wrap onto a second line of the dialog.",
                            "Continue", [this] { second.open(); } };

    int indexOf (juce::Component& c) { return window.getIndexOfChildComponent (&c); }
};

TEST_F (PopupFixture, OpeningPutsTheOverlayDirectlyBehindWithNoClickAction)
{
    // Any click action left on the overlay would fail the test. Opening twice must leave none,
    // which the check below confirms.
    overlay.onClick = [] { FAIL() << "a dialog's overlay does nothing"; };
    first.open();
    first.open();

    EXPECT_TRUE (first.isVisible());
    // (432 - 370) / 2 = 31 and (284 - 206) / 2 = 39, so the dialog is centred in the window.
    EXPECT_EQ (first.getBounds(), juce::Rectangle<int> (31, 39, 370, 206));
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (indexOf (overlay) + 1, indexOf (first));
    EXPECT_FALSE (overlay.onClick);

    // x 40 is inside the dialog's bounds, which start at 31, but within its 25-pixel margin, which
    // hitTest refuses, so the overlay takes it. At x 60, 29 pixels in, the press lands in the
    // body.
    EXPECT_EQ (window.getComponentAt (40, 100), &overlay) << "a press in the margin reaches the overlay";
    EXPECT_EQ (window.getComponentAt (60, 100), &first);
}

TEST_F (PopupFixture, TheButtonHidesDialogAndOverlayBeforeItsCallbackOpensTheNext)
{
    first.open();
    first.getButton().triggerClick();
    // Runs the message loop so any step the click queued has finished before the checks.
    EditorTest::runMessageLoop();

    EXPECT_FALSE (first.isVisible());
    EXPECT_TRUE (second.isVisible());
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (indexOf (overlay) + 1, indexOf (second));

    second.getButton().triggerClick();
    EditorTest::runMessageLoop();
    EXPECT_FALSE (second.isVisible());
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (secondClicks, 1);
}

TEST_F (PopupFixture, HitTestTakesOnlyTheBody)
{
    // At 370 by 206 the body spans x 25 to 344 and y 25 to 180, a 25-pixel margin on every side.
    // Each edge is probed from both sides.
    first.setBounds (0, 0, 370, 206);
    const struct { int x, y; bool hit; } cases[] = {
        { 24, 100, false }, { 25, 100, true }, { 344, 100, true }, { 345, 100, false },
        { 100, 24, false }, { 100, 25, true }, { 100, 180, true }, { 100, 181, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (first.hitTest (c.x, c.y), c.hit) << c.x << "," << c.y;

    // A width of 50 leaves nothing between two 25-pixel margins, so even the centre misses.
    first.setSize (50, 300);
    EXPECT_FALSE (first.hitTest (25, 100)) << "an empty body takes no clicks";
}

TEST_F (PopupFixture, PaintsBodyOverlayAndButtonInThePalette)
{
    first.open();
    const auto image = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);

    // (5, 5) lies outside the dialog and shows only the overlay, checked within a tolerance of 3.
    // The other two points are offset by the dialog's origin of 31, 39 and fall on the body and on
    // the button.
    EXPECT_TRUE (EditorTest::coloursMatch (image.getPixelAt (5, 5), lookAndFeel.overlayColour, 3));
    EXPECT_TRUE (EditorTest::coloursMatch (image.getPixelAt (31 + 40, 39 + 120), lookAndFeel.popupBackgroundColour));
    EXPECT_TRUE (EditorTest::coloursMatch (image.getPixelAt (31 + 120, 39 + 135), lookAndFeel.accentColour)) << "the button";
}

} // namespace
} // namespace Tolvern::Korvane
