#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace Tolvern::Korvane
{

/** The one way the editor opens a web page: the about box's link and the easter-egg badge go through it, so
    tests can see what would open without starting a browser. Message thread only. */
class BrowserLauncher
{
public:
    using Function = std::function<void (const juce::URL&)>;

    /** The maker's web site; the about box links to it. */
    static inline const juce::String website { "https://www.tolvern.example/" };

    /** Opens the address in the desktop's default browser, or hands it to the replacement. */
    static void open (const juce::URL& url);

    /** Replaces the browser; an empty function brings the desktop's back. */
    static void replace (Function replacement);

private:
    static Function& replacement();
};

} // namespace Tolvern::Korvane
