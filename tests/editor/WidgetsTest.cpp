#include "EditorTestHelpers.h"

#include "editor/DiscreteValueAttachment.h"
#include "editor/ViewportEx.h"

#include <thread>

namespace Tolvern::Korvane
{
namespace
{

struct ValueWidget
{
    juce::Value value { 0.0 };
};

struct AttachmentFixture : ::testing::Test
{
    juce::AudioParameterInt parameter { "Speaker", "Speaker", 0, 9, 0 };
    ValueWidget widget;
    DiscreteValueAttachment<ValueWidget> attachment { parameter, &widget, nullptr };
    EditorTest::GestureCounter counter { parameter };

    void setFromHost (int index) { parameter.setValueNotifyingHost (parameter.convertTo0to1 ((float) index)); }
};

TEST_F (AttachmentFixture, AUserChangeIsOneCompleteGestureAndAnUnchangedValueSendsNothing)
{
    widget.value = 4.0;
    EditorTest::runMessageLoop();
    EXPECT_EQ (parameter.get(), 4);
    EXPECT_EQ (counter.begun, 1);
    EXPECT_EQ (counter.ended, 1);

    widget.value = 4.0;
    widget.value = 2.0;
    widget.value = 4.0; // back to the parameter's value before the notice arrives
    EditorTest::runMessageLoop();
    EXPECT_EQ (counter.begun, 1);
    EXPECT_EQ (parameter.get(), 4);
}

TEST_F (AttachmentFixture, TheHostsChangesMoveTheWidgetWithoutGestures)
{
    std::thread ([this] { setFromHost (7); }).join();
    EditorTest::runMessageLoop();
    EXPECT_EQ ((int) widget.value.getValue(), 7);
    EXPECT_EQ (counter.begun, 0);
}

// The host sets 3 on the message thread, then 5 from its audio thread before the widget's Value has told
// its listeners about the 3: the 3 must not come back to the host as the user's choice.
TEST_F (AttachmentFixture, AValueWrittenByTheParameterIsNotSentBackAfterTheHostMovedOn)
{
    setFromHost (3);
    EXPECT_EQ ((int) widget.value.getValue(), 3);
    std::thread ([this] { setFromHost (5); }).join();
    EditorTest::runMessageLoop();

    EXPECT_EQ (parameter.get(), 5);
    EXPECT_EQ ((int) widget.value.getValue(), 5);
    EXPECT_EQ (counter.begun, 0);

    widget.value = 3.0; // the user may still choose the value the host once set
    EditorTest::runMessageLoop();
    EXPECT_EQ (parameter.get(), 3);
    EXPECT_EQ (counter.begun, 1);
}

TEST (ViewportExTest, Keeps232WideWithItsScrollBarShiftedWhateverTheContentDoes)
{
    juce::Component list;
    list.setSize (224, 1009);
    ViewportEx viewport;
    viewport.setScrollBarThickness (8);
    viewport.setScrollBarsShown (true, false, true, false);
    viewport.setViewedComponent (&list, false);
    viewport.setBounds (25, 29, 224, 236);

    const auto expectLayout = [&] (const char* when) {
        EXPECT_EQ (viewport.getWidth(), 232) << when;
        EXPECT_EQ (viewport.getVerticalScrollBar().getX(), 232 - 8 - 8) << when;
        EXPECT_EQ (viewport.getVerticalScrollBar().getWidth(), 8) << when;
    };

    expectLayout ("shown");
    viewport.setViewPosition (0, 300);
    expectLayout ("scrolled");
    EXPECT_EQ (viewport.getViewPositionY(), 300);
    list.setSize (224, 600);
    expectLayout ("shrunk");
    list.setSize (224, 1500);
    expectLayout ("grown");
}

} // namespace
} // namespace Tolvern::Korvane
