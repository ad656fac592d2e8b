/*
 * Wraps one VST3 plug-in instance loaded from a bundle for command-line use. The constructor takes
 * the first class the format finds and sets two inputs and two outputs. prepare and release pair
 * the instance's resource calls, and process feeds a whole buffer through it in blocks. Parameters
 * are found by their published ID or name and set from text, and the component state moves in and
 * out through the XML that JUCE's VST3 hosting uses for its state calls. release runs again before
 * each prepare and in the destructor.
 */
#include "HostedPlugin.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace
{

/** True for a text that is one finite number and nothing else. */
bool isNumber (const juce::String& text)
{
    const auto trimmed = text.trim().toStdString();
    char* end = nullptr;
    // end marks where parsing stopped, so "12abc" fails the end check. "inf" and "nan" parse but
    // fail isfinite, and an empty or all-space text fails too.
    const auto value = std::strtod (trimmed.c_str(), &end);
    return ! trimmed.empty() && end == trimmed.c_str() + trimmed.size() && std::isfinite (value);
}

void setWithGesture (juce::AudioProcessorParameter& parameter, float value)
{
    // The change is wrapped in a gesture, as a user's drag would be.
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (value);
    parameter.endChangeGesture();
}

} // namespace

HostedPlugin::HostedPlugin (const juce::File& bundle)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());

    if (found.isEmpty())
        throw std::runtime_error ("no VST3 class found in " + bundle.getFullPathName().toStdString());

    // Only the first class found is used, even when the bundle holds more.
    description = *found.getFirst();

    juce::String error;
    // 48000 Hz and 512 are placeholders for creation; prepare sets the rate and block size
    // actually used.
    instance = format.createInstanceFromDescription (description, 48000.0, 512, error);

    if (instance == nullptr)
        throw std::runtime_error ("cannot instantiate: " + error.toStdString());

    setChannels (2, 2);
}

HostedPlugin::~HostedPlugin()
{
    release();
    instance.reset();
}

bool HostedPlugin::setChannels (int numInputs, int numOutputs)
{
    auto layout = instance->getBusesLayout();

    // canonicalChannelSet gives mono for 1 and stereo for 2. Only bus 0 on each side changes, and
    // other buses keep their layout.
    if (! layout.inputBuses.isEmpty())
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (numInputs);

    if (! layout.outputBuses.isEmpty())
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (numOutputs);

    return instance->setBusesLayout (layout);
}

