/*
 * Holds the viewport at viewWidth after every resize and moves its vertical scroll bar
 * scrollBarShift pixels left, over the content's right edge.
 */
#include "editor/ViewportEx.h"

namespace Tolvern::Korvane
{

void ViewportEx::resized()
{
    juce::Viewport::resized();
    widen();
}

void ViewportEx::componentMovedOrResized (juce::Component&, bool, bool)
{
    setBounds (getX(), getY(), contentWidth, getHeight());
    widen();
}

void ViewportEx::widen()
{
    // Widening and shifting happen only while the viewport is narrower than viewWidth.
    if (getWidth() >= viewWidth)
        return;

    setBounds (getX(), getY(), viewWidth, getHeight());

    auto& bar = getVerticalScrollBar();
    bar.setBounds (bar.getX() - scrollBarShift, bar.getY(), bar.getWidth(), bar.getHeight());
}

} // namespace Tolvern::Korvane
