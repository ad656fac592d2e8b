#pragma once

#include "editor/LookAndFeel.h"
#include "editor/SimpleOverlayComponent.h"

namespace Tolvern::Korvane
{

/** The base of every framed popup: a rounded, shadowed body inside a transparent 25-pixel margin that
    carries the shadow and lets clicks through to the overlay behind. Subclasses draw inside the body,
    calling paint first. Invisible until its owner opens it. Message thread only.
*/
class PopupComponent : public juce::Component
{
public:
    static constexpr int margin = 25;

    /** Where the dialogs and the about box sit in the editor: centred, with a 320 × 156 body. */
    static inline const juce::Rectangle<int> dialogBounds { 31, 39, 370, 206 };

    explicit PopupComponent (LookAndFeel& lookAndFeel);
    ~PopupComponent() override;

    /** True only inside the body, and there as the framework's default decides. */
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;

protected:
    /** Opens as a dialog does: at these bounds, with the overlay directly behind and shown with an empty
        onClick, so that a press beside the body does nothing. Opening again only re-applies all that. */
    void openAsDialog (SimpleOverlayComponent& overlay, juce::Rectangle<int> bounds);

    /** Hides this popup and the overlay. */
    void closeWithOverlay (SimpleOverlayComponent& overlay);

    /** A dialog's title: centred in its top line, in the title colour. */
    void paintTitle (juce::Graphics& g, const juce::String& title) const;

    /** The local bounds less the margin, never negative. */
    juce::Rectangle<int> getBody() const;

    LookAndFeel& lookAndFeel;

private:
    std::unique_ptr<juce::DropShadowEffect> dropShadow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupComponent)
};

} // namespace Tolvern::Korvane