void HostedPlugin::prepare (double sampleRate, int maximumBlockSize)
{
    // Releasing first keeps prepareToPlay and releaseResources paired when prepare is called
    // twice.
    release();
    const auto latencyBefore = instance->getLatencySamples();
    const auto rateChanged = sampleRate != preparedRate;
    instance->setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    instance->prepareToPlay (sampleRate, maximumBlockSize);
    prepared = true;
    preparedRate = sampleRate;

    // The plug-in's latency follows its rate. It reports a new one from its own message thread, and the
    // notice reaches this host as a message of its own.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) latencyNoticeTimeoutMs;

    // Waits only when the rate changed, until the latency differs or the timeout passes. A plug-in
    // whose latency stays the same at the new rate costs the full timeout.
    while (rateChanged && instance->getLatencySamples() == latencyBefore && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

void HostedPlugin::release()
{
    if (prepared)
        instance->releaseResources();

    prepared = false;
}

void HostedPlugin::process (juce::AudioBuffer<float>& audio, int blockSize)
{
    // The block has at least as many channels as the buses, so a one-channel buffer still gives
    // the plug-in enough channels, the extra ones silent.
    juce::AudioBuffer<float> block (juce::jmax (busChannels(), audio.getNumChannels()), blockSize);

    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        // The last block is shorter: 1000 samples in blocks of 512 go as 512 and then 488.
        const auto length = juce::jmin (blockSize, audio.getNumSamples() - start);
        // Keeps the allocated memory while shrinking for the last block.
        block.setSize (block.getNumChannels(), length, false, false, true);
        block.clear();

        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            block.copyFrom (ch, 0, audio, ch, start, length);

        // Cleared each block because the plug-in may add events to it.
        midi.clear();
        instance->processBlock (block, midi);

        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            audio.copyFrom (ch, start, block, ch, 0, length);
    }
}

juce::String HostedPlugin::formatId (const juce::String& parameterId)
{
    // The wrapper publishes a hash of the ID with the top bit cleared.
    return juce::String ((juce::uint32) parameterId.hashCode() & 0x7fffffffu);
}

juce::AudioProcessorParameter* HostedPlugin::findParameter (const juce::String& parameterId) const
{
    // The given text is hashed as an ID; the name comparison below is the fallback for a name.
    const auto wanted = formatId (parameterId);

    for (auto* parameter : instance->getParameters())
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (withId->getParameterID() == wanted || parameter->getName (1024) == parameterId)
                return parameter;

    return nullptr;
}

int HostedPlugin::busChannels() const
{
    return juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
}

std::optional<float> HostedPlugin::stepNamed (const juce::AudioProcessorParameter& parameter, const juce::String& name)
{
    const auto steps = parameter.getNumSteps();

    for (int step = 0; step < steps; ++step)
    {
        // Step values are spread evenly over 0..1: five steps give 0, 0.25, 0.5, 0.75 and 1.
        const auto value = steps > 1 ? (float) step / (float) (steps - 1) : 0.0f;

        if (parameter.getText (value, 1024) == name)
            return value;
    }

    return std::nullopt;
}

bool HostedPlugin::setParameterText (const juce::String& parameterId, const juce::String& text)
{
    auto* parameter = findParameter (parameterId);

    if (parameter == nullptr)
        return false;

    // The plug-in's own reading of a text falls back to its first step for a name it does not hold.
    std::optional<float> value;
    auto categorised = false;

    if (parameter->isDiscrete())
    {
        value = stepNamed (*parameter, text);

        // The full text is tried first, then only its last part: "Home/Kitchen" is looked up as
        // "Kitchen", and its category is checked after setting.
        if (! value.has_value() && text.containsChar ('/'))
        {
            value = stepNamed (*parameter, text.fromLastOccurrenceOf ("/", false, false));
            categorised = true;
        }
    }
    else if (isNumber (text))
    {
        // Only a continuous parameter is given a numeric text to read.
        value = parameter->getValueForText (text);
    }

    if (! value.has_value())
        return false;

    const auto previous = parameter->getValue();
    setWithGesture (*parameter, *value);

    // Only the state tells an item's category: it must be the one given.
    if (categorised && storedText (*parameter) != text)
    {
        // The previous value is restored so a refused category leaves the parameter as it was.
        setWithGesture (*parameter, previous);
        return false;
    }

    return true;
}

bool HostedPlugin::selectProgram (const juce::String& name)
{
    for (int i = 0; i < instance->getNumPrograms(); ++i)
    {
        if (instance->getProgramName (i) == name)
        {
            instance->setCurrentProgram (i);
            return true;
        }
    }

    return false;
}

juce::MemoryBlock HostedPlugin::getComponentState()
{
    juce::MemoryBlock hostState;
    instance->getStateInformation (hostState);

    juce::MemoryBlock component;

    // An empty block results when the host state is not XML or holds no IComponent child.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());

    return component;
}

void HostedPlugin::setComponentState (const juce::MemoryBlock& state)
{
    juce::XmlElement xml ("VST3PluginState");
    xml.createNewChildElement ("IComponent")->addTextElement (state.toBase64Encoding());

    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (xml, hostState);
    instance->setStateInformation (hostState.getData(), (int) hostState.getSize());
}

juce::String HostedPlugin::stateText (const juce::MemoryBlock& state)
{
    if (state.getSize() <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (state.getData());
    // The length is a little-endian 32-bit value at offset 4, clamped to the bytes after the first
    // 8: a 100-byte state claiming 500 yields 92.
    const auto length = juce::jlimit (0, (int) state.getSize() - 8, (int) juce::ByteOrder::littleEndianInt (bytes + 4));
    return juce::String::fromUTF8 (bytes + 8, length);
}

juce::String HostedPlugin::storedText (const juce::AudioProcessorParameter& parameter)
{
    const auto* withId = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter);

    if (withId == nullptr)
        return {};

    // Entries are matched by hashing their id attribute, the same form findParameter compares
    // against.
    if (const auto xml = juce::parseXML (stateText (getComponentState())))
        for (const auto* child : xml->getChildIterator())
            if (formatId (child->getStringAttribute ("id")) == withId->getParameterID())
                return child->getStringAttribute ("value");

    return {};
}
