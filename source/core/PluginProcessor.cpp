#include "core/PluginProcessor.h"

#include "presets/ShallowXml.h"
#include "presets/Strings.h"

#include <cstring>
#include <optional>

namespace Tolvern
{

DEF_CLASS_IID (ITolvernAudioProcessor)
DEF_CLASS_IID (ITolvernHostApplication)

} // namespace Tolvern

namespace Tolvern::Korvane
{

namespace
{

// The host sees the parameters in this order; parameterIndexMap gives each its place.
const juce::StringArray layoutOrder { "Speaker", Param::SpeakerActive, Param::SpeakerAmount, Param::Wall,
                                      "Space", Param::SpaceActive, Param::SpaceAmount, Param::ReverbLength };

// The constructor registers and first notifies in this order; the destructor removes in it.
const juce::StringArray paramsToListenTo { Param::SpeakerActive, Param::SpeakerAmount, "Speaker", Param::Wall,
                                           Param::SpaceActive, "Space", Param::SpaceAmount, Param::ReverbLength };

const juce::String defaultPresetName { "Elevator Speaker" };
const juce::String hostPresetName { "Room" };

const juce::String defaultSpeakerText { "SMALL/In-ear earbuds" };
const juce::String defaultSpaceText { "Home/Living Room 3" };

// The framework's binary XML wrapper: this magic, the text length, the text and a zero byte.
constexpr juce::uint32 stateMagic = 0x21324356;

// A state nests its parameters one level below the root; a little more is let through, as for presets.
constexpr int maxStateNesting = 8;

// The skew that puts 1.0 in the middle of the reverb length's range.
constexpr float reverbLengthSkew = 0.75647074f;

// The latency leaves room for the stretched responses' earlier peak to move forward by up to 50 samples
// at 44.1 kHz, times the longest reverb length, plus the resampler's own delay of 100 samples.
constexpr float latencyPeakRoom = 50.0f;
constexpr float latencyReferenceRate = 44100.0f;
constexpr float latencyBase = 100.0f;

// A choice's item index; a value out of the integer range names no item.
int toIndex (float value)
{
    return value > -2147483648.0f && value < 2147483648.0f ? (int) value : -1;
}

/** Walks the catalogue in flattened order and stops when visit returns true; returns the index it stopped
    at, or -1 when it never did. */
template <typename Visit>
int walkCatalogue (const CategorisedStateBase& catalogue, Visit&& visit)
{
    int index = 0;

    for (const auto& category : catalogue.getCategoryNames())
    {
        for (const auto& name : catalogue.getNames (category))
        {
            if (visit (index, category + "/" + name))
                return index;

            ++index;
        }
    }

    return -1;
}

int findItemIndex (const CategorisedStateBase& catalogue, const juce::String& text)
{
    return walkCatalogue (catalogue, [&] (int, const juce::String& itemText) { return itemText == text; });
}

juce::String findItemText (const CategorisedStateBase& catalogue, int index)
{
    juce::String text (index);
    walkCatalogue (catalogue, [&] (int i, const juce::String& itemText)
    {
        if (i != index)
            return false;

        text = itemText;
        return true;
    });
    return text;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (const Speakers& speakers, const Spaces& spaces)
{
    using Range = juce::NormalisableRange<float>;
    const auto defaultSpeaker = juce::jmax (0, findItemIndex (speakers, defaultSpeakerText));
    const auto defaultSpace = juce::jmax (0, findItemIndex (spaces, defaultSpaceText));

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "Speaker", 0 }, "Speaker",
                                                              speakers.getNamesUncategorised(), defaultSpeaker));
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

/** Speaker and Space children of a state tree, with the catalogue each indexes. */
template <typename Convert>
void forEachChoice (juce::ValueTree& state, const Speakers& speakers, const Spaces& spaces, Convert&& convert)
{
    for (auto child : state)
    {
        const auto id = child.getProperty ("id").toString();

        if (id == "Speaker")
            convert (child, static_cast<const CategorisedStateBase&> (speakers));
        else if (id == "Space")
            convert (child, static_cast<const CategorisedStateBase&> (spaces));
    }
}

// The framework's number reader overflows an int on an exponent of ten or more digits.
bool hasOverlongExponent (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c != 'e' && c != 'E')
            continue;

