/*
 * Shows a one-button message popup on top of PopupComponent. The constructor styles and wires the
 * button, and open shows the popup over the shared overlay at the dialog bounds. paint draws the
 * title and the wrapped message. A click closes the popup and the overlay, then runs the stored
 * callback, so that callback may open another popup on the same overlay.
 */
#include "editor/MessageOkDialog.h"

namespace Tolvern::Korvane
{

MessageOkDialog::MessageOkDialog (SimpleOverlayComponent& overlayToUse, LookAndFeel& lf, const juce::String& titleText,
                                  const juce::String& messageText, const juce::String& buttonLabel,
                                  std::function<void()> onClicked)
    : PopupComponent (lf),
      message (messageText),
      title (titleText),
      buttonText (buttonLabel),
      onButtonClicked (std::move (onClicked)),
      overlay (overlayToUse)
{
    addAndMakeVisible (button);
    button.setButtonText (buttonText);
    button.setEnabled (true);

    // The normal and toggled-on backgrounds share the accent colour, and the text is white in
    // both, so the button looks the same in either toggle state.
    button.setColour (juce::TextButton::buttonColourId, lookAndFeel.accentColour);
    button.setColour (juce::TextButton::buttonOnColourId, lookAndFeel.accentColour);
    button.setColour (LookAndFeel::buttonOverColourId, juce::Colour (0xff1184ff));
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::white);

    // The dialog receives its own button's clicks through buttonClicked.
    button.addListener (this);
}

void MessageOkDialog::open()
{
    openAsDialog (overlay, bounds);
}

void MessageOkDialog::resized()
{
    // Fixed position inside the dialog; the button does not follow the component's size.
    button.setBounds (117, 129, 136, 32);
}

void MessageOkDialog::paint (juce::Graphics& g)
{
    PopupComponent::paint (g);

    paintTitle (g, title);

    g.setColour (lookAndFeel.secondaryTextColour);
    g.setFont (lookAndFeel.getPopupMenuFont());

    // An empty message leaves only the title; owners fill message before calling open.
    if (message.isEmpty())
        return;

    // Wraps at the body width less 32, clamped at zero so a narrow body never gives a negative
    // width; e.g. a 370-wide body wraps at 338.
    g.drawMultiLineText (message, 41, 81, juce::jmax (0, getBody().getWidth() - 32), juce::Justification::horizontallyCentred, 0.0f);
}

void MessageOkDialog::buttonClicked (juce::Button*)
{
    // Closing comes first so that a callback which opens another popup on the same overlay is not
    // hidden again by this close.
    closeWithOverlay (overlay);

    if (onButtonClicked)
        onButtonClicked();
}

} // namespace Tolvern::Korvane
