#pragma once

#include "presets/Strings.h"

namespace Tolvern::Korvane
{

/** One preset: a "KorvaneState" element with a PARAM child per parameter, and whether it was the last one loaded. */
struct Preset
{
    juce::XmlElement state { Strings::s_KorvaneState };
    bool selected = false;

    /** The "PresetName" attribute of the state, or the empty text. */
    juce::String name() const    { return state.getStringAttribute (Strings::s_PresetName); }
};

} // namespace Tolvern::Korvane
