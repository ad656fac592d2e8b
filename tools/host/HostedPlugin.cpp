#include "HostedPlugin.h"

#include <stdexcept>

HostedPlugin::HostedPlugin (const juce::File& bundle)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());

    if (found.isEmpty())
        throw std::runtime_error ("no VST3 class found in " + bundle.getFullPathName().toStdString());

    description = *found.getFirst();

    juce::String error;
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

    if (! layout.inputBuses.isEmpty())
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (numInputs);

    if (! layout.outputBuses.isEmpty())
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (numOutputs);

    return instance->setBusesLayout (layout);
}

void HostedPlugin::prepare (double sampleRate, int maximumBlockSize)
{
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
    const auto channels = juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    juce::AudioBuffer<float> block (juce::jmax (channels, audio.getNumChannels()), blockSize);

    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const auto length = juce::jmin (blockSize, audio.getNumSamples() - start);
        block.setSize (block.getNumChannels(), length, false, false, true);
        block.clear();

        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            block.copyFrom (ch, 0, audio, ch, start, length);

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
    const auto wanted = formatId (parameterId);

    for (auto* parameter : instance->getParameters())
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (withId->getParameterID() == wanted || parameter->getName (1024) == parameterId)
                return parameter;

    return nullptr;
}

bool HostedPlugin::setParameterText (const juce::String& parameterId, const juce::String& text)
{
    auto* parameter = findParameter (parameterId);

    if (parameter == nullptr)
        return false;

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->getValueForText (text));
    parameter->endChangeGesture();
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
