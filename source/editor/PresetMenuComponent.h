#pragma once

#include "editor/PopupComponent.h"
#include "editor/PresetMenuListComponent.h"
#include "editor/ViewportEx.h"

namespace Tolvern::Korvane
{

/** The popup that drops down under the presets button with the preset list in a scrolling viewport. It sizes
    itself to the list, keeps its scroll position from one opening to the next (the first opening shows the
    selected preset), and closes on any click in the list, on the overlay or on the presets button.
    Message thread only.
*/
class PresetMenuComponent : public PopupComponent
{
public:
    static constexpr int menuWidth = 274;
    static constexpr int maxBodyHeight = 244;

    PresetMenuComponent (PresetMenuListComponent& list, SimpleOverlayComponent& overlay,
                         juce::Button& presetsButton, LookAndFeel& lookAndFeel);
    ~PresetMenuComponent() override;

    void resized() override;

    /** Shows the menu above the overlay with the presets button between them, so the button stays clickable. */
    void open();

    /** Remembers the scroll position, hides the menu and the overlay and sets the presets button off. */
    void close();

    /** The menu's height for a list of that height. */
    static int heightFor (int listHeight);

    juce::Viewport& getViewport() noexcept { return viewport; }

private:
    SimpleOverlayComponent& overlay;
    juce::Button& presetsButton;
    PresetMenuListComponent& list;
    ViewportEx viewport;
    int lastViewY = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetMenuComponent)
};

} // namespace Tolvern::Korvane
