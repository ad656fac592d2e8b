/*
 * Shows the product's about dialog on the shared overlay: the title, a version line, a link to the
 * maker's site and a Close button. The constructor styles the button and sizes the component from
 * its own copy of the dialog bounds. open() then shows it as a dialog over the overlay. The button
 * click is what closes it again.
 */
#include "editor/AboutBoxComponent.h"

#include "editor/BrowserLauncher.h"

namespace Tolvern::Korvane
{

AboutBoxComponent::AboutBoxComponent (LookAndFeel& lf, SimpleOverlayComponent& overlayToUse)
    : PopupComponent (lf),
      overlay (overlayToUse),
      link (BrowserLauncher::website, juce::URL (BrowserLauncher::website).getDomain(), lf)
{
    // The Close button takes the secondary button colours, so it looks different from the main
    // action buttons.
    closeButton.setColour (juce::TextButton::buttonColourId, lookAndFeel.secondaryButtonColour);
    closeButton.setColour (juce::TextButton::buttonOnColourId, lookAndFeel.secondaryButtonOverColour);
    closeButton.setColour (LookAndFeel::buttonOverColourId, lookAndFeel.secondaryButtonOverColour);
    closeButton.setColour (juce::TextButton::textColourOffId, lookAndFeel.foregroundColour);
    closeButton.setColour (juce::TextButton::textColourOnId, lookAndFeel.foregroundColour);
    closeButton.setButtonText ("Close");
    // The button clicks come back to buttonClicked(), the only listener method here.
    closeButton.addListener (this);

    addAndMakeVisible (closeButton);
    addAndMakeVisible (link);
    // The size must be set before open(), because the dialog is placed using these same bounds.
    setSize (bounds.getWidth(), bounds.getHeight());
}

void AboutBoxComponent::open()
{
    openAsDialog (overlay, bounds);
}

void AboutBoxComponent::resized()
{
    // The layout uses fixed coordinates inside the dialog: title, then the version line at y 77,
    // the link at 95 and Close at 129, all 280 wide starting at x 45.
    closeButton.setBounds (45, 129, 280, 32);
    // This 10-pixel box is only a centre: LinkLabel::resized shrinks or grows itself to its text
    // around it.
    link.setBounds (45, 95, 280, 10);
}

void AboutBoxComponent::paint (juce::Graphics& g)
{
    PopupComponent::paint (g);

    paintTitle (g, "Korvane");

    g.setFont (lookAndFeel.regularFont->withPointHeight (12.0f));
    g.setColour (juce::Colour (0xffa9a9a9));
    // The platform part is a fixed literal, so the line reads like "v1.2.3 (Linux)".
    g.drawText (juce::String ("v") + JucePlugin_VersionString + " (" + "Linux" + ")",
                juce::Rectangle<float> (45.0f, 77.0f, 280.0f, 10.0f), juce::Justification::horizontallyCentred, false);
}

void AboutBoxComponent::buttonClicked (juce::Button*)
{
    // Only the Close button has this listener, so any click closes the dialog along with its
    // overlay.
    closeWithOverlay (overlay);
}

} // namespace Tolvern::Korvane
