/*
 * Builds hidden trim parameter sets. The three layout factories describe a space's gains, a
 * speaker's EQ and distortion, and the wall's EQ, and each records its parameter IDs in creation
 * order. A TrimmableState hosts its layout on a stub processor, fills it from a trim file found by
 * name among the embedded resources, and releases the state tree before the processor.
 */
#include "catalogue/TrimmableState.h"

#include "dsp/EqType.h"

#include <BinaryData.h>

#include <cstring>

namespace Tolvern::Korvane
{

namespace
{

/** Hosts a trim set's parameters: a parameter state tree must belong to a processor that owns them. */
class DummyProcessor : public juce::AudioProcessor
{
public:
    // Both stereo buses are inactive by default; the processor does no audio work and only owns
    // parameters.
    DummyProcessor()
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo(), false)
                                    .withOutput ("Output", juce::AudioChannelSet::stereo(), false))
    {
    }

    const juce::String getName() const override { return {}; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

constexpr int numBands = 12;

// Version hint 0 for every trim parameter.
juce::ParameterID idOf (const juce::String& id)
{
    return { id, 0 };
}

template <typename Parameter, typename... Args>
void add (juce::AudioProcessorValueTreeState::ParameterLayout& layout, std::vector<juce::String>& paramIds,
          const juce::String& id, Args&&... args)
{
    // IDs are recorded in the same order the parameters are added to the layout.
    paramIds.push_back (id);
    layout.add (std::make_unique<Parameter> (idOf (id), std::forward<Args> (args)...));
}

// The skew defaults to 1, which gives a linear range.
juce::NormalisableRange<float> range (float start, float end, float interval, float skew = 1.0f)
{
    return { start, end, interval, skew };
}

// A gain in dB of -20..20, as the make-up gains and the space gains are.
void addGain (juce::AudioProcessorValueTreeState::ParameterLayout& layout, std::vector<juce::String>& paramIds,
              const juce::String& id, const juce::String& parameterName, const juce::String& label)
{
    add<juce::AudioParameterFloat> (layout, paramIds, id, parameterName, range (-20.0f, 20.0f, 0.1f), 0.0f,
                                    juce::AudioParameterFloatAttributes().withLabel (label));
}

void addBands (juce::AudioProcessorValueTreeState::ParameterLayout& layout, std::vector<juce::String>& paramIds,
               const juce::String& prefix)
{
    // The Q range's skew puts about 1.414 at mid travel.
    constexpr float qSkew = 0.2583965f;

    // Each band adds five parameters, so one call adds 60. For prefix "Eq_band" and band 3 these
    // are "Eq_band3_active", "Eq_band3_type", "Eq_band3_f", "Eq_band3_g" and "Eq_band3_Q".
    for (int band = 0; band < numBands; ++band)
    {
        const auto bandId = prefix + juce::String (band);

        add<juce::AudioParameterBool> (layout, paramIds, bandId + p_active, juce::String(), false);
        add<juce::AudioParameterChoice> (layout, paramIds, bandId + p_type, juce::String(), EqType::Names, (int) EqType::peak);
        // A skew of 0.2 gives the low frequencies most of the travel across 15 Hz to 22 kHz.
        add<juce::AudioParameterFloat> (layout, paramIds, bandId + p_f, juce::String(), range (15.0f, 22000.0f, 1.0f, 0.2f),
                                        1000.0f, juce::AudioParameterFloatAttributes().withLabel ("Hz"));
        add<juce::AudioParameterFloat> (layout, paramIds, bandId + p_G, juce::String(), range (-30.0f, 30.0f, 0.1f), 0.0f,
                                        juce::AudioParameterFloatAttributes().withLabel ("dB"));
        add<juce::AudioParameterFloat> (layout, paramIds, bandId + p_Q, juce::String(), range (0.05f, 20.0f, 0.001f, qSkew),
                                        0.707f);
    }
}

std::unique_ptr<juce::AudioProcessorValueTreeState> makeState (juce::AudioProcessor& processor, const juce::String& stateType,
                                                               juce::AudioProcessorValueTreeState::ParameterLayout layout)
{
    // No undo manager is used; the state's root type is stateType, such as "Space".
    return std::make_unique<juce::AudioProcessorValueTreeState> (processor, nullptr, juce::Identifier (stateType), std::move (layout));
}

} // namespace

std::unique_ptr<juce::AudioProcessorValueTreeState> createSpaceParams (std::vector<juce::String>& paramIds,
                                                                       juce::AudioProcessor& processor)
{
    // Clearing first keeps paramIds matching this layout if the vector is reused.
    paramIds.clear();
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    addGain (layout, paramIds, "GainL", "Gain Left", "dB");
    addGain (layout, paramIds, "GainR", "Gain Right", "dB");
    return makeState (processor, "Space", std::move (layout));
}

std::unique_ptr<juce::AudioProcessorValueTreeState> createSourceParams (std::vector<juce::String>& paramIds,
                                                                        juce::AudioProcessor& processor)
{
    paramIds.clear();
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // This layout holds 126 parameters: 60 pre-EQ, 5 distortion, 60 post-EQ and the make-up gain.
    addBands (layout, paramIds, p_PreEq_band);

    add<juce::AudioParameterBool> (layout, paramIds, p_Distortion + p_active, juce::String(), false);
    add<juce::AudioParameterFloat> (layout, paramIds, p_Distortion + p_gainIn, juce::String(), range (0.0f, 60.0f, 0.1f), 0.0f);
    add<juce::AudioParameterFloat> (layout, paramIds, p_Distortion + p_gainOut, juce::String(), range (-60.0f, 0.0f, 0.1f), 0.0f);
    add<juce::AudioParameterFloat> (layout, paramIds, p_Distortion + p_bias, juce::String(), range (0.0f, 75.0f, 0.1f), 0.0f);
    add<juce::AudioParameterFloat> (layout, paramIds, p_Distortion + p_softness, juce::String(), range (0.0f, 1.0f, 0.001f), 0.0f);

    addBands (layout, paramIds, p_PostEq_band);
    addGain (layout, paramIds, p_Speaker_MakeUpGain, juce::String(), juce::String());
    return makeState (processor, "Speaker", std::move (layout));
}

std::unique_ptr<juce::AudioProcessorValueTreeState> createWallParams (std::vector<juce::String>& paramIds,
                                                                      juce::AudioProcessor& processor)
{
    paramIds.clear();
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // 61 parameters: 60 EQ and the make-up gain.
    addBands (layout, paramIds, p_Eq_band);
    addGain (layout, paramIds, p_Wall_MakeUpGain, juce::String(), juce::String());
    return makeState (processor, "Speaker", std::move (layout));
}

// Delegates with the embedded trim text; a missing file gives empty text, which leaves the
// layout's defaults.
TrimmableState::TrimmableState (TrimLayoutFactory layoutFactory, const juce::String& itemName, const juce::String& itemType)
    : TrimmableState (std::move (layoutFactory), itemName, itemType, findEmbeddedFile (getTrimFileName (itemType, itemName)))
{
}

// dummyProcessor is created in the initialiser list, before the body hands it to the factory.
TrimmableState::TrimmableState (TrimLayoutFactory layoutFactory, const juce::String& itemName, const juce::String& itemType,
                                const juce::String& trimFileText)
    : factory (std::move (layoutFactory)),
      dummyProcessor (std::make_unique<DummyProcessor>()),
      name (itemName),
      type (itemType)
{
    // An empty factory leaves apvts null and paramIds empty; applyTrimFile then does nothing.
    if (factory)
        apvts = factory (paramIds, *dummyProcessor);

    applyTrimFile (trimFileText);
}

// Members are destroyed in reverse declaration order, which would free dummyProcessor before
// apvts.
TrimmableState::~TrimmableState()
{
    // The state tree refers to the stub processor's parameters.
    apvts.reset();
}

juce::String TrimmableState::getTrimFileName (const juce::String& itemType, const juce::String& itemName)
{
    // Characters not allowed in file names are dropped from the whole name.
    return juce::File::createLegalFileName ("trim_" + itemType + "_" + itemName + ".xml");
}

juce::String TrimmableState::findEmbeddedFile (const juce::String& fileName)
{
    // Matches the resource's original file name, then fetches its bytes by the resource name at
    // that index.
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        if (std::strcmp (fileName.toRawUTF8(), BinaryData::originalFilenames[i]) != 0)
            continue;

        int size = 0;

        if (const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size))
            return juce::String (data, (size_t) size);

        // A matching file whose data is missing ends the search with empty text.
        return {};
    }

    return {};
}

void TrimmableState::applyTrimFile (const juce::String& trimFileText)
{
    if (apvts == nullptr || trimFileText.isEmpty())
        return;

    // Text that is not XML, or whose tree is invalid, leaves the layout's defaults in place.
    if (const auto xml = juce::parseXML (trimFileText))
    {
        const auto tree = juce::ValueTree::fromXml (*xml);

        if (tree.isValid())
            apvts->replaceState (tree);
    }
}

} // namespace Tolvern::Korvane