        if (*p == '+' || *p == '-')
            ++p;

        auto digits = 0;

        for (; p.isDigit(); ++p)
            ++digits;

        if (digits >= 10)
            return true;
    }

    return false;
}

// No value of ours has such an exponent: it keeps the parameter's current value, and is never read.
void keepCurrentForOverlongExponents (juce::ValueTree& state, juce::AudioProcessorValueTreeState& apvts)
{
    for (auto child : state)
    {
        if (! hasOverlongExponent (child.getProperty ("value").toString()))
            continue;

        if (const auto* current = apvts.getRawParameterValue (child.getProperty ("id").toString()))
            child.setProperty ("value", current->load(), nullptr);
        else
            child.removeProperty ("value", nullptr);
    }
}

// "nan" would pass the parameters' range checks untouched, and a missing value would mean the default:
// a value that is not a finite number keeps the parameter's current one.
void keepCurrentForNonFiniteValues (juce::ValueTree& state, juce::AudioProcessorValueTreeState& apvts)
{
    for (auto child : state)
    {
        if (std::isfinite ((double) child.getProperty ("value")))
            continue;

        if (const auto* current = apvts.getRawParameterValue (child.getProperty ("id").toString()))
            child.setProperty ("value", current->load(), nullptr);
    }
}

} // namespace

PluginProcessor::PluginProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), false)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), false)),
      wallTrims (createWallParams, "Wall", "wall"),
      dspTrimming (*this),
      extension (std::make_unique<KorvaneExtension>()),
      liveness (std::make_shared<Liveness>())
{
    liveness->processor = this;

    apvts = std::make_unique<juce::AudioProcessorValueTreeState> (*this, nullptr, juce::Identifier (Strings::s_KorvaneState),
                                                                  createParameterLayout (speakers, spaces));

    for (int i = 0; i < layoutOrder.size(); ++i)
        parameterIndexMap.insert_or_assign (layoutOrder[i], i);

    speakerAmountValue = apvts->getRawParameterValue (Param::SpeakerAmount);
    spaceAmountValue = apvts->getRawParameterValue (Param::SpaceAmount);

    for (const auto& id : paramsToListenTo)
    {
        apvts->addParameterListener (id, this);
        parameterChanged (id, apvts->getRawParameterValue (id)->load());
    }

    presetHandler = std::make_unique<PresetHandler> (*apvts, *this);

    speakerChain.get<speakerPreEq>().setNumOfFilters (DspTrimming::numBands);
    speakerChain.get<speakerPostEq>().setNumOfFilters (DspTrimming::numBands);
    wallChain.get<wallEq>().setNumOfFilters (DspTrimming::numBands);

    spaceMixer.setMixingRule (juce::dsp::DryWetMixingRule::squareRoot3dB);

    outputLimiter.setAttack (0.001f);
    outputLimiter.setRelease (100.0f);
    outputLimiter.setThreshold (-0.1f);
    outputLimiter.setRatio (1000.0f);

    presetHandler->load (defaultPresetName);

    // The host starts out showing the default preset's program.
    lastHostProgram = getCurrentProgram();
}

PluginProcessor::~PluginProcessor()
{
    {
        const juce::ScopedLock lock (liveness->lock);
        liveness->processor = nullptr;
    }

    presetHandler.reset();

    for (const auto& id : paramsToListenTo)
        apvts->removeParameterListener (id, this);

    if (auto* host = hostApplication.exchange (nullptr))
        host->release();

    extension.reset();
}

