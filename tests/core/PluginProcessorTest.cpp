/*
 * Checks a freshly built processor: its parameters against a table of IDs, names, ranges, defaults
 * and step counts, the values and preset it starts with, and the fixed answers it gives the host
 * about name, MIDI, tail, latency, bypass, precision and buses. Each test builds its own processor
 * and reads its public members apvts, parameterIndexMap and presetHandler directly.
 */
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{

using Tolvern::Korvane::PluginProcessor;

// Reads a parameter's current value in its plain range, not normalized; Space, for example, reads
// 3.0, a choice index.
float rawValue (PluginProcessor& processor, const juce::String& id)
{
    return processor.apvts->getRawParameterValue (id)->load();
}

TEST (Processor, ParametersFollowTheLayout)
{
    PluginProcessor processor;

    // Expected parameters in the order the processor lists them; steps count positions, so Speaker
    // spans 0 to 9 with 10 steps and the bools have 2, while continuous ones use the default step
    // count.
    const struct
    {
        const char* id;
        const char* name;
        float start, end, defaultValue;
        int steps;
    } layout[] {
        { "Speaker", "Speaker", 0.0f, 9.0f, 0.0f, 10 },
        { "SpeakerActive", "Speaker Active", 0.0f, 1.0f, 1.0f, 2 },
        { "SpeakerAmount", "Speaker Amount", 0.0f, 1.0f, 0.36864021f, juce::AudioProcessor::getDefaultNumParameterSteps() },
        { "Wall", "Wall", 0.0f, 1.0f, 0.0f, juce::AudioProcessor::getDefaultNumParameterSteps() },
        { "Space", "Space", 0.0f, 38.0f, 9.0f, 39 },
        { "SpaceActive", "Space Active", 0.0f, 1.0f, 1.0f, 2 },
        { "SpaceAmount", "Space Mix", 0.0f, 1.0f, 0.66989046f, juce::AudioProcessor::getDefaultNumParameterSteps() },
        { "ReverbLength", "Reverb Length", 2.0f / 3.0f, 1.5f, 1.0f, juce::AudioProcessor::getDefaultNumParameterSteps() },
    };

    const auto& parameters = processor.getParameters();
    // The assertion ends the test before the loop below reads past the processor's parameter list.
    ASSERT_EQ (parameters.size(), (int) std::size (layout));
    // A map as large as the table means there is no ID beyond the listed ones.
    EXPECT_EQ (processor.parameterIndexMap.size(), std::size (layout));

    for (int index = 0; index < (int) std::size (layout); ++index)
    {
        const auto& row = layout[index];
        SCOPED_TRACE (row.id);
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[index]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->paramID, row.id);
        EXPECT_EQ (parameter->getName (100), row.name);
        EXPECT_EQ (parameter->getLabel(), juce::String());
        EXPECT_EQ (parameter->getVersionHint(), 0);
        // The index map and the apvts lookup must agree with the list order.
        EXPECT_EQ (processor.parameterIndexMap.at (row.id), index);
        EXPECT_EQ (processor.apvts->getParameter (row.id), parameter);
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (0.0f), row.start);
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (1.0f), row.end);
        // The default is stored normalized, so it is converted back into the range before
        // comparing.
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), row.defaultValue);
        EXPECT_EQ (parameter->getNumSteps(), row.steps);
        EXPECT_TRUE (parameter->isAutomatable());
    }

    // No bypass parameter, and lookups are case sensitive: "speaker" is absent though "Speaker"
    // exists.
    EXPECT_EQ (processor.parameterIndexMap.count ("Bypass"), 0u);
    EXPECT_EQ (processor.parameterIndexMap.count ("speaker"), 0u);

    auto* reverbLength = processor.apvts->getParameter ("ReverbLength");
    // With skew s, 0.5 maps to 2/3 + (1.5 - 2/3) × 0.5^(1/s); 0.5^(1/0.75647) ≈ 0.4 and 0.8333 ×
    // 0.4 ≈ 0.3333, giving 1.0, so the middle of the control sits at a length of 1.
    EXPECT_FLOAT_EQ (reverbLength->convertFrom0to1 (0.5f), 1.0f);
    EXPECT_FLOAT_EQ (reverbLength->getNormalisableRange().skew, 0.75647074f);
    EXPECT_FALSE (reverbLength->getNormalisableRange().symmetricSkew);

    auto* speaker = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts->getParameter ("Speaker"));
    ASSERT_NE (speaker, nullptr);
    // Choice labels are exactly the names of the processor's speaker and space lists, in their
    // order.
    EXPECT_EQ (speaker->choices, processor.speakers.getNamesUncategorised());
    auto* space = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts->getParameter ("Space"));
    ASSERT_NE (space, nullptr);
    EXPECT_EQ (space->choices, processor.spaces.getNamesUncategorised());
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (processor.apvts->getParameter ("SpaceActive")), nullptr);
}

TEST (Processor, ANewInstanceStartsOnTheDefaultPreset)
{
    PluginProcessor processor;

    EXPECT_EQ (rawValue (processor, "Speaker"), 0.0f);
    EXPECT_EQ (rawValue (processor, "SpeakerActive"), 1.0f);
    EXPECT_EQ (rawValue (processor, "SpeakerAmount"), 0.3686402142047882f);
    EXPECT_EQ (rawValue (processor, "Wall"), 0.0f);
    // Space reads 3 although its parameter default is 9: the starting preset's value replaces the
    // default.
    EXPECT_EQ (rawValue (processor, "Space"), 3.0f);
    EXPECT_EQ (rawValue (processor, "SpaceActive"), 1.0f);
    EXPECT_EQ (rawValue (processor, "SpaceAmount"), 0.6698904633522034f);
    EXPECT_EQ (rawValue (processor, "ReverbLength"), 1.0f);
    EXPECT_EQ (processor.apvts->state.getType().toString(), "KorvaneState");
    EXPECT_EQ (processor.apvts->state.getProperty ("PresetName").toString(), "Elevator Speaker");

    // listLock is held while the factory list is read.
    const juce::ScopedLock lock (processor.presetHandler->listLock);
    ASSERT_EQ (processor.presetHandler->factoryPresets.size(), 41u);

    for (const auto& preset : processor.presetHandler->factoryPresets)
        EXPECT_EQ (preset.selected, preset.name() == "Elevator Speaker") << preset.name();
}

TEST (Processor, ShellAnswersTheHost)
{
    PluginProcessor processor;

    EXPECT_EQ (processor.getName(), "Tolvern Korvane");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    // The default preset's "Home/Bathroom 3" lasts 47906 samples at 48 kHz; its reverb length is 1.
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), (double) (47906.0f / 48000.0f));
    EXPECT_EQ (processor.getLatencySamples(), 0);
    // No bypass parameter is offered to the host, matching the absent Bypass ID above.
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());

    // Both stereo buses are declared, neither active until the host enables it.
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_FALSE (processor.getBus (true, 0)->isEnabledByDefault());
    EXPECT_FALSE (processor.getBus (false, 0)->isEnabledByDefault());
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getTotalNumInputChannels(), 0);
}

} // namespace
