/*
 * Implements the plug-in's processor: it builds the parameter tree from the layout, routes each
 * parameter change into the trimming or the audio road, and hands blocks to the audio road. The
 * constructor's order matters. hostEdits becomes a listener first; then each parameter is
 * registered and pushed once so the DSP starts from its defaults; then the preset handler loads
 * the default preset. The destructor first clears liveness's processor pointer under its lock, so
 * anything sharing liveness sees the processor gone. Listeners go through hostEdits, falling back
 * to the base class when its places are full.
 */
#include "core/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "presets/Strings.h"

namespace Tolvern::Korvane
{

namespace
{

const juce::String defaultPresetName { "Elevator Speaker" };

// A choice's item index; a value out of the integer range names no item.
int toIndex (float value)
{
    // 3.0f gives 3; NaN fails both comparisons and gives -1, as does any value beyond int's range,
    // whose cast would be undefined.
    return value > -2147483648.0f && value < 2147483648.0f ? (int) value : -1;
}

} // namespace

PluginProcessor::PluginProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), false)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), false)),
      wallTrims (createWallParams, "Wall", "wall"),
      dspTrimming (speakers, wallTrims, spaces),
      audioRoad (dspTrimming),
      extension (std::make_unique<KorvaneExtension>()),
      liveness (std::make_shared<Liveness>())
{
    liveness->processor = this;
    // The base class's addListener is called directly: the override would try to place hostEdits
    // among its own listeners.
    juce::AudioProcessor::addListener (&hostEdits);

    apvts = std::make_unique<juce::AudioProcessorValueTreeState> (*this, nullptr, juce::Identifier (Strings::s_KorvaneState),
                                                                  createParameterLayout (speakers, spaces));

    // Maps each ID to its place in parameterLayoutOrder, for example "Space" to 4.
    for (int i = 0; i < parameterLayoutOrder.size(); ++i)
        parameterIndexMap.insert_or_assign (parameterLayoutOrder[i], i);

    // SpaceAmount has no branch in parameterChanged; the audio road reads it through this atomic.
    audioRoad.setAmountSources (apvts->getRawParameterValue (Param::SpeakerAmount),
                                apvts->getRawParameterValue (Param::SpaceAmount));

    for (const auto& id : parametersToListenTo)
    {
        apvts->addParameterListener (id, this);
        // Pushing each current value once sets up the DSP as if every parameter had just changed,
        // in parametersToListenTo's order.
        parameterChanged (id, apvts->getRawParameterValue (id)->load());
    }

    // The handler sees the processor only through its PluginState base.
    presetHandler = std::make_unique<PresetHandler> (static_cast<PluginState&> (*this));

    presetHandler->load (defaultPresetName);

    // The host starts out showing the default preset's program and its values.
    lastHostProgram = getCurrentProgram();
}

PluginProcessor::~PluginProcessor()
{
    {
        // Cleared under the lock, so a holder of liveness that checks the pointer under the same
        // lock never uses a processor being destroyed.
        const juce::ScopedLock lock (liveness->lock);
        liveness->processor = nullptr;
    }

    presetHandler.reset();

    for (const auto& id : parametersToListenTo)
        apvts->removeParameterListener (id, this);

    // exchange takes the pointer once, so its reference is released only once.
    if (auto* host = hostApplication.exchange (nullptr))
        host->release();

    extension.reset();
    // The base call matches the constructor's, which registered hostEdits there directly.
    juce::AudioProcessor::removeListener (&hostEdits);
}

const juce::String PluginProcessor::getName() const
{
    return JucePlugin_Name;
}

void PluginProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    auto longestReverbLength = 1.0f;

    // Prepares for the range's end, 1.5 from the layout; if the parameter is not ranged, 1.0 is
    // used.
    if (const auto* reverbLength = dynamic_cast<juce::RangedAudioParameter*> (apvts->getParameter (Param::ReverbLength)))
        longestReverbLength = reverbLength->getNormalisableRange().end;

    // Latency is set only when prepare returns true.
    if (audioRoad.prepare (sampleRate, maximumExpectedSamplesPerBlock, longestReverbLength))
        setLatencySamples (audioRoad.getLatency());
}

