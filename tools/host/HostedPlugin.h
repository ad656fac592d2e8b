#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

/** Loads a VST3 bundle through JUCE's VST3 hosting, the way a DAW does, and drives it.

    Every call runs on the message thread of the calling program (the host's main thread).
*/
class HostedPlugin
{
public:
    /** Loads the first audio-effect class of the bundle; throws std::runtime_error when that fails. */
    explicit HostedPlugin (const juce::File& bundle);
    ~HostedPlugin();

    juce::AudioPluginInstance& getInstance() noexcept    { return *instance; }
    const juce::PluginDescription& getDescription() const noexcept    { return description; }

    /** Activates both stereo buses (declared inactive by default) or mono in, stereo out. */
    bool setChannels (int numInputs, int numOutputs);

    /** Activates processing; at a new rate, waits up to latencyNoticeTimeoutMs for a changed latency to
        be reported. */
    void prepare (double sampleRate, int maximumBlockSize);
    void release();

    /** Processes the whole buffer in blocks of at most blockSize samples, in place. */
    void process (juce::AudioBuffer<float>& audio, int blockSize);

    /** Finds a parameter by the plug-in's own parameter ID, as the VST3 wrapper hashes it. */
    juce::AudioProcessorParameter* findParameter (const juce::String& parameterId) const;

    /** Sets a parameter from its text form: a number, or for a parameter of steps the name of one ("On", an
        item), alone or as "category/item" as the plug-in's state stores it. Returns false, having changed
        nothing, for an unknown parameter or a text that names none of its values. */
    bool setParameterText (const juce::String& parameterId, const juce::String& text);

    /** Selects the program of that name; false when the bundle has none of that name. The plug-in tells this
        host the program's values before the call returns. */
    bool selectProgram (const juce::String& name);

    /** The component state alone (what the plug-in's getStateInformation writes). */
    juce::MemoryBlock getComponentState();
    void setComponentState (const juce::MemoryBlock& state);

    /** The XML text of a component state: the bytes its header counts; empty when there is no header. */
    static juce::String stateText (const juce::MemoryBlock& state);

    static juce::String formatId (const juce::String& parameterId);

    static constexpr int latencyNoticeTimeoutMs = 200;

private:
    /** The value of the step whose text is exactly name, if there is one. */
    static std::optional<float> stepNamed (const juce::AudioProcessorParameter& parameter, const juce::String& name);

    int busChannels() const;

    /** The parameter's value as the component state stores it. */
    juce::String storedText (const juce::AudioProcessorParameter& parameter);

    juce::VST3PluginFormat format;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::MidiBuffer midi;
    bool prepared = false;
    double preparedRate = 0.0;
};
