/*
 * Drives a WheelKnob and an OnOffToggleButton with synthetic mouse events, each bound to a JUCE
 * audio parameter through its attachment, and checks the resulting values, gesture counts, states
 * and painted pixels. Each fixture owns a LookAndFeel, the parameter, the control, its attachment
 * and a GestureCounter that tallies begun, ended and changed gestures on that parameter. After
 * every host-side parameter change the tests run the message loop before asserting, so the change
 * has reached the control first. Helpers track the pointer's y position so drags can be written as
 * relative steps.
 */
#include "EditorTestHelpers.h"

#include "editor/DiscreteValueAttachment.h"
#include "editor/OnOffToggleButton.h"
#include "editor/WheelKnobAttachment.h"

namespace Tolvern::Korvane
{
namespace
{

using EditorTest::mouseEventAt;

// Members are built in declaration order: the knob exists before the attachment that points at it,
// and the counter is attached to the parameter last.
class WheelKnobTest : public ::testing::Test
{
protected:
    WheelKnobTest()
    {
        knob->setSize (160, 160);
        EditorTest::pixelAt (*knob, 0, 0); // the hit path exists once the knob has been drawn
    }

    // The move comes first so the knob has a hover position before the button goes down. The press
    // height is remembered as the starting point for dragBy.
    void press (juce::Point<float> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        knob->mouseMove (mouseEventAt (*knob, at, {}));
        knob->mouseDown (mouseEventAt (*knob, at, mods));
        lastY = at.y;
    }

    // Steps add up from the press height and always drag at x 80. For example, a press at y 80
    // followed by dragBy (-50) twice sends drags at y 30 and then y -20, which is outside the
    // component.
    void dragBy (float dy, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        lastY += dy;
        knob->mouseDrag (mouseEventAt (*knob, { 80.0f, lastY }, mods));
    }

    void release() { knob->mouseUp (mouseEventAt (*knob, { 80.0f, lastY }, juce::ModifierKeys::leftButtonModifier)); }

    // The knob's value holds a var, so it is cast to double first and then narrowed to float.
    float knobValue() const { return (float) (double) knob->value.getValue(); }

