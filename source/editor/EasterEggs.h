#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <chrono>

namespace Tolvern::Korvane
{

/** One dated occasion: a range of days, both ends included, and its animated sprite strip. */
struct EasterEgg
{
    juce::uint32 fromMonth, fromDay;
    juce::uint32 toMonth, toDay;
    const void* imageData;
    int imageSize;

    /** Whether the range holds that month and day. A range across the new year holds only days of its
        first and last months; none of ours crosses it. */
    bool holds (juce::uint32 month, juce::uint32 day) const noexcept;
};

/** The small animated badge shown on five dated occasions a year; a left click opens a page of the maker's
    web site. The occasion is chosen once, by the UTC date of construction. The animation runs only while
    the badge is visible. Message thread only.
*/
class EasterEggs : public juce::Component,
                   private juce::Timer
{
public:
    static constexpr int numFrames = 48;
    static constexpr int frameSize = 64;
    static constexpr int frameIntervalMs = 125;

    explicit EasterEggs (std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
    ~EasterEggs() override;

    /** The occasion's strip, or a null image when today has none. */
    const juce::Image& getImage() const noexcept { return image; }
    int getFrame() const noexcept { return frame; }

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void visibilityChanged() override;

    /** The next frame, as the timer shows it. */
    void timerCallback() override;

private:
    std::array<EasterEgg, 5> eggs;
    juce::Image image;
    int frame = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EasterEggs)
};

} // namespace Tolvern::Korvane
