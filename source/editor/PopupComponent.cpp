/*
 * Draws the framed body shared by the dialogs and menus and opens or closes it together with the
 * overlay. The constructor installs a drop-shadow effect that the destructor removes again, and
 * the shadow is drawn into the transparent margin around the body. paint draws the edge and fill
 * under the children, and paintOverChildren adds a thin outline on top of them. hitTest answers
 * only inside the body, so presses in the margin go to whatever lies behind.
 */
#include "editor/PopupComponent.h"

namespace Tolvern::Korvane
{

PopupComponent::PopupComponent (LookAndFeel& lf)
    : lookAndFeel (lf),
      dropShadow (std::make_unique<juce::DropShadowEffect>())
{
    dropShadow->setShadowProperties (juce::DropShadow (lookAndFeel.popupShadowColour, 12, { 0, 4 }));
    setComponentEffect (dropShadow.get());
}

PopupComponent::~PopupComponent()
{
    // Members are destroyed after this body runs, so the effect is detached here, before
    // dropShadow deletes it.
    setComponentEffect (nullptr);
}

void PopupComponent::openAsDialog (SimpleOverlayComponent& overlay, juce::Rectangle<int> bounds)
{
    setBounds (bounds);
    overlay.toBehind (this);
    overlay.setVisible (true);
    // With no onClick, a press on the overlay beside a dialog does nothing.
    overlay.onClick = nullptr;
    setVisible (true);
}

void PopupComponent::closeWithOverlay (SimpleOverlayComponent& overlay)
{
    setVisible (false);
    overlay.setVisible (false);
}

juce::Rectangle<int> PopupComponent::getBody() const
{
    // For dialogBounds, 370 × 206 gives a body of 25, 25, 320 × 156.
    return { margin, margin, juce::jmax (0, getWidth() - 2 * margin), juce::jmax (0, getHeight() - 2 * margin) };
}

bool PopupComponent::hitTest (int x, int y)
{
    const auto body = getBody();

    // For a 370-wide popup, x from 25 through 344 passes; x 24 or 345 falls in the margin.
    if (x <= margin - 1 || y <= margin - 1 || x >= margin + body.getWidth() || y >= margin + body.getHeight())
        return false;

    return juce::Component::hitTest (x, y);
}

void PopupComponent::paint (juce::Graphics& g)
{
    const auto body = getBody().toFloat();

    g.setColour (lookAndFeel.popupEdgeColour);
    // The wider stroke sits half a pixel outside the body, and the fill painted next covers its
    // inner part, so the edge shows as a rim outside the body.
    g.drawRoundedRectangle (body.getX() - 0.5f, body.getY() - 0.5f, body.getWidth() + 1.0f, body.getHeight() + 1.0f, 4.0f, 2.0f);

    g.setColour (lookAndFeel.popupBackgroundColour);
    g.fillRoundedRectangle (body, 4.0f);
}

void PopupComponent::paintOverChildren (juce::Graphics& g)
{
    // Painted after the children, so a child reaching the body's edge cannot cover the outline.
    g.setColour (lookAndFeel.popupOutlineColour);
    g.drawRoundedRectangle (getBody().toFloat(), 4.0f, 1.0f);
}

void PopupComponent::paintTitle (juce::Graphics& g, const juce::String& title) const
{
    g.setFont (lookAndFeel.semiBoldFont->withPointHeight (16.0f));
    g.setColour (lookAndFeel.titleColour);
    // With a 25-pixel margin, x 45 and width 280 leave 20 pixels on each side of a 320-wide body.
    g.drawText (title, juce::Rectangle<float> (45.0f, 45.0f, 280.0f, 12.0f), juce::Justification::horizontallyCentred, false);
}

} // namespace Tolvern::Korvane
