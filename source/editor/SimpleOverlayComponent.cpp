/*
 * A full-size layer that fills itself with the plug-in LookAndFeel's overlay colour and runs
 * onClick, when one is set, on every press.
 */
#include "editor/SimpleOverlayComponent.h"

#include "editor/LookAndFeel.h"

namespace Tolvern::Korvane
{

SimpleOverlayComponent::SimpleOverlayComponent()
{
    setInterceptsMouseClicks (true, true);
}

void SimpleOverlayComponent::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

void SimpleOverlayComponent::paint (juce::Graphics& g)
{
    // Under any other look nothing is painted, so the layer stays see-through.
    if (auto* plugInLook = dynamic_cast<LookAndFeel*> (&getLookAndFeel()))
        g.fillAll (plugInLook->overlayColour);
}

} // namespace Tolvern::Korvane
