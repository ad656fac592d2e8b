#pragma once

#include "editor/LinkLabel.h"
#include "editor/PopupComponent.h"
#include "editor/TextButtonEx.h"

namespace Tolvern::Korvane
{

/** The popup the logo opens: product name, version and platform, a link to the maker's web site and "Close",
    the only way out. Message thread only. */
class AboutBoxComponent : public PopupComponent,
                          private juce::Button::Listener
{
public:
    AboutBoxComponent (LookAndFeel& lookAndFeel, SimpleOverlayComponent& overlay);

    void open();

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Button& getCloseButton() { return closeButton; }
    juce::Component& getLink() { return link; }

private:
    void buttonClicked (juce::Button*) override;

    SimpleOverlayComponent& overlay;
    juce::Rectangle<int> bounds { dialogBounds };
    LinkLabel link;
    TextButtonEx closeButton { TextButtonEx::aboutStyle };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutBoxComponent)
};

} // namespace Tolvern::Korvane
