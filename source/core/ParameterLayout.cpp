/*
 * Builds the eight parameters that the host sees, in parameterLayoutOrder's order and each at ID
 * version 0. The two choices list the catalogues' uncategorised names and default to one named
 * item from each. The floats are continuous, with a non-zero interval nowhere.
 */
#include "core/ParameterLayout.h"

#include "core/ChoiceText.h"

namespace Tolvern::Korvane
{

namespace
{

const juce::String defaultSpeakerText { "SMALL/In-ear earbuds" };
const juce::String defaultSpaceText { "Home/Living Room 3" };

// The skew that puts 1.0 in the middle of the reverb length's range.
constexpr float reverbLengthSkew = 0.75647074f;

} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (const Speakers& speakers, const Spaces& spaces)
{
    using Range = juce::NormalisableRange<float>;
    // If findItemIndex gives a negative index, jmax makes the default the first item, so the
    // choice always starts on a real item.
    const auto defaultSpeaker = juce::jmax (0, findItemIndex (speakers, defaultSpeakerText));
    const auto defaultSpace = juce::jmax (0, findItemIndex (spaces, defaultSpaceText));

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "Speaker", 0 }, "Speaker",
                                                              speakers.getNamesUncategorised(), defaultSpeaker));
    // Both switches start on; true is the default.
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { Param::SpeakerActive, 0 }, "Speaker Active", true));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { Param::SpeakerAmount, 0 }, "Speaker Amount",
                                                             Range (0.0f, 1.0f), 0.36864021f));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { Param::Wall, 0 }, "Wall", Range (0.0f, 1.0f), 0.0f));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "Space", 0 }, "Space",
                                                              spaces.getNamesUncategorised(), defaultSpace));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { Param::SpaceActive, 0 }, "Space Active", true));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { Param::SpaceAmount, 0 }, "Space Mix",
                                                             Range (0.0f, 1.0f), 0.66989046f));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { Param::ReverbLength, 0 }, "Reverb Length",
                                                             Range (2.0f / 3.0f, 1.5f, 0.0f, reverbLengthSkew), 1.0f));
    return layout;
}

} // namespace Tolvern::Korvane