const juce::String PluginProcessor::getName() const
{
    return JucePlugin_Name;
}

void PluginProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const auto maximumBlockSize = (juce::uint32) juce::jmax (0, maximumExpectedSamplesPerBlock);

    if (maximumBlockSize == processSpec.maximumBlockSize && sampleRate == processSpec.sampleRate)
        return;

    processSpec.sampleRate = sampleRate;
    processSpec.maximumBlockSize = maximumBlockSize;

    // Nothing below has a meaning without a rate and a block size.
    if (! isPrepared())
        return;

    const auto rate = (float) sampleRate;
    const auto rateChanged = rate != dspTrimming.sampleRate.load();

    auto reverbLengthEnd = 1.0f;

    if (const auto* reverbLength = dynamic_cast<juce::RangedAudioParameter*> (apvts->getParameter (Param::ReverbLength)))
        reverbLengthEnd = reverbLength->getNormalisableRange().end;

    const auto latency = (int) juce::jmin ((float) maximumLatency,
                                           std::ceil (reverbLengthEnd * latencyPeakRoom * rate / latencyReferenceRate + latencyBase));

    // A stretch running meanwhile finishes with the old values; the one below makes the new pair.
    {
        const juce::ScopedLock sl (dspTrimming.stretchLock);
        dspTrimming.sampleRate = rate;
        dspTrimming.peakAlignmentSamples = latency;
    }

    dspTrimming.recalculateSource (true);

    // The wall was designed at the rate of its last change.
    if (rateChanged)
        dspTrimming.recalculateWall (true);

    spaceMixer.setWetLatency ((float) latency);
    bypassDelay.setDelay ((float) latency);
    setLatencySamples (latency);

    dspTrimming.stretchIR();
    dspTrimming.applyTrimmingNow (true);

    // Preparing the engines builds them from the responses just handed over, so the first blocks sound with them.
    prepareToPlayWithChannels();
}

void PluginProcessor::prepareToPlayWithChannels()
{
    if (! isPrepared())
        return;

    speakerChain.prepare (processSpec);
    speakerMixer.prepare (processSpec);
    speakerMixer.setMixingRule (juce::dsp::DryWetMixingRule::linear);
    speakerFadeSamplesLeft = 0;
    speakerFadeLength = (int) (speakerFadeSeconds * processSpec.sampleRate);
    wallChain.prepare (processSpec);
    spaceMixer.prepare (processSpec);
    bypassDelay.prepare (processSpec);
    trueStereoConvolution.prepare (processSpec);
    outputLimiter.prepare (processSpec);
}

void PluginProcessor::releaseResources()
{
    processSpec.maximumBlockSize = 0;
    processSpec.sampleRate = 0.0;
}

bool PluginProcessor::isPrepared() const noexcept
{
    return processSpec.sampleRate > 0.0 && processSpec.maximumBlockSize != 0;
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    const auto numChannels = buffer.getNumChannels();

    // The mixers, delays and limiter hold memory for the prepared channels only.
    if (numChannels == 0 || numChannels > 2 || ! isPrepared() || numChannels > (int) processSpec.numChannels)
        return;

    dspTrimming.applyTrimmingNow();
    trueStereoConvolution.setNonRealtime (isNonRealtime());
    copyMonoInput (buffer);

    const juce::dsp::AudioBlock<float> whole (buffer);
    const auto numSamples = whole.getNumSamples();
    const auto sliceLength = (size_t) processSpec.maximumBlockSize;

    for (size_t start = 0; start < numSamples; start += sliceLength)
        processSlice (whole.getSubBlock (start, juce::jmin (sliceLength, numSamples - start)));
}

void PluginProcessor::processSlice (juce::dsp::AudioBlock<float> block)
{
    processSpeakerStage (block);
    wallChain.process (juce::dsp::ProcessContextReplacing<float> (block));
    processSpaceStage (block);
    outputLimiter.process (juce::dsp::ProcessContextReplacing<float> (block));
}

