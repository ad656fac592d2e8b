/*
 * Loads the built VST3 bundle through the HostedPlugin wrapper and checks what a host sees: the
 * plug-in's description, its parameters' order, IDs and texts, processing at several rates and
 * block sizes, state round trips, program choice from either host thread, repeated loading, and
 * the command-line host tool's info output. Each test builds its own HostedPlugin from the shared
 * bundle path, so no plug-in state carries over between tests. Processing always follows prepare,
 * and release ends each prepared run. Programs are reached through the instance's program calls
 * and through the last parameter, whose normalised value is the program index divided by 40.
 */
#include "IntegrationHelpers.h"

#include <gtest/gtest.h>

namespace
{

using IntegrationHelpers::allFinite;
using IntegrationHelpers::bundle;

TEST (Hosting, DescribesThePlugIn)
{
    HostedPlugin plugin (bundle);
    const auto& description = plugin.getDescription();

    EXPECT_EQ (description.name, "Tolvern Korvane");
    EXPECT_EQ (description.manufacturerName, "Tolvern");
    EXPECT_EQ (description.version, "1.1.4");
    EXPECT_EQ (description.category, "Fx|Reverb");
    EXPECT_FALSE (description.isInstrument);
}

TEST (Hosting, ShowsTheParametersInLayoutOrder)
{
    HostedPlugin plugin (bundle);
    const auto& parameters = plugin.getInstance().getParameters();
    // Display names in list order, with bypass and program last; only the first eight have entries
    // among the IDs below.
    const juce::StringArray names { "Speaker", "Speaker Active", "Speaker Amount", "Wall", "Space", "Space Active",
                                    "Space Mix", "Reverb Length", "Bypass", "Program" };

    ASSERT_EQ (parameters.size(), names.size());

    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ (parameters[i]->getName (100), names[i]) << i;

    // IDs are not the display names with spaces removed: the seventh is SpaceAmount while its name
    // is Space Mix, so lookups must go by ID.
    const juce::StringArray ids { "Speaker", "SpeakerActive", "SpeakerAmount", "Wall", "Space", "SpaceActive",
                                  "SpaceAmount", "ReverbLength" };

    for (int i = 0; i < ids.size(); ++i)
        EXPECT_EQ (plugin.findParameter (ids[i]), parameters[i]) << ids[i];

    auto* reverbLength = parameters[7];
    // The ends are reciprocals (2/3 and 3/2), and the normalised middle 0.5 reads 1.0, their
    // geometric mean, not the arithmetic midpoint 1.0833, so the mapping from normalised value to
    // text is not linear.
    EXPECT_FLOAT_EQ (reverbLength->getDefaultValue(), 0.5f);
    EXPECT_EQ (reverbLength->getText (0.5f, 32), "1.0000000");
    EXPECT_EQ (reverbLength->getText (0.0f, 32), "0.6666667");
    EXPECT_EQ (reverbLength->getText (1.0f, 32), "1.5000000");
    // Choice parameters show their default entries as names, not as numbers.
    EXPECT_EQ (parameters[4]->getText (parameters[4]->getDefaultValue(), 32), "Living Room 3");
    EXPECT_EQ (parameters[0]->getText (parameters[0]->getDefaultValue(), 32), "In-ear earbuds");
}

TEST (Hosting, ProcessesAtCommonRatesAndBlockSizes)
{
    HostedPlugin plugin (bundle);
    juce::Random random (7);

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto block : { 64, 512, 1024 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (block) + " samples");
            plugin.prepare (rate, block);
            // After prepare, both buses report stereo whatever the rate or block size.
            EXPECT_EQ (plugin.getInstance().getTotalNumInputChannels(), 2);
            EXPECT_EQ (plugin.getInstance().getTotalNumOutputChannels(), 2);

            // The length is not a multiple of the block size: 64 gives 4 × 64 + 17 = 273 samples,
            // so the buffer ends in a partial block.
            juce::AudioBuffer<float> audio (2, block * 4 + 17);

            IntegrationHelpers::fillWithNoise (audio, random, 1.0f);

            plugin.process (audio, block);
            EXPECT_TRUE (allFinite (audio));
            plugin.release();
        }
    }
}

TEST (Hosting, StateReadsBackByteIdentical)
{
    HostedPlugin plugin (bundle);
    // Saving, restoring and saving again must give the same bytes, so nothing in the state drifts
    // on a round trip.
    const auto saved = plugin.getComponentState();

    plugin.setComponentState (saved);
    EXPECT_EQ (plugin.getComponentState(), saved);
}

// Reads the state the way copyXmlToBinary writes it; "(absent)" means the root has no PresetName,
// while "(no state)" means the bytes did not parse, so a test can tell the two apart.
juce::String presetNameIn (const juce::MemoryBlock& componentState)
{
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (componentState.getData(), (int) componentState.getSize()))
        return xml->getStringAttribute ("PresetName", "(absent)");

    return "(no state)";
}