    LookAndFeel lookAndFeel;
    // With a 0 to 1 range, normalised and plain values are the same, so parameter.get() can be
    // compared with the table's numbers directly.
    juce::AudioParameterFloat parameter { "SpeakerAmount", "Speaker Amount", 0.0f, 1.0f, 0.0f };
    std::unique_ptr<WheelKnob> knob = std::make_unique<WheelKnob> (lookAndFeel, juce::Image (juce::Image::RGB, 256, 256, true));
    std::unique_ptr<WheelKnobAttachment> attachment = std::make_unique<WheelKnobAttachment> (knob.get(), parameter);
    EditorTest::GestureCounter gestures { parameter };
    float lastY = 0.0f;
};

TEST_F (WheelKnobTest, DragTable)
{
    const juce::ModifierKeys shift (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    // In this table, 250 px spans the whole range, so 1 px is 0.004: 125 px up from 0 gives 0.5,
    // and 100 px down from 0.8 gives 0.4. Shift scales this by a tenth, so 250 px moves 0.1. In
    // the last case, 100 px up from 1.0 stays clamped at 1.0, and the 25 px back down takes effect
    // at once, giving 0.9 with no dead travel.
    const struct { const char* what; float start; std::vector<float> steps; bool fine; float expected; } cases[] = {
        { "250 px up covers the range", 0.0f, { -250.0f }, false, 1.0f },
        { "in small steps", 0.0f, { -50.0f, -50.0f, -25.0f }, false, 0.5f },
        { "down lowers", 0.8f, { 100.0f }, false, 0.4f },
        { "Shift: 250 px move 0.1", 0.5f, { -250.0f }, true, 0.6f },
        { "clamped at the top", 0.9f, { -500.0f }, false, 1.0f },
        { "clamped at the bottom", 0.1f, { 500.0f }, false, 0.0f },
        { "past the end and back acts at once", 1.0f, { -100.0f, 25.0f }, false, 0.9f },
    };

    for (const auto& c : cases)
    {
        // Each case starts from its own value, set as the host would set it, and the loop delivers
        // that value to the knob before the press.
        parameter.setValueNotifyingHost (c.start);
        EditorTest::runMessageLoop (5);
        const auto before = gestures.begun;

        press ({ 80.0f, 80.0f });
        ASSERT_EQ (knob->getState(), WheelKnob::dragging) << c.what;

        for (auto step : c.steps)
            dragBy (step, c.fine ? shift : juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));

        release();
        EXPECT_NEAR (knobValue(), c.expected, 1.0e-5f) << c.what;
        EXPECT_NEAR (parameter.get(), c.expected, 1.0e-5f) << c.what;
        // However many drag steps a case has, the drag is exactly one begin/end pair.
        EXPECT_EQ (gestures.begun - before, 1) << c.what;
        EXPECT_EQ (gestures.begun, gestures.ended) << c.what;
        // No mouseExit is sent, so after the release the pointer still counts as over the knob.
        EXPECT_EQ (knob->getState(), WheelKnob::hovered) << c.what;
    }
}

TEST_F (WheelKnobTest, PressesThatStartNoDrag)
{
    parameter.setValueNotifyingHost (0.5f);
    EditorTest::runMessageLoop (5);

    // On the arc band, in a corner, and on a disabled knob: no gesture and no change, however the pointer moves.
    for (const auto& at : { juce::Point<float> (80.0f, 4.0f), juce::Point<float> (2.0f, 2.0f) })
    {
        // (80, 4) lies in the arc band at the top edge, and (2, 2) lies outside the round face.
        // Neither point starts a drag, so the 200 px drag that follows is ignored.
        press (at);
        dragBy (-200.0f);
        release();
    }

    // A disabled knob ignores even a press at its centre.
    knob->setEnabled (false);
    press ({ 80.0f, 80.0f });
    dragBy (-200.0f);
    release();

    EXPECT_FLOAT_EQ (knobValue(), 0.5f);
    EXPECT_FLOAT_EQ (parameter.get(), 0.5f);
    EXPECT_EQ (gestures.begun, 0);
}

TEST_F (WheelKnobTest, ADoubleClickIsTwoEmptyGesturesAndTheWheelDoesNothing)
{
    // A press and release with no drag still opens and closes a gesture, with no value change in
    // between.
    for (int click = 1; click <= 2; ++click)
    {
        press ({ 80.0f, 80.0f });
        release();
    }

    // The wheel details are deltaX 0, deltaY 1, and not reversed, smooth or inertial. The knob
    // does not react to the wheel.
    knob->mouseWheelMove (mouseEventAt (*knob, { 80.0f, 80.0f }, {}), juce::MouseWheelDetails { 0.0f, 1.0f, false, false, false });
    EXPECT_EQ (gestures.begun, 2);
    EXPECT_EQ (gestures.ended, 2);
    EXPECT_EQ (gestures.changes, 0);
    EXPECT_FLOAT_EQ (parameter.get(), 0.0f);
}

// Automation switching the section off mid-drag, or the window closing mid-drag, still ends the gesture.
TEST_F (WheelKnobTest, AGestureEndsWhenTheKnobIsDisabledOrDestroyedMidDrag)
{
    press ({ 80.0f, 80.0f });
    dragBy (-25.0f);
    // Disabling the knob ends the open gesture immediately and drops the knob to idle, so the
    // later mouseUp has nothing left to end.
    knob->setEnabled (false);
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);
    EXPECT_EQ (knob->getState(), WheelKnob::idle);
    release();
    EXPECT_EQ (gestures.ended, 1) << "the release after it ends nothing more";

    knob->setEnabled (true);
    press ({ 80.0f, 80.0f });
    dragBy (-25.0f);
    // The attachment is destroyed before the knob it points at. Once both are gone, the second
    // gesture has also been ended.
    attachment.reset();
    knob.reset();
    EXPECT_EQ (gestures.begun, 2);
    EXPECT_EQ (gestures.ended, 2);
}

// 50 px up from 0 gives 0.2, and then the host jumps the knob to 0.9. The next 25 px adds 0.1 to
// the drag's own 0.2, giving 0.3, not 1.0.
TEST_F (WheelKnobTest, AutomationDuringADragMovesTheKnobButTheDragContinuesFromItsOwnValue)
{
    press ({ 80.0f, 80.0f });
    dragBy (-50.0f);
    parameter.setValueNotifyingHost (0.9f);
    EditorTest::runMessageLoop (5);
    EXPECT_FLOAT_EQ (knobValue(), 0.9f);

    dragBy (-25.0f);
    EXPECT_NEAR (knobValue(), 0.3f, 1.0e-5f);
    release();
}

TEST_F (WheelKnobTest, DisabledKnobDrawsGreyAndLeavesTheSharedIconWhite)
{
    // The white icon stands in for one drawable shared between knobs. Greying it while disabled
    // must not overwrite its fill, which the re-enable check below confirms.
    auto icon = std::make_unique<juce::DrawableRectangle>();
    icon->setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, 20.0f, 20.0f)));
    icon->setFill (juce::Colours::white);
    knob->setIcon (icon.get());
    // At 1.0 the arc reaches round to its top-centre pixel (80, 6), which the next check samples.
    parameter.setValueNotifyingHost (1.0f);
    EditorTest::runMessageLoop (5);

    EXPECT_TRUE (EditorTest::coloursMatch (EditorTest::pixelAt (*knob, 80, 6), lookAndFeel.accentColour)) << "arc";
    EXPECT_TRUE (EditorTest::coloursMatch (EditorTest::pixelAt (*knob, 80, 80), juce::Colours::white)) << "icon";

    knob->setEnabled (false);
    EXPECT_TRUE (EditorTest::coloursMatch (EditorTest::pixelAt (*knob, 80, 6), juce::Colour (0xff666666))) << "arc";
    EXPECT_TRUE (EditorTest::coloursMatch (EditorTest::pixelAt (*knob, 80, 80), juce::Colour (0xffa3a3a3))) << "icon";

    knob->setEnabled (true);
    EXPECT_TRUE (EditorTest::coloursMatch (EditorTest::pixelAt (*knob, 80, 80), juce::Colours::white)) << "icon restored";
    // This clears the knob's raw pointer to the icon before the local unique_ptr frees it at the
    // end of the test.
    knob->setIcon (nullptr);
}

