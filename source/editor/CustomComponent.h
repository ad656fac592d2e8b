#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tolvern::Korvane
{

/** The base of the editor's plain drawn components: the overlay and the preset list. */
class CustomComponent : public juce::Component
{
public:
    ~CustomComponent() override = default;
};

} // namespace Tolvern::Korvane
