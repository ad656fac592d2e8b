#pragma once

#include "catalogue/Spaces.h"
#include "catalogue/Speakers.h"
#include "catalogue/TrimmableState.h"
#include "core/HostEdits.h"
#include "core/ITolvernHostApplication.h"
#include "core/KorvaneExtension.h"
#include "core/ParameterLayout.h"
#include "dsp/AudioRoad.h"
#include "dsp/DspTrimming.h"
#include "presets/PluginState.h"
#include "presets/PresetHandler.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <map>
#include <memory>

namespace Tolvern::Korvane
{

/** The audio processor that the host instantiates: it owns the parameters, the catalogues and every
    other object of a running plug-in, runs the audio road, saves and restores the state, and meets the
    maker's own host.

    Built and destroyed on the host's thread that creates and releases the audio component; the
    catalogues take the message-manager lock while they make and destroy their icons. processBlock and
    processBlockBypassed run on the audio thread; prepareToPlay, reset, releaseResources and
    numChannelsChanged on the host's control thread while no block runs; parameterChanged on whatever
    thread sets a parameter.
*/
class PluginProcessor : public juce::AudioProcessor,
                        public juce::AudioProcessorValueTreeState::Listener,
                        public juce::VST3ClientExtensions,
                        private PluginState
{
public:
    PluginProcessor();
    ~PluginProcessor() override;

    const juce::String getName() const override;

    /** Prepares the audio road, the latency and the stretched responses for a new rate or block size;
        a call with the rate and block size of the last one changes nothing. */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;

    /** Makes the next prepareToPlay prepare again; frees nothing. */
    void releaseResources() override;

    /** Runs a one- or two-channel block through the audio road, in place; any other block, or one wider
        than the road was prepared for, passes untouched. In an offline render the block first waits for
        the designs and stretched responses of the values set so far. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /** Delays the block by the reported latency; the processing state waits for processBlock. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /** Clears the processing state: mixers, chains, delays, convolution and limiter. */
    void reset() override;

    /** Tells the audio road whether the host renders offline. */
    void setNonRealtime (bool isNonRealtime) noexcept override;

    /** Prepares the audio road's members, if it holds a rate and a block size. */
    void prepareToPlayWithChannels();

    /** Mono or stereo buses, with an output at least as wide as the input, or none at all. */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Prepares the members again for the main output's channel count. */
    void numChannelsChanged() override;

    /** The current space's stretched length. */
    double getTailLengthSeconds() const override;

    /** The current space's response length in seconds times the reverb length, for the editor's
        read-out. Lock-free, any thread. */
    float getStretchedReverbLength() const;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    /** Every listener hears the processor through hostEdits, which tells the host the values of a program it
        chose or a state it restored as edits of the plug-in's own. */
    void addListener (juce::AudioProcessorListener* listener) override;
    void removeListener (juce::AudioProcessorListener* listener) override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    /** The host's program list: the factory presets, after the user presets when the maker's own host
        is present. Called on the host's threads. */
    int getNumPrograms() override;

    /** The selected preset's program. While none is selected, the program the host last chose or was
        last told of: the framework loads a chosen program only when it differs from this answer. */
    int getCurrentProgram() override;

    /** Loads the preset of that program, if there is one, and tells the host; the host's own choice of
        program is not announced back to it. */
    void setCurrentProgram (int index) override;

    const juce::String getProgramName (int index) override;

    /** Does nothing: programs are named after their presets. */
    void changeProgramName (int index, const juce::String& newName) override;

    /** The state blob: the parameter tree as one line of XML, Speaker and Space in their text form. */
    void getStateInformation (juce::MemoryBlock& destData) override;

    /** Restores a blob written by getStateInformation; a blob that is not one changes nothing. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Called on whatever thread sets a main parameter, the audio thread included: it stores the value
        and wakes the thread that designs or stretches for it, and neither waits nor allocates. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Hands out the extension object for ITolvernAudioProcessor's ID, and nothing for any other. */
    int32_t queryIAudioProcessor (const Steinberg::TUID queriedIid, void** obj) override;

    /** Keeps the host's component handler, through which hostEdits tells the host of the values it asked for. */
    void setIComponentHandler (Steinberg::FUnknown* handler) override;

    /** Keeps the host's ITolvernHostApplication, if its context offers one, and loads the preset "Room"
        on the message thread. Runs on the thread that joins the edit controller to the processor,
        possibly more than once. */
    void setIHostApplication (Steinberg::FUnknown* hostContext) override;

    /** Turns the numeric "value" of the state's "Speaker" and "Space" children into the item's text,
        "category/name"; an index that names no item is written as its number. */
    void convertSpeakerSpaceToString (juce::ValueTree& state);

    /** The reverse: a text that names no item is read as a number, and as 0 when it is not one. */
    void convertSpeakerSpaceToID (juce::ValueTree& state);

    /** Readies a stored state (a state blob's or a preset's) for replaceState: Speaker and Space become
        item numbers, and a value that is no finite number, or whose exponent the framework's number reader
        would overflow on, keeps the parameter's current value. */
    void prepareStoredState (juce::ValueTree& state);

    /** Puts a stored state in force: prepareStoredState, then the state tree's replaceState, after which every
        on/off and choice parameter also reads exactly its step, where a host had left one between two steps.
        Call with stateLock held; parameter listeners run on the calling thread. */
    void applyStoredState (juce::ValueTree state) override;

    /** Serialises what replaces or writes apvts->state and what copies it: state restores and preset
        loads come from the host's threads as well as the message thread. */
    juce::CriticalSection stateLock;
    std::unique_ptr<juce::AudioProcessorValueTreeState> apvts;
    Speakers speakers;
    TrimmableState wallTrims;
    Spaces spaces;
    DspTrimming dspTrimming;
    /** The stages of processBlock, their preparation, reset and the bypass delay. */
    AudioRoad audioRoad;
    std::map<juce::String, int> parameterIndexMap;
    std::unique_ptr<PresetHandler> presetHandler;
    std::unique_ptr<KorvaneExtension> extension;
    /** Set while the maker's own host is present; the processor holds one reference to it. */
    std::atomic<ITolvernHostApplication*> hostApplication { nullptr };

private:
    /** The state as the preset handler reaches it: stateLock, a stored copy, "PresetName" and the host notice. */
    juce::CriticalSection& getStateLock() override;
    juce::ValueTree copyStoredState() override;
    void setPresetName (const juce::String& name) override;
    void sendHostNotice() override;

    /** Lets a preset load posted to the message thread find out whether its processor still exists: the
        destructor clears the pointer under the lock, so it also waits for a load that is running. */
    struct Liveness
    {
        juce::CriticalSection lock;
        PluginProcessor* processor;
    };

    /** The preset at that place in the host's program list; call with the preset handler's listLock held. */
    const Preset* findProgram (int index) const;

    /** True while the main input carries fewer than two channels: a stereo buffer's second channel is
        then a copy of the first. */
    bool hasMonoInput() const noexcept;

    /** The host's timeline position of the block's first sample, or 0 when the host gives none. Audio thread. */
    juce::int64 getTimelinePosition();

    std::shared_ptr<Liveness> liveness;

    HostEdits hostEdits { *this };

    /** Counts the host's state restores and program choices: the "Room" load that a handshake posts gives way
        to any that came after the handshake. */
    std::atomic<juce::uint32> hostChoices { 0 };
    std::atomic<int> lastHostProgram { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};

} // namespace Tolvern::Korvane
