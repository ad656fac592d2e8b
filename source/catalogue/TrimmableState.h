#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace Tolvern::Korvane
{

// Parts of the trim parameter IDs: a band's ID is a band prefix, the band number 0..11 in decimal and
// a band suffix ("PreEq_band3_f"); a distortion trim's ID is p_Distortion and a distortion suffix.
inline const juce::String p_PreEq_band { "PreEq_band" };
inline const juce::String p_PostEq_band { "PostEq_band" };
inline const juce::String p_Eq_band { "Eq_band" };
inline const juce::String p_active { "_active" };
inline const juce::String p_type { "_type" };
inline const juce::String p_f { "_f" };
inline const juce::String p_G { "_g" };
inline const juce::String p_Q { "_Q" };
inline const juce::String p_Distortion { "Distortion" };
inline const juce::String p_gainIn { "_gainIn" };
inline const juce::String p_gainOut { "_gainOut" };
inline const juce::String p_bias { "_bias" };
inline const juce::String p_softness { "_softness" };
inline const juce::String p_Speaker_MakeUpGain { "Speaker_MakeUpGain" };
inline const juce::String p_Wall_MakeUpGain { "Wall_MakeUpGain" };

/** Builds a trim layout over the given processor and lists its parameter IDs in creation order. */
using TrimLayoutFactory = std::function<std::unique_ptr<juce::AudioProcessorValueTreeState> (std::vector<juce::String>&,
                                                                                             juce::AudioProcessor&)>;

/** A space's two response gains ("GainL", "GainR"); state type "Space". */
std::unique_ptr<juce::AudioProcessorValueTreeState> createSpaceParams (std::vector<juce::String>& paramIds,
                                                                       juce::AudioProcessor& processor);

/** A speaker's pre-EQ, distortion, post-EQ and make-up gain; state type "Speaker". */
std::unique_ptr<juce::AudioProcessorValueTreeState> createSourceParams (std::vector<juce::String>& paramIds,
                                                                        juce::AudioProcessor& processor);

/** The wall's EQ and make-up gain; state type "Speaker". */
std::unique_ptr<juce::AudioProcessorValueTreeState> createWallParams (std::vector<juce::String>& paramIds,
                                                                      juce::AudioProcessor& processor);

/** The hidden tuning values of one space, one speaker or the wall.

    Each set is a parameter state tree of its own, hosted by a stub processor, so that its values are read
    as raw parameter values by ID like the main parameters. The values come from the item's embedded trim
    file (the layout's defaults stand for whatever the file does not give) and never change afterwards:
    once built, a set may be read from any thread without a lock.
*/
class TrimmableState
{
public:
    /** Builds the set and applies the embedded file "trim_<type>_<name>.xml", if there is one. */
    TrimmableState (TrimLayoutFactory layoutFactory, const juce::String& itemName, const juce::String& itemType);

    /** Builds the set and applies the given trim file text in place of an embedded file. */
    TrimmableState (TrimLayoutFactory layoutFactory, const juce::String& itemName, const juce::String& itemType,
                    const juce::String& trimFileText);

    ~TrimmableState();

    /** The embedded file that holds the trims of an item: "trim_" + type + "_" + name + ".xml", made legal. */
    static juce::String getTrimFileName (const juce::String& itemType, const juce::String& itemName);

    /** The text of the embedded file of that name, or the empty text when there is none. */
    static juce::String findEmbeddedFile (const juce::String& fileName);

    TrimLayoutFactory factory;
    std::vector<juce::String> paramIds;
    std::unique_ptr<juce::AudioProcessorValueTreeState> apvts;
    std::unique_ptr<juce::AudioProcessor> dummyProcessor;
    juce::String name;
    juce::String type;

private:
    void applyTrimFile (const juce::String& trimFileText);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrimmableState)
};

} // namespace Tolvern::Korvane