// The button is 32 × 32. It is painted once in the constructor, as the knob fixture does.
class SwitchTest : public ::testing::Test
{
protected:
    SwitchTest()
    {
        button.setSize (32, 32);
        EditorTest::pixelAt (button, 0, 0);
    }

    // The click sends no move or exit events, then runs the loop so the resulting parameter change
    // arrives before the assertions.
    void click (juce::Point<float> down, juce::Point<float> up)
    {
        button.mouseDown (mouseEventAt (button, down));
        button.mouseUp (mouseEventAt (button, up));
        EditorTest::runMessageLoop (5);
    }

    LookAndFeel lookAndFeel;
    juce::AudioParameterBool parameter { "SpeakerActive", "Speaker Active", false };
    OnOffToggleButton button { lookAndFeel };
    DiscreteValueAttachment<OnOffToggleButton> attachment { parameter, &button, nullptr };
    EditorTest::GestureCounter gestures { parameter };
};

TEST_F (SwitchTest, PressAndReleaseTable)
{
    const juce::Point<float> inside (16.0f, 16.0f), outside (1.0f, 1.0f);
    // Only a press and release that are both inside the button flip it and make a gesture.
    // Starting or ending at (1, 1) does neither.
    const struct { juce::Point<float> down, up; bool flips; } cases[] = {
        { inside, inside, true }, { inside, outside, false }, { outside, inside, false }, { outside, outside, false },
    };

    for (const auto& c : cases)
    {
        const auto before = parameter.get();
        const auto gesturesBefore = gestures.begun;
        click (c.down, c.up);
        EXPECT_EQ (parameter.get() != before, c.flips);
        EXPECT_EQ (gestures.begun - gesturesBefore, c.flips ? 1 : 0);
        EXPECT_EQ (gestures.begun, gestures.ended);
    }

    // Only the first case flipped the button, so it ends up on. No mouseExit is ever sent, so it
    // still counts as hovered.
    EXPECT_EQ (button.getState(), OnOffToggleButton::onHovered);
    EXPECT_TRUE (EditorTest::coloursMatch (EditorTest::pixelAt (button, 6, 16), lookAndFeel.accentColour.withMultipliedLightness (1.05f)));
}

TEST_F (SwitchTest, HostChangesKeepTheHoverAndSendNothingBack)
{
    // Hover is set by the pointer. The host changes below swap only the on/off half of the state.
    button.mouseMove (mouseEventAt (button, { 16.0f, 16.0f }, {}));
    EXPECT_EQ (button.getState(), OnOffToggleButton::offHovered);

    parameter.setValueNotifyingHost (1.0f);
    EditorTest::runMessageLoop (5);
    EXPECT_EQ (button.getState(), OnOffToggleButton::onHovered);
    parameter.setValueNotifyingHost (0.0f);
    EditorTest::runMessageLoop (5);
    EXPECT_EQ (button.getState(), OnOffToggleButton::offHovered);
    EXPECT_TRUE (EditorTest::coloursMatch (EditorTest::pixelAt (button, 6, 16), juce::Colour (0xff535353)));
    // Host changes reach the button without a gesture being sent back to the parameter.
    EXPECT_EQ (gestures.begun, 0);

    // (40, 40) lies outside the 32 × 32 button, so the exit drops the hover.
    button.mouseExit (mouseEventAt (button, { 40.0f, 40.0f }, {}));
    EXPECT_EQ (button.getState(), OnOffToggleButton::offIdle);
    EXPECT_TRUE (EditorTest::coloursMatch (EditorTest::pixelAt (button, 6, 16), juce::Colour (0xff4a4a4a)));
}

} // namespace
} // namespace Tolvern::Korvane