void PluginProcessor::processSpeakerStage (juce::dsp::AudioBlock<float> block)
{
    const auto wanted = speakerActive.load() && speakerAmountValue->load() > 0.0f;

    if (wanted == speakerBypassed)
    {
        // A switch starts a fade, or turns a running one around from where the mixer's glide stands.
        speakerBypassed = ! wanted;
        speakerFadeSamplesLeft = speakerFadeLength;
        speakerMixer.setWetMixProportion (wanted ? 1.0f : 0.0f);
    }

    if (speakerBypassed && speakerFadeSamplesLeft == 0)
        return;

    speakerMixer.pushDrySamples (block);
    auto fadeOutFinished = false;

    if (speakerFadeSamplesLeft > 0)
    {
        speakerFadeSamplesLeft -= (int) block.getNumSamples();

        if (speakerFadeSamplesLeft <= 0)
        {
            speakerFadeSamplesLeft = 0;
            fadeOutFinished = speakerBypassed;
        }
    }

    speakerChain.process (juce::dsp::ProcessContextReplacing<float> (block));
    speakerMixer.mixWetSamples (block);

    if (fadeOutFinished)
        speakerChain.reset();
}

void PluginProcessor::processSpaceStage (juce::dsp::AudioBlock<float> block)
{
    spaceMixer.pushDrySamples (block);

    const auto limit = (int) (getSampleRate() * spaceRunOnSeconds);
    const auto active = spaceActive.load();

    // The count stops at the limit, so it never wraps however long the space stays off.
    if (active)
        samplesSinceSpaceOff = 0;
    else
        samplesSinceSpaceOff = juce::jmin (limit, samplesSinceSpaceOff + (int) block.getNumSamples());

    if (samplesSinceSpaceOff < limit)
    {
        trueStereoConvolution.process (juce::dsp::ProcessContextReplacing<float> (block));
        convolutionIsReset = false;
    }
    else if (! convolutionIsReset)
    {
        trueStereoConvolution.reset();
        convolutionIsReset = true;
    }

    // A mix that is no number counts as none.
    const auto amount = spaceAmountValue->load();
    spaceMixer.setWetMixProportion (active && amount > 0.0f ? juce::jmin (amount, 1.0f) : 0.0f);
    spaceMixer.mixWetSamples (block);
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (! isPrepared() || buffer.getNumChannels() == 0 || buffer.getNumChannels() > (int) processSpec.numChannels)
        return;

    copyMonoInput (buffer);
    juce::dsp::AudioBlock<float> block (buffer);
    bypassDelay.process (juce::dsp::ProcessContextReplacing<float> (block));
}

void PluginProcessor::copyMonoInput (juce::AudioBuffer<float>& buffer) const
{
    if (buffer.getNumChannels() == 2 && getMainBusNumInputChannels() < 2)
        buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());
}

void PluginProcessor::reset()
{
    speakerMixer.reset();
    speakerFadeSamplesLeft = 0;
    speakerChain.reset();
    wallChain.reset();
    spaceMixer.reset();
    bypassDelay.reset();
    trueStereoConvolution.reset();
    outputLimiter.reset();
}

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto inputs = layouts.getMainInputChannels();
    const auto outputs = layouts.getMainOutputChannels();
    return outputs <= 2 && inputs <= outputs;
}

void PluginProcessor::numChannelsChanged()
{
    if (getBusCount (false) == 0)
        return;

    if (const auto channels = getChannelCountOfBus (false, 0); channels > 0)
    {
        processSpec.numChannels = (juce::uint32) channels;
        prepareToPlayWithChannels();
    }
}

double PluginProcessor::getTailLengthSeconds() const
{
    return (double) dspTrimming.getStretchedReverbLength();
}

bool PluginProcessor::acceptsMidi() const { return false; }
bool PluginProcessor::producesMidi() const { return false; }
bool PluginProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    return nullptr;
}