TEST (Hosting, ProgramsArePresetsAndAnyChosenOneLoads)
{
    HostedPlugin plugin (bundle);
    auto& instance = plugin.getInstance();

    // 41 programs, indices 0 to 40, which matches program parameter values of index / 40.
    ASSERT_EQ (instance.getNumPrograms(), 41);
    EXPECT_EQ (instance.getProgramName (0), "Room");
    EXPECT_EQ (instance.getProgramName (3), "Elevator Speaker");
    // A fresh instance starts on program 3, and its saved state names that preset.
    EXPECT_EQ (instance.getCurrentProgram(), 3);
    EXPECT_EQ (presetNameIn (plugin.getComponentState()), "Elevator Speaker");

    // A state whose preset is gone leaves nothing selected, and restoring it loads no program.
    juce::MemoryBlock state;
    // The state is built as XML and packed with copyXmlToBinary, the same format presetNameIn
    // unpacks.
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (R"(<KorvaneState PresetName="Gone"><PARAM id="Wall" value="0.5"/></KorvaneState>)"), state);
    plugin.setComponentState (state);
    EXPECT_EQ (presetNameIn (plugin.getComponentState()), "(absent)");

    // Program 0 while nothing is selected: the framework loads a program only when it differs from the
    // current one, which must therefore not read as 0.
    ASSERT_TRUE (plugin.selectProgram ("Room"));
    EXPECT_EQ (presetNameIn (plugin.getComponentState()), "Room");

    ASSERT_TRUE (plugin.selectProgram ("Cathedral"));
    EXPECT_EQ (presetNameIn (plugin.getComponentState()), "Cathedral");
    // Cathedral is program 2, and choosing it by name also moves the current program index.
    EXPECT_EQ (instance.getCurrentProgram(), 2);
}

// With no window of the plug-in open, neither of the host's threads is the plug-in's message thread. A program
// the host chooses, on its message thread or on another, shows in the host's own copy of the values within a
// few turns of its message loop (its parameter changes from another thread reach the plug-in from that loop).
TEST (Hosting, TheHostsCopyShowsAProgramItChose)
{
    for (const auto program : { 35, 14, 2 })
    {
        // Worked out on a separate instance, so the plug-in under test starts from its untouched
        // defaults.
        const auto expected = IntegrationHelpers::valuesOfProgram (program);

        for (const auto fromWorker : { false, true })
        {
            SCOPED_TRACE (juce::String (program) + (fromWorker ? " from a worker thread" : " from the message thread"));
            // A fresh instance for each case, so the previous case's program cannot leave the
            // values already matching.
            HostedPlugin plugin (bundle);
            plugin.prepare (48000.0, 256);
            // The program's values must differ from the start-up values, or the wait below could
            // pass without any change arriving.
            ASSERT_NE (IntegrationHelpers::hostsValues (plugin), expected);

            auto* programParameter = plugin.getInstance().getParameters().getLast();
            // Normalised program value: 35 gives 0.875, 14 gives 0.35, 2 gives 0.05.
            const auto choose = [&] { programParameter->setValueNotifyingHost ((float) program / 40.0f); };

            if (fromWorker)
                IntegrationHelpers::onWorkerThread (choose);
            else
                choose();

            // Up to 100 turns of 10 ms each, about one second, stopping as soon as the host's
            // values match.
            for (int turn = 0; turn < 100 && IntegrationHelpers::hostsValues (plugin) != expected; ++turn)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

            EXPECT_EQ (IntegrationHelpers::hostsValues (plugin), expected);
        }
    }
}

TEST (Hosting, UnloadAndReloadInOneProcess)
{
    // Three full create, prepare, process and destroy cycles in one process; the test has no
    // expectations and passes as long as none of them crashes or hangs.
    for (int round = 0; round < 3; ++round)
    {
        HostedPlugin plugin (bundle);
        plugin.prepare (48000.0, 256);
        juce::AudioBuffer<float> audio (2, 256);
        audio.clear();
        plugin.process (audio, 256);
    }
}

TEST (HostTool, InfoShowsTheIdentity)
{
    juce::ChildProcess tool;
    // Runs the command-line host as a child process with the bundle path, then reads all of its
    // output.
    ASSERT_TRUE (tool.start (juce::StringArray { KORVANE_HOST_TOOL, "info", bundle.getFullPathName() }));
    const auto output = tool.readAllProcessOutput();

    // Each expectation prints the whole output, so a failure shows what the tool actually said.
    EXPECT_EQ (tool.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("name: Tolvern Korvane")) << output;
    EXPECT_TRUE (output.contains ("vendor: Tolvern")) << output;
    EXPECT_TRUE (output.contains ("version: 1.1.4")) << output;
    // Two classes are listed, the audio module and its controller, each under its own class ID.
    EXPECT_TRUE (output.contains ("class: ABCDEF019182FAEB5476726E4B72766E Audio Module Class \"Tolvern Korvane\"")) << output;
    EXPECT_TRUE (output.contains ("class: ABCDEF011234ABCD5476726E4B72766E Component Controller Class \"Tolvern Korvane\"")) << output;
    // The latency is reported for a 48000 Hz run.
    EXPECT_TRUE (output.contains ("latency: 182 samples at 48000 Hz")) << output;
    EXPECT_TRUE (output.contains ("[7] Reverb Length id ")) << output;
    // The same range and default text as the parameter test, with the normalised default in
    // parentheses.
    EXPECT_TRUE (output.contains ("range 0.6666667 .. 1.5000000 default 1.0000000 (0.5)")) << output;
}

} // namespace
