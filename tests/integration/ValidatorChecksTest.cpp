// What third-party VST3 validators put a plug-in through, driven through JUCE's VST3 hosting.

#include "IntegrationHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace
{

using IntegrationHelpers::allFinite;
using IntegrationHelpers::bundle;
using IntegrationHelpers::fillWithNoise;

// Largest absolute sample over every channel of the whole buffer.
float peakOf (const juce::AudioBuffer<float>& audio)
{
    return audio.getMagnitude (0, audio.getNumSamples());
}

/** Processes one block of exactly numSamples through the instance, as a host's callback would. */
void processOneBlock (HostedPlugin& plugin, juce::AudioBuffer<float>& audio)
{
    // An empty MIDI buffer; the instance is called directly, so the block is exactly the buffer's
    // length and is not split by the HostedPlugin wrapper.
    juce::MidiBuffer midi;
    plugin.getInstance().processBlock (audio, midi);
}

// Rates outside the common set, each run with 200 blocks of random length.
TEST (ValidatorChecks, VariableBlockSizesAndVeryHighRates)
{
    HostedPlugin plugin (bundle);
    juce::Random random (11);

    for (const auto rate : { 22050.0, 192000.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        plugin.prepare (rate, 1024);

        for (int block = 0; block < 200; ++block)
        {
            // nextInt (1024) gives 0 to 1023, so lengths run from 1 to 1024: never empty and never
            // above the 1024 prepared for.
            juce::AudioBuffer<float> audio (2, 1 + random.nextInt (1024));
            fillWithNoise (audio, random);
            processOneBlock (plugin, audio);
            // ASSERT stops at the first block with a non-finite or subnormal sample and reports
            // its index.
            ASSERT_TRUE (allFinite (audio)) << "block " << block;
        }

        plugin.release();
    }
}

// 3000 blocks of 32 samples, 96000 samples or two seconds at 48 kHz, with about a quarter of the
// parameters changing before each block.
TEST (ValidatorChecks, RandomAutomationInSubBlocksOf32Samples)
{
    HostedPlugin plugin (bundle);
    plugin.prepare (48000.0, 512);
    juce::Random random (12);
    auto& instance = plugin.getInstance();
    // Bypass is left alone, so every block goes through the effect.
    auto* bypass = instance.getBypassParameter();

    for (int block = 0; block < 3000; ++block)
    {
        for (auto* parameter : instance.getParameters())
            if (parameter != bypass && random.nextInt (4) == 0)
                parameter->setValueNotifyingHost (random.nextFloat());

        juce::AudioBuffer<float> audio (2, 32);
        fillWithNoise (audio, random);
        processOneBlock (plugin, audio);
        ASSERT_TRUE (allFinite (audio)) << "block " << block;
        // Noise is filled at the default level 0.5, and under any automation the output must not
        // pass 1.0.
        ASSERT_LE (peakOf (audio), 1.0f) << "block " << block;
    }
}

TEST (ValidatorChecks, StateSavedChangedAndRestoredReadsBackByteIdentical)
{
    HostedPlugin plugin (bundle);
    juce::Random random (13);
    auto& instance = plugin.getInstance();

    // Two values set by text give the saved state something other than the defaults.
    ASSERT_TRUE (plugin.setParameterText ("SpeakerAmount", "0.25"));
    ASSERT_TRUE (plugin.setParameterText ("Wall", "0.5"));
    const auto saved = plugin.getComponentState();

    // Every parameter except bypass, the program included, takes a random value.
    for (auto* parameter : instance.getParameters())
        if (parameter != instance.getBypassParameter())
            parameter->setValueNotifyingHost (random.nextFloat());

    // The state must really change; otherwise the restore below would prove nothing.
    ASSERT_NE (plugin.getComponentState(), saved);

    plugin.setComponentState (saved);
    EXPECT_EQ (plugin.getComponentState(), saved);

    // A second instance given the same bytes must write them back unchanged, so the state does not
    // depend on an instance's history.
    HostedPlugin other (bundle);
    other.setComponentState (saved);
    EXPECT_EQ (other.getComponentState(), saved);
}

// A validator sets values between two steps of the on/off and choice parameters, restores a state and
// then reads every parameter back as the host sees it.
TEST (ValidatorChecks, RestoreOverridesOffStepHostValues)
{
    for (const auto withProgramChange : { false, true })
    {
        SCOPED_TRACE (withProgramChange ? "with a program change in the same block" : "values alone");
        HostedPlugin plugin (bundle);
        plugin.prepare (48000.0, 256);
        auto& instance = plugin.getInstance();
        const auto saved = plugin.getComponentState();

        std::vector<float> restored;

        // The host's values before any nudge, which the restore must bring back.
        for (auto* parameter : instance.getParameters())
            restored.push_back (parameter->getValue());

        // Each lands a little off the step that holds the saved value, so the plug-in's value stays.
        for (const auto* id : { "SpeakerActive", "SpaceActive", "Speaker", "Space" })
        {
            auto* parameter = plugin.findParameter (id);
            ASSERT_NE (parameter, nullptr) << id;
            // Step between normalised values: an on/off parameter with 2 steps gives 1 / 1 = 1, so
            // the nudge is 0.3 (1.0 goes to 0.7, 0.0 to 0.3); jmax keeps a count of 0 or 1 steps
            // from dividing by zero.
            const auto step = 1.0f / (float) juce::jmax (1, parameter->getNumSteps() - 1);
            const auto value = parameter->getValue();
            // Nudged toward the middle, so the value stays within 0 to 1.
            parameter->setValue (value > 0.5f ? value - 0.3f * step : value + 0.3f * step);
        }

        if (withProgramChange)
            instance.getParameters().getLast()->setValue (0.0f);

        juce::AudioBuffer<float> audio (2, 256);
        audio.clear();
        processOneBlock (plugin, audio);

        plugin.setComponentState (saved);

        for (int i = 0; i < instance.getParameters().size(); ++i)
            EXPECT_EQ (instance.getParameters()[i]->getValue(), restored[(size_t) i]) << instance.getParameters()[i]->getName (64);
    }
}

/** The parameter values in the plug-in's own state, by parameter ID. */
std::map<juce::String, juce::String> storedValues (HostedPlugin& plugin)
{
    // Maps each child's id to its value attribute; root attributes such as PresetName are left
    // out, a repeated id keeps its last value, and a state that does not parse gives an empty map.
    std::map<juce::String, juce::String> values;
    const auto state = plugin.getComponentState();

    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
        for (const auto* param : xml->getChildIterator())
            values[param->getStringAttribute ("id")] = param->getStringAttribute ("value");

    return values;
}

// A validator's state restoration: random values for every parameter, the program first, all set before one
// block. The plug-in then holds the values set after the program, as an instance given them alone does.
TEST (ValidatorChecks, ValuesSetAfterAProgramStand)
{
    for (const auto seed : { 42, 7, 2024 })
    {
        SCOPED_TRACE (seed);
        std::map<juce::String, juce::String> held[2];

        for (const auto withProgram : { true, false })
        {
            HostedPlugin plugin (bundle);
            plugin.prepare (48000.0, 256);
            const auto& parameters = plugin.getInstance().getParameters();
            juce::Random random (seed);
            // Drawn in both runs, so the eight parameter values come from the same point of the
            // sequence whether or not the program is set.
            const auto program = random.nextFloat();

            if (withProgram)
                parameters.getLast()->setValueNotifyingHost (program);

            for (int i = 0; i < 8; ++i)
                parameters[i]->setValueNotifyingHost (random.nextFloat());

            for (int block = 0; block < 2; ++block)
            {
                juce::AudioBuffer<float> audio (2, 256);
                audio.clear();
                processOneBlock (plugin, audio);
            }

            // Slot 0 holds the run with the program, slot 1 the run without it.
            held[withProgram ? 0 : 1] = storedValues (plugin);
        }

        // Eight entries: the stored state holds eight distinct parameter IDs.
        EXPECT_EQ (held[0].size(), 8u);
        EXPECT_EQ (held[0], held[1]);
    }
}

// A validator's state restoration, with a host's two threads: values, blocks and the program on a worker, the
// state calls on the message thread, which first hands the program to the plug-in. Restoring the state read
// then gives back what the host showed when it read it (a validator allows 0.1; the host shows the same values).
TEST (ValidatorChecks, ARestoredStateGivesBackWhatTheHostShowedAfterAProgramChange)
{
    // 40 is the last program, at normalised value 1.0.
    for (const auto program : { 35, 14, 2, 27, 40 })
    {
        SCOPED_TRACE (program);
        HostedPlugin plugin (bundle);
        plugin.prepare (48000.0, 256);
        auto& instance = plugin.getInstance();
        const auto& parameters = instance.getParameters();
        // Seeding with the program gives each case different random values.
        juce::Random random (program);

        const auto setRandomValues = [&]
        {
            for (int i = 0; i < 8; ++i)
                parameters[i]->setValue (random.nextFloat());
        };

        // Values, one block and the program change all run on a worker, as a host's processing
        // side would; setValue does not notify the host.
        IntegrationHelpers::onWorkerThread ([&]
        {
            setRandomValues();
            juce::AudioBuffer<float> audio (2, 256);
            audio.clear();
            processOneBlock (plugin, audio);
            parameters.getLast()->setValue ((float) program / 40.0f);
        });

        juce::MemoryBlock state;
        // The state is read on the message thread, directly from the instance.
        instance.getStateInformation (state);
        // What the host shows right after reading the state is what the restore must reproduce.
        const auto shown = IntegrationHelpers::hostsValues (plugin);

        // Values are scrambled again before the restore, so the check below cannot pass on values
        // left over.
        IntegrationHelpers::onWorkerThread (setRandomValues);
        instance.setStateInformation (state.getData(), (int) state.getSize());

        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (parameters[i]->getValue(), shown[(size_t) i]) << parameters[i]->getName (64);
    }
}

TEST (ValidatorChecks, EveryProgramHasANameAndLoads)
{
    HostedPlugin plugin (bundle);
    auto& instance = plugin.getInstance();
    ASSERT_GT (instance.getNumPrograms(), 1);

    for (int i = 0; i < instance.getNumPrograms(); ++i)
    {
        SCOPED_TRACE (i);
        const auto name = instance.getProgramName (i);
        EXPECT_TRUE (name.isNotEmpty());

        instance.setCurrentProgram (i);
        // Each program must become the current one when chosen, the first included.
        EXPECT_EQ (instance.getCurrentProgram(), i);
    }
}

TEST (ValidatorChecks, BypassPersistsInTheState)
{
    juce::MemoryBlock saved;

    {
        HostedPlugin plugin (bundle);
        auto* bypass = plugin.getInstance().getBypassParameter();
        ASSERT_NE (bypass, nullptr);
        // 1.0 switches bypass on.
        bypass->setValueNotifyingHost (1.0f);
        saved = plugin.getComponentState();
    }

    HostedPlugin restored (bundle);
    restored.setComponentState (saved);
    EXPECT_EQ (restored.getInstance().getBypassParameter()->getValue(), 1.0f);
}

TEST (ValidatorChecks, BusesEnabledDisabledAndRearranged)
{
    HostedPlugin plugin (bundle);
    juce::Random random (14);

    struct Layout
    {
        int inputs, outputs;
    };

    // Ends back on stereo after the 0-in, 0-out layout, so the plug-in must recover from having no
    // buses.
    for (const auto layout : { Layout { 2, 2 }, Layout { 1, 2 }, Layout { 1, 1 }, Layout { 0, 0 }, Layout { 2, 2 } })
    {
        SCOPED_TRACE (juce::String (layout.inputs) + " in, " + juce::String (layout.outputs) + " out");
        ASSERT_TRUE (plugin.setChannels (layout.inputs, layout.outputs));
        plugin.prepare (48000.0, 256);

        // At least one channel even for 0 in and 0 out, and enough for the wider side, e.g. 1 in,
        // 2 out uses 2 channels.
        juce::AudioBuffer<float> audio (juce::jmax (1, layout.inputs, layout.outputs), 256);

        for (int block = 0; block < 20; ++block)
        {
            fillWithNoise (audio, random);
            processOneBlock (plugin, audio);
            ASSERT_TRUE (allFinite (audio));
        }

        plugin.release();
    }
}

TEST (ValidatorChecks, ProcessesOnAnotherThreadWhileParametersChange)
{
    HostedPlugin plugin (bundle);
    plugin.prepare (48000.0, 128);
    auto& instance = plugin.getInstance();
    std::atomic<bool> finite { true };
    std::atomic<bool> done { false };

    // 2000 blocks of 128 samples on a thread of their own while the test's thread changes
    // parameters.
    std::thread audioThread ([&]
    {
        juce::Random random (15);
        juce::AudioBuffer<float> audio (2, 128);

        for (int block = 0; block < 2000; ++block)
        {
            fillWithNoise (audio, random);
            juce::MidiBuffer midi;
            instance.processBlock (audio, midi);
            // Once any block fails, finite stays false for the rest of the run.
            finite = finite && allFinite (audio);
        }

        done = true;
    });

    juce::Random random (16);

    while (! done)
    {
        // Only the first eight parameters: bypass and program are never picked.
        auto* parameter = instance.getParameters()[random.nextInt (8)];
        parameter->setValueNotifyingHost (random.nextFloat());
        // One change about every 200 µs until the audio thread finishes.
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    audioThread.join();
    EXPECT_TRUE (finite);
}

} // namespace