void PluginProcessor::prepareToPlayWithChannels()
{
    audioRoad.prepareToPlayWithChannels();
}

void PluginProcessor::releaseResources()
{
    audioRoad.release();
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Only a render lines its start up with the timeline.
    audioRoad.process (buffer, hasMonoInput(), isNonRealtime() ? getTimelinePosition() : 0);
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    audioRoad.processBypassed (buffer, hasMonoInput());
}

juce::int64 PluginProcessor::getTimelinePosition()
{
    // A missing play head, position or sample time each gives 0.
    if (auto* transport = getPlayHead())
        if (const auto position = transport->getPosition())
            if (const auto samples = position->getTimeInSamples())
                return *samples;

    return 0;
}

bool PluginProcessor::hasMonoInput() const noexcept
{
    // A mono input, or none at all, counts as mono.
    return getMainBusNumInputChannels() < 2;
}

void PluginProcessor::reset()
{
    audioRoad.reset();
}

void PluginProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    // The base is set first, so isNonRealtime() already answers the new value.
    AudioProcessor::setNonRealtime (isNonRealtime);
    audioRoad.setOffline (isNonRealtime);
}

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto inputs = layouts.getMainInputChannels();
    const auto outputs = layouts.getMainOutputChannels();
    // Allows mono to mono, mono to stereo and stereo to stereo, and no input at all; stereo in
    // with mono out is refused.
    return outputs <= 2 && inputs <= outputs;
}

void PluginProcessor::numChannelsChanged()
{
    // Without an output bus nothing is sized; an output of zero channels is skipped as well.
    if (getBusCount (false) == 0)
        return;

    if (const auto channels = getChannelCountOfBus (false, 0); channels > 0)
        audioRoad.setNumChannels (channels);
}

double PluginProcessor::getTailLengthSeconds() const
{
    // The tail is the stretched reverb length, read as seconds.
    return (double) getStretchedReverbLength();
}

float PluginProcessor::getStretchedReverbLength() const
{
    return dspTrimming.getStretchedReverbLength();
}

bool PluginProcessor::acceptsMidi() const { return false; }
bool PluginProcessor::producesMidi() const { return false; }
bool PluginProcessor::isMidiEffect() const { return false; }

void PluginProcessor::addListener (juce::AudioProcessorListener* listener)
{
    // A listener that hostEdits has no place for goes straight to the base class and bypasses
    // hostEdits.
    if (! hostEdits.add (listener))
        juce::AudioProcessor::addListener (listener);
}

void PluginProcessor::removeListener (juce::AudioProcessorListener* listener)
{
    // Both are asked, since the listener may sit in either.
    hostEdits.remove (listener);
    juce::AudioProcessor::removeListener (listener);
}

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

    // Automation may arrive on the audio thread: values are only stored here, and the designs and
    // stretches they need are made on the trimming's own threads.
    if (parameterID == Param::SpeakerActive)
    {
        // Any non-zero value counts as on.
        audioRoad.setSpeakerActive (newValue != 0.0f);
    }
    else if (parameterID == Param::SpeakerAmount)
    {
        dspTrimming.setSpeakerAmount (newValue);
    }
    else if (parameterID == "Speaker")
    {
        // A value out of int range reaches the trimming as -1.
        dspTrimming.setSpeakerIndex (toIndex (newValue));
    }
    else if (parameterID == Param::Wall)
    {
        dspTrimming.setWallAmount (newValue);
    }
    else if (parameterID == Param::SpaceActive)
    {
        audioRoad.setSpaceActive (newValue != 0.0f);
    }
    else if (parameterID == "Space")
    {
        dspTrimming.setSpaceIndex (toIndex (newValue));
    }
    else if (parameterID == Param::ReverbLength)
    {
        dspTrimming.setReverbLength (newValue);
    }
}

} // namespace Tolvern::Korvane

// The entry point the JUCE plug-in wrapper calls for each instance; the caller owns the result.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Tolvern::Korvane::PluginProcessor();
}
