#include "core/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "presets/Strings.h"

namespace Tolvern::Korvane
{

namespace
{

const juce::String defaultPresetName { "Elevator Speaker" };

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

    for (int i = 0; i < parameterLayoutOrder.size(); ++i)
        parameterIndexMap.insert_or_assign (parameterLayoutOrder[i], i);

    speakerAmountValue = apvts->getRawParameterValue (Param::SpeakerAmount);
    spaceAmountValue = apvts->getRawParameterValue (Param::SpaceAmount);

    for (const auto& id : parametersToListenTo)
    {
        apvts->addParameterListener (id, this);
        parameterChanged (id, apvts->getRawParameterValue (id)->load());
    }

    presetHandler = std::make_unique<PresetHandler> (static_cast<PluginState&> (*this));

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

    for (const auto& id : parametersToListenTo)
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
    return new PluginEditor (*this);
}

bool PluginProcessor::hasEditor() const
{
    return true;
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

} // namespace Tolvern::Korvane

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Tolvern::Korvane::PluginProcessor();
}
