/*
 * A single line of link text that brightens while hovered and opens its address on mouse-up
 * through BrowserLauncher. resized keeps the component exactly the size of its text, centred on
 * whatever box it was given.
 */
#include "editor/LinkLabel.h"

#include "editor/BrowserLauncher.h"

#include <cmath>

namespace Tolvern::Korvane
{

LinkLabel::LinkLabel (const juce::String& address, const juce::String& shownText, LookAndFeel& lf)
    : url (address),
      text (shownText),
      lookAndFeel (lf)
{
}

juce::Font LinkLabel::getFont() const
{
    return lookAndFeel.regularFont->withPointHeight (12.0f);
}

void LinkLabel::mouseEnter (const juce::MouseEvent&)
{
    // The hover flag only changes the text colour, so a repaint is all that is needed.
    hovered = true;
    repaint();
}

void LinkLabel::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void LinkLabel::mouseUp (const juce::MouseEvent&)
{
    // Any mouse-up opens the link, whichever button was used.
    BrowserLauncher::open (juce::URL (url));
}

void LinkLabel::paint (juce::Graphics& g)
{
    g.setFont (getFont());
    g.setColour (hovered ? juce::Colours::white : juce::Colour (0xffd4d4d4));
    g.drawText (text, getLocalBounds().toFloat(), juce::Justification::horizontallyCentred, false);
}

void LinkLabel::resized()
{
    const auto font = getFont();
    const auto w = (int) std::ceil (font.getStringWidthFloat (text));
    const auto h = (int) std::ceil (font.getHeight());

    // setBounds calls resized again. On that second call the size already matches, so the
    // recursion stops. For example, a 40-pixel-wide text in a box at x 45, 280 wide ends up at x
    // 165.
    if (w != getWidth() || h != getHeight())
        setBounds (getX() + (getWidth() - w) / 2, getY() + (getHeight() - h) / 2, w, h);
}

} // namespace Tolvern::Korvane
