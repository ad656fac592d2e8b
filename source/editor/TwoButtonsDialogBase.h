#pragma once

#include "editor/PopupComponent.h"
#include "editor/TextButtonEx.h"

namespace Tolvern::Korvane
{

/** A dialog popup with a title and two buttons side by side; a click on either hands onClose whether it was the
    right one, and the subclass hides the dialog. Message thread only. */
class TwoButtonsDialogBase : public PopupComponent,
                             public juce::Button::Listener
{
public:
    TwoButtonsDialogBase (SimpleOverlayComponent& overlay, LookAndFeel& lookAndFeel, const juce::String& title);
    ~TwoButtonsDialogBase() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** What a click on cancelButton (false) or confirmButton (true) does. */
    virtual void onClose (bool confirmed) = 0;

    void buttonClicked (juce::Button*) override;

    /** At the dialogs' place, the overlay directly behind it doing nothing on a click. */
    void open();

    TextButtonEx cancelButton { TextButtonEx::dialogStyle };
    TextButtonEx confirmButton { TextButtonEx::dialogStyle };

protected:
    /** Hides the dialog and the overlay. */
    void hideWithOverlay();

    /** The "Cancel" of both dialogs. */
    void makeCancelButton();

private:
    juce::String title;
    juce::Rectangle<int> bounds { dialogBounds };
    SimpleOverlayComponent& overlay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TwoButtonsDialogBase)
};

} // namespace Tolvern::Korvane
