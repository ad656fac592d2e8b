#pragma once

#include <juce_core/juce_core.h>

namespace Tolvern::Korvane::EqType
{

/** The kind of an equaliser band; the value of every band's "_type" trim. */
enum Index
{
    highPass6dB = 0,
    highPass12dB,
    lowShelf,
    peak,
    highShelf,
    lowPass12dB,
    lowPass6dB
};

/** The band kinds' display names in index order: the choices of every "_type" trim. */
static const juce::StringArray Names { "High Pass (6dB/oct)", "High Pass (12dB/oct)", "Low Shelf", "Peak",
                                       "High Shelf", "Low Pass (12dB/oct)", "Low Pass (6dB/oct)" };

} // namespace Tolvern::Korvane::EqType
