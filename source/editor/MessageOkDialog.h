#pragma once

#include "editor/PopupComponent.h"
#include "editor/TextButtonEx.h"

#include <functional>

namespace Tolvern::Korvane
{

/** A popup with a title, a wrapped message and one button. The button hides the dialog and the overlay,
    then runs onButtonClicked, which may open another popup. Message thread only. */
class MessageOkDialog : public PopupComponent,
                        private juce::Button::Listener
{
public:
    MessageOkDialog (SimpleOverlayComponent& overlay, LookAndFeel& lookAndFeel, const juce::String& title,
                     const juce::String& message, const juce::String& buttonText,
                     std::function<void()> onButtonClicked);

    /** Read by every paint, so the owner may change it before open. */
    juce::String message;

    void open();

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The dialog's one button, for tests and for whoever drives the dialog. */
    juce::Button& getButton() { return button; }

private:
    void buttonClicked (juce::Button*) override;

    juce::String title;
    juce::String buttonText;
    std::function<void()> onButtonClicked;
    TextButtonEx button { TextButtonEx::dialogStyle };
    juce::Rectangle<int> bounds { dialogBounds };
    SimpleOverlayComponent& overlay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageOkDialog)
};

} // namespace Tolvern::Korvane
