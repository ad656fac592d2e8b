#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tolvern::Korvane
{

/** A viewport that keeps itself 232 pixels wide and draws its vertical scroll bar 8 pixels left of the usual
    place, over the right edge of its 224-pixel content. Message thread only. */
class ViewportEx : public juce::Viewport
{
public:
    using juce::Viewport::Viewport;

    static constexpr int contentWidth = 224;
    static constexpr int viewWidth = 232;
    static constexpr int scrollBarShift = 8;

    void resized() override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

private:
    void widen();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewportEx)
};

} // namespace Tolvern::Korvane
