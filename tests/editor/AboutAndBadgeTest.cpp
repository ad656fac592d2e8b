/*
 * Tests the date-driven badge and the about box. A small fixture replaces the browser launcher
 * with a recorder, so clicks can be checked without opening anything. A helper builds a UTC time
 * point for a given calendar day. The badge tests cover which days show which strip image, that
 * the switch follows the UTC day, that the frame counter wraps and stops while hidden, and that
 * only a left click on a visible badge opens a page. The about box test checks that its link is
 * sized to its text and opens the site on release.
 */
#include "EditorTestHelpers.h"

#include "editor/AboutBoxComponent.h"
#include "editor/BrowserLauncher.h"
#include "editor/EasterEggs.h"

#include <BinaryData.h>

namespace Tolvern::Korvane
{
namespace
{

using namespace std::chrono_literals;

/** Records the addresses the editor would open, instead of starting a browser. */
struct OpenedAddresses
{
    // Installs the recorder for the object's lifetime. The destructor resets the launcher to
    // nullptr, so later code is never handed a lambda that captures a destroyed object.
    OpenedAddresses() { BrowserLauncher::replace ([this] (const juce::URL& url) { addresses.add (url.toString (true)); }); }
    ~OpenedAddresses() { BrowserLauncher::replace (nullptr); }

