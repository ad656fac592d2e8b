/*
 * A small dated badge. The constructor picks the first occasion whose day range holds today's
 * date, loads that occasion's sprite strip and shows the component. Showing it starts a timer that
 * steps through the strip's frames, and paint draws the current frame. A left click opens a page
 * on the maker's site through BrowserLauncher.
 */
#include "editor/EasterEggs.h"

#include "editor/BrowserLauncher.h"

#include <BinaryData.h>

namespace Tolvern::Korvane
{

bool EasterEgg::holds (juce::uint32 month, juce::uint32 day) const noexcept
{
    // Single-month range: both day bounds apply. For example, 10/25 to 10/31 holds October 28 but
    // not November 1.
    if (fromMonth == toMonth)
        return month == fromMonth && fromDay <= day && day <= toDay;

    // For ranges over several months, the first month is cut at fromDay, the last at toDay, and
    // the months in between hold every day.
    if (month == fromMonth)
        return day >= fromDay;

    if (month == toMonth)
        return day <= toDay;

    return fromMonth < month && month < toMonth;
}

EasterEggs::EasterEggs (std::chrono::system_clock::time_point now)
    : eggs { { { 1, 1, 1, 5, BinaryData::ee_newyear_png, BinaryData::ee_newyear_pngSize },
               { 4, 1, 4, 1, BinaryData::ee_aprilfools_png, BinaryData::ee_aprilfools_pngSize },
               { 9, 26, 9, 26, BinaryData::ee_birthday_png, BinaryData::ee_birthday_pngSize },
               { 10, 25, 10, 31, BinaryData::ee_halloween_png, BinaryData::ee_halloween_pngSize },
               { 12, 20, 12, 25, BinaryData::ee_xmas_png, BinaryData::ee_xmas_pngSize } } }
{
    // The badge starts hidden, so a day with no occasion leaves it invisible with no timer
    // running.
    setVisible (false);

    // system_clock counts from the UTC epoch, so flooring to whole days gives the UTC calendar
    // date, not the local one.
    const std::chrono::year_month_day today { std::chrono::floor<std::chrono::days> (now) };
    const auto month = (juce::uint32) (unsigned) today.month();
    const auto day = (juce::uint32) (unsigned) today.day();

    for (const auto& egg : eggs)
    {
        if (! egg.holds (month, day))
            continue;

        // The address of the embedded data serves as the cache key, so every badge showing the
        // same strip decodes it only once.
        const auto hash = (juce::int64) (juce::pointer_sized_int) egg.imageData;
        image = juce::ImageCache::getFromHashCode (hash);

        if (! image.isValid())
        {
            image = juce::ImageFileFormat::loadFrom (egg.imageData, (size_t) egg.imageSize);
            juce::ImageCache::addImageToCache (image, hash);
        }

        // Showing the badge calls visibilityChanged, which starts the animation timer.
        setVisible (true);
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        // The first match wins; later eggs are not checked.
        break;
    }
}

EasterEggs::~EasterEggs()
{
    // Stops the callbacks before the component's members go away.
    stopTimer();
}

void EasterEggs::visibilityChanged()
{
    // Hidden (no occasion today, or inside the maker's own host) it costs nothing.
    if (isVisible() && image.isValid())
        startTimer (frameIntervalMs);
    else
        stopTimer();
}

void EasterEggs::timerCallback()
{
    if (! isVisible())
        return;

    // The frame counter wraps at 48, so the 125 ms timer loops the whole strip every 6 seconds.
    frame = (frame + 1) % numFrames;
    repaint();
}

void EasterEggs::paint (juce::Graphics& g)
{
    if (! isVisible() || ! image.isValid())
        return;

    // Frame n is the 64-pixel square starting at x = 64·n in the horizontal strip; frame 3, for
    // example, starts at x 192. It is stretched to fill the component.
    const auto frameImage = image.getClippedImage ({ frameSize * frame, 0, frameSize, frameSize });
    g.drawImage (frameImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, false);
}

void EasterEggs::mouseUp (const juce::MouseEvent& event)
{
    if (! image.isValid() || ! event.mods.isLeftButtonDown())
        return;

    // The address is the site plus "surprise", with from=korvane added as a query parameter.
    BrowserLauncher::open (juce::URL (BrowserLauncher::website + "surprise").withParameter ("from", "korvane"));
}

} // namespace Tolvern::Korvane