bool PluginProcessor::hasEditor() const
{
    return false;
}

int PluginProcessor::getNumPrograms()
{
    const juce::ScopedLock lock (presetHandler->listLock);
    const auto users = hostApplication.load() != nullptr ? presetHandler->userPresets.size() : 0;
    return (int) (users + presetHandler->factoryPresets.size());
}

int PluginProcessor::getCurrentProgram()
{
    const juce::ScopedLock lock (presetHandler->listLock);

    for (int index = 0; const auto* preset = findProgram (index); ++index)
    {
        if (preset->selected)
        {
            lastHostProgram = index;
            return index;
        }
    }

    // With nothing selected an in-range answer keeps state restores and host notices from loading
    // anything; any other program the host chooses still differs from it and is loaded.
    return juce::jlimit (0, juce::jmax (0, getNumPrograms() - 1), lastHostProgram.load());
}

void PluginProcessor::setCurrentProgram (int index)
{
    std::optional<juce::String> name;

    {
        const juce::ScopedLock lock (presetHandler->listLock);

        if (const auto* preset = findProgram (index))
            name = preset->name();
    }

    if (name.has_value())
    {
        lastHostProgram = index;
        presetHandler->load (*name);
    }

    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails::getDefaultFlags());
}

const juce::String PluginProcessor::getProgramName (int index)
{
    const juce::ScopedLock lock (presetHandler->listLock);
    const auto* preset = findProgram (index);
    return preset != nullptr ? preset->name() : juce::String();
}

void PluginProcessor::changeProgramName (int, const juce::String&) {}

const Preset* PluginProcessor::findProgram (int index) const
{
    if (index < 0)
        return nullptr;

    auto place = (size_t) index;

    if (hostApplication.load() != nullptr)
    {
        if (place < presetHandler->userPresets.size())
            return &presetHandler->userPresets[place];

        place -= presetHandler->userPresets.size();
    }

    return place < presetHandler->factoryPresets.size() ? &presetHandler->factoryPresets[place] : nullptr;
}

void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = [this]
    {
        const juce::ScopedLock sl (stateLock);
        return apvts->copyState();
    }();

    convertSpeakerSpaceToString (state);

    if (const auto xml = state.createXml())
    {
        xml->setAttribute (Strings::s_PluginVersion, JucePlugin_VersionString);
        copyXmlToBinary (*xml, destData);
    }
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != stateMagic)
        return;

    const auto storedLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (storedLength <= 0)
        return;

    // The text ends at its first zero byte, as the framework's strings do. It is read through the same
    // gate as preset files: the framework's parser overruns its buffer on malformed UTF-8, writes an
    // overlong form back as bytes no restore reads, recurses once per nesting level and never returns
    // from an instruction inside an element.
    const auto* text = static_cast<const char*> (data) + 8;
    const auto length = ::strnlen (text, (size_t) juce::jmin (sizeInBytes - 8, storedLength));

    const auto xml = parseShallowXml (text, length, maxStateNesting);

    // The framework's tag test ignores letter case; the stored tag must match exactly.
    if (xml == nullptr || xml->getTagName() != Strings::s_KorvaneState)
        return;

    auto presetName = xml->getStringAttribute (Strings::s_PresetName);

    if (! presetHandler->exists (presetName))
    {
        presetName.clear();
        xml->removeAttribute (Strings::s_PresetName);
    }

    // One restore at a time, and no preset load in between: the stored values win over the preset's.
    {
        const juce::ScopedLock sl (stateLock);

        if (presetName.isNotEmpty())
            presetHandler->load (presetName);
        else
            presetHandler->deselectAll();

        auto state = juce::ValueTree::fromXml (*xml);
        prepareStoredState (state);
        apvts->replaceState (state);
    }

    // The restored space and reverb length sound from the next block on.
    dspTrimming.stretchIR();
}

void PluginProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    // A host may send anything; a value that is no number would reach the filters and the stretcher.
    if (! std::isfinite (newValue))
        return;

    if (parameterID == Param::SpeakerActive)
    {
        speakerActive = newValue != 0.0f;
    }
    else if (parameterID == Param::SpeakerAmount)
    {
        if (newValue != dspTrimming.speakerAmount.exchange (newValue))
            dspTrimming.recalculateSource (false);
    }
    else if (parameterID == "Speaker")
    {
        if (const auto index = toIndex (newValue); index != dspTrimming.speakerIndex.exchange (index))
            dspTrimming.recalculateSource (true);
    }
    else if (parameterID == Param::Wall)
    {
        if (newValue != dspTrimming.wallAmount.exchange (newValue))
            dspTrimming.recalculateWall (false);
    }
    else if (parameterID == Param::SpaceActive)
    {
        spaceActive = newValue != 0.0f;
    }
    else if (parameterID == "Space")
    {
        dspTrimming.spaceIndex = toIndex (newValue);
        dspTrimming.irStretcher.notify();
    }
    else if (parameterID == Param::ReverbLength)
    {
        dspTrimming.reverbLength = newValue;
        dspTrimming.irStretcher.notify();
    }
}

int32_t PluginProcessor::queryIAudioProcessor (const Steinberg::TUID queriedIid, void** obj)
{
    if (extension->queryInterface (queriedIid, obj) == Steinberg::kResultOk)
        return Steinberg::kResultOk;

    *obj = nullptr;
    return Steinberg::kNoInterface;
}

void PluginProcessor::setIHostApplication (Steinberg::FUnknown* hostContext)
{
    if (hostContext == nullptr)
        return;

    void* found = nullptr;

    if (hostContext->queryInterface (ITolvernHostApplication::iid.toTUID(), &found) != Steinberg::kResultOk || found == nullptr)
        return;

    // A second handshake replaces the interface: the one held before is released, so none leaks.
    if (auto* previous = hostApplication.exchange (static_cast<ITolvernHostApplication*> (found)))
        previous->release();

    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        presetHandler->load (hostPresetName);
        return;
    }

    juce::MessageManager::callAsync ([weakLiveness = std::weak_ptr<Liveness> (liveness)]
    {
        if (const auto alive = weakLiveness.lock())
        {
            const juce::ScopedLock lock (alive->lock);

            if (alive->processor != nullptr)
                alive->processor->presetHandler->load (hostPresetName);
        }
    });
}

void PluginProcessor::convertSpeakerSpaceToString (juce::ValueTree& state)
{
    forEachChoice (state, speakers, spaces, [] (juce::ValueTree& child, const CategorisedStateBase& catalogue)
    {
        const auto value = (double) child.getProperty ("value");
        const auto index = std::isfinite (value) ? (int) juce::jlimit (-2147483648.0, 2147483647.0, value) : -1;
        child.setProperty ("value", findItemText (catalogue, index), nullptr);
    });
}

void PluginProcessor::prepareStoredState (juce::ValueTree& state)
{
    keepCurrentForOverlongExponents (state, *apvts);
    convertSpeakerSpaceToID (state);
    keepCurrentForNonFiniteValues (state, *apvts);
}

void PluginProcessor::convertSpeakerSpaceToID (juce::ValueTree& state)
{
    forEachChoice (state, speakers, spaces, [] (juce::ValueTree& child, const CategorisedStateBase& catalogue)
    {
        const auto text = child.getProperty ("value").toString();
        auto index = (double) findItemIndex (catalogue, text);

        if (index < 0.0)
            index = text.getDoubleValue();

        // "nan" and "inf" read as numbers but name no item.
        child.setProperty ("value", std::isfinite (index) ? index : 0.0, nullptr);
    });
}

} // namespace Tolvern::Korvane

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Tolvern::Korvane::PluginProcessor();
}
