#pragma once

#include "editor/LookAndFeel.h"

namespace Tolvern::Korvane
{

/** One line of clickable text that lights up under the mouse and opens its address. It keeps itself exactly
    as large as its text, centred on the box its parent gives it. Message thread only. */
class LinkLabel : public juce::Component
{
public:
    LinkLabel (const juce::String& url, const juce::String& text, LookAndFeel& lookAndFeel);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::Font getFont() const;

    juce::String url;
    juce::String text;
    LookAndFeel& lookAndFeel;
    bool hovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinkLabel)
};

} // namespace Tolvern::Korvane
