#pragma once

#include "editor/CustomComponent.h"

#include <functional>

namespace Tolvern::Korvane
{

/** The editor's one dimming layer, placed directly behind whichever popup is open.

    A press on it runs onClick: the preset menu closes itself this way, while a dialog empties onClick so
    that a press beside it does nothing. Paints with the plug-in's LookAndFeel, which it inherits from the
    editor. Message thread only.
*/
class SimpleOverlayComponent : public CustomComponent
{
public:
    SimpleOverlayComponent();

    std::function<void()> onClick;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleOverlayComponent)
};

} // namespace Tolvern::Korvane