    juce::StringArray addresses;
};

// Builds midnight of the given day from the year, month and day types and adds the time of day.
// Noon is the default, which keeps a case well inside its UTC day.
std::chrono::system_clock::time_point utc (int year, unsigned month, unsigned day, std::chrono::seconds timeOfDay = 12h)
{
    return std::chrono::sys_days { std::chrono::year { year } / std::chrono::month { month } / std::chrono::day { day } } + timeOfDay;
}

TEST (EasterEggsTest, DateTable)
{
    // Each case pairs a day with its expected strip; nullptr means no badge. The cases sit on the
    // first and last day of each occasion and on the days just outside it, plus one ordinary day.
    const struct { unsigned month, day; const void* strip; } cases[] = {
        { 1, 1, BinaryData::ee_newyear_png }, { 1, 5, BinaryData::ee_newyear_png }, { 1, 6, nullptr },
        { 12, 31, nullptr },
        { 3, 31, nullptr }, { 4, 1, BinaryData::ee_aprilfools_png }, { 4, 2, nullptr },
        { 9, 25, nullptr }, { 9, 26, BinaryData::ee_birthday_png }, { 9, 27, nullptr },
        { 10, 24, nullptr }, { 10, 25, BinaryData::ee_halloween_png }, { 10, 31, BinaryData::ee_halloween_png },
        { 11, 1, nullptr },
        { 12, 19, nullptr }, { 12, 20, BinaryData::ee_xmas_png }, { 12, 25, BinaryData::ee_xmas_png }, { 12, 26, nullptr },
        { 7, 15, nullptr },
    };

    for (const auto& c : cases)
    {
        const EasterEggs badge (utc (2027, c.month, c.day));
        EXPECT_EQ (badge.isVisible(), c.strip != nullptr) << c.month << "/" << c.day;

        if (c.strip == nullptr)
        {
            EXPECT_FALSE (badge.getImage().isValid()) << c.month << "/" << c.day;
            continue;
        }

        // Looks up the expected image in the cache, using the embedded strip's address as the hash
        // code. Equality means the badge holds exactly that cached image.
        const auto expected = juce::ImageCache::getFromHashCode ((juce::int64) (juce::pointer_sized_int) c.strip);
        EXPECT_EQ (badge.getImage(), expected) << c.month << "/" << c.day;
        EXPECT_EQ (badge.getImage().getWidth(), 3072);
    }
}

TEST (EasterEggsTest, TheDayIsTheUtcDay)
{
    // Checks the last second before and the first second inside each edge of the window, which
    // pins the switch to UTC midnight.
    EXPECT_FALSE (EasterEggs (utc (2027, 12, 19, 23h + 59min + 59s)).isVisible());
    EXPECT_TRUE (EasterEggs (utc (2027, 12, 20, 0s)).isVisible());
    EXPECT_TRUE (EasterEggs (utc (2027, 12, 25, 23h + 59min + 59s)).isVisible());
    EXPECT_FALSE (EasterEggs (utc (2027, 12, 26, 0s)).isVisible());
}

TEST (EasterEggsTest, FramesLoopAndOnlyALeftClickOpensThePage)
{
    OpenedAddresses opened;
    EasterEggs badge (utc (2027, 10, 30));
    badge.setSize (32, 32);

    // numFrames − 1 ticks move the frame from 0 to 47, and one more tick wraps it back to 0.
    for (int i = 0; i < EasterEggs::numFrames - 1; ++i)
        badge.timerCallback();

    EXPECT_EQ (badge.getFrame(), 47);
    badge.timerCallback();
    EXPECT_EQ (badge.getFrame(), 0);

    // A right-button release is ignored. The left-button release must record exactly one address:
    // the site with the badge's query appended.
    badge.mouseUp (EditorTest::mouseEventAt (badge, { 10.0f, 10.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (opened.addresses.isEmpty());

    badge.mouseUp (EditorTest::mouseEventAt (badge, { 10.0f, 10.0f }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (opened.addresses, juce::StringArray (BrowserLauncher::website + "surprise?from=korvane"));

    // A hidden badge ignores timer ticks, so the frame stays at 0.
    badge.setVisible (false);
    badge.timerCallback();
    EXPECT_EQ (badge.getFrame(), 0) << "hidden, it stands still";
}

TEST (EasterEggsTest, AnimatesOnlyWhileVisible)
{
    // Runs the real timer. At 8 frames a second, 400 ms gives about 3 ticks; asking for at least 2
    // leaves room for timing slack.
    EasterEggs badge (utc (2027, 4, 1));
    EditorTest::runMessageLoop (400);
    EXPECT_GE (badge.getFrame(), 2) << "8 frames a second";

    badge.setVisible (false);
    const auto frame = badge.getFrame();
    EditorTest::runMessageLoop (400);
    EXPECT_EQ (badge.getFrame(), frame);
}

TEST (EasterEggsTest, NoOccasionNoClick)
{
    OpenedAddresses opened;
    // On a day with no occasion, a left click opens nothing.
    EasterEggs badge (utc (2027, 7, 15));
    badge.mouseUp (EditorTest::mouseEventAt (badge, { 10.0f, 10.0f }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (opened.addresses.isEmpty());
}

TEST (AboutBoxTest, TheLinkFitsItsTextAndOpensTheSite)
{
    OpenedAddresses opened;
    LookAndFeel lookAndFeel;
    SimpleOverlayComponent overlay;
    AboutBoxComponent about (lookAndFeel, overlay);

    auto& link = about.getLink();
    // The expected width is the text's width in the regular font at 12 points, rounded up.
    const auto textWidth = (int) std::ceil (lookAndFeel.regularFont->withPointHeight (12.0f).getStringWidthFloat ("www.tolvern.example"));
    EXPECT_EQ (link.getWidth(), textWidth);
    // The link must be centred on x = 185 (45 + 140) to within a pixel, and stay narrower than
    // 280.
    EXPECT_NEAR (link.getBounds().getCentreX(), 45 + 140, 1);
    EXPECT_LT (link.getWidth(), 280) << "a press beside the text misses the link";

    // The release may land outside: the framework sends it to the pressed component.
    link.mouseUp (EditorTest::mouseEventAt (link, { -50.0f, 30.0f }, juce::ModifierKeys::rightButtonModifier));
    // A right-button release that lands outside the link still opens the site, exactly once.
    EXPECT_EQ (opened.addresses, juce::StringArray (BrowserLauncher::website));
}

} // namespace
} // namespace Tolvern::Korvane
