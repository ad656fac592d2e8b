#pragma once

#include <juce_core/juce_core.h>

namespace Tolvern::Korvane::Strings
{

// Keys of the state blob and of the preset files.
inline const juce::String s_PresetName { "PresetName" };
inline const juce::String s_PluginVersion { "PluginVersion" };
inline const juce::String s_KorvaneState { "KorvaneState" };
inline const juce::String s_KorvaneFactoryPresets { "KorvaneFactoryPresets" };
inline const juce::String s_KorvaneUserPresets { "KorvaneUserPresets" };

} // namespace Tolvern::Korvane::Strings
