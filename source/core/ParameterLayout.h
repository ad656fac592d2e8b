#pragma once

#include "catalogue/Spaces.h"
#include "catalogue/Speakers.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace Tolvern::Korvane
{

/** IDs of the main parameters; "Speaker" and "Space" are written as they stand. */
namespace Param
{
inline const juce::String SpeakerActive { "SpeakerActive" };
inline const juce::String SpeakerAmount { "SpeakerAmount" };
inline const juce::String Wall { "Wall" };
inline const juce::String SpaceActive { "SpaceActive" };
inline const juce::String SpaceAmount { "SpaceAmount" };
inline const juce::String ReverbLength { "ReverbLength" };
} // namespace Param

/** The host sees the parameters in this order; the processor's parameterIndexMap gives each its place. */
inline const juce::StringArray parameterLayoutOrder { "Speaker", Param::SpeakerActive, Param::SpeakerAmount, Param::Wall,
                                                      "Space", Param::SpaceActive, Param::SpaceAmount, Param::ReverbLength };

/** The processor registers for and first notifies the parameters in this order, and removes itself in it. */
inline const juce::StringArray parametersToListenTo { Param::SpeakerActive, Param::SpeakerAmount, "Speaker", Param::Wall,
                                                      Param::SpaceActive, "Space", Param::SpaceAmount, Param::ReverbLength };

/** The eight main parameters with their ranges and defaults; the choices list the catalogues' items.
    Called once, by the processor's constructor. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (const Speakers& speakers, const Spaces& spaces);

} // namespace Tolvern::Korvane
