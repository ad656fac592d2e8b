/*
 * Sends every web-page request to one replaceable function and falls back to the desktop's default
 * browser when none is set.
 */
#include "editor/BrowserLauncher.h"

namespace Tolvern::Korvane
{

BrowserLauncher::Function& BrowserLauncher::replacement()
{
    // A function-local static is built on its first use, so it exists before any caller reaches
    // it.
    static Function function;
    return function;
}

void BrowserLauncher::open (const juce::URL& url)
{
    if (auto& function = replacement())
        function (url);
    else
        url.launchInDefaultBrowser();
}

void BrowserLauncher::replace (Function newReplacement)
{
    replacement() = std::move (newReplacement);
}

} // namespace Tolvern::Korvane
