// The command-line host: how its settings reach the plug-in, and how a render lines up with its input.

#include "IntegrationHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace
{

using IntegrationHelpers::bundle;
using IntegrationHelpers::makeTestSignal;
using IntegrationHelpers::readWav;
using IntegrationHelpers::runHostTool;

/** A folder of its own with the test signal in it, removed at the end. */
struct ToolFolder
{
    ToolFolder()
    {
        // The later runs read signal.wav from this folder.
        folder.getFile().createDirectory();
        signal = makeTestSignal (folder.getFile(), 48000.0);
    }

    // The folder is a directory with files in it, so it is removed recursively.
    ~ToolFolder()    { folder.getFile().deleteRecursively(); }

    juce::File file (const char* name) const    { return folder.getFile().getChildFile (name); }

    const juce::TemporaryFile folder;
    juce::AudioBuffer<float> signal;
};

/** The value the stored state holds for that state ID. */
juce::String storedValue (const juce::File& stateFile, const juce::String& id)
{
    // The state is read as stored data, turned into text by HostedPlugin::stateText, and parsed as
    // XML. The value comes from the child whose id attribute matches. "(none)" is returned when
    // parsing fails or no child matches, so a failed comparison still prints something readable.
    juce::MemoryBlock blob;
    stateFile.loadFileAsData (blob);

    if (const auto xml = juce::parseXML (HostedPlugin::stateText (blob)))
        if (const auto* child = xml->getChildByAttribute ("id", id))
            return child->getStringAttribute ("value");

    return "(none)";
}

TEST (HostTool, SettingsApplyAfterThePresetAndNamesMustBeTheCataloguesInEveryCommand)
{
    const ToolFolder folder;
    ASSERT_GT (folder.signal.getNumSamples(), 0);
    const auto state = folder.file ("state.bin");

    // Each case gives a command, its options, and either the state values expected after it or the
    // error text it must print. The cases show four things. Parameters apply after the preset. A
    // display name such as Space Mix stores under SpaceAmount. A bare "Cathedral" resolves to its
    // full value, while "Home/Cathedral" is refused. Bad names and values are rejected by all
    // three commands.
    const struct
    {
        const char* command;
        juce::StringArray options;
        std::vector<std::pair<const char*, const char*>> stored;
        const char* error;
    } cases[] {
        { "state", { "--preset", "Room", "--param", "Space Mix=0", "--param", "Speaker Active=On" },
          { { "SpaceAmount", "0.0" }, { "SpeakerActive", "1.0" }, { "Space", "Home/Living Room 3" } }, nullptr },
        { "state", { "--preset", "Cathedral", "--param", "Space=Home/Living Room 3", "--param", "Speaker=MEDIUM/Radio" },
          { { "Space", "Home/Living Room 3" }, { "Speaker", "MEDIUM/Radio" } }, nullptr },
        { "state", { "--param", "Space=Cathedral" }, { { "Space", "Public Places/Cathedral" } }, nullptr },
        { "state", { "--param", "Space=Home/Cathedral" }, {}, "Space has no value named \"Home/Cathedral\"" },
        { "render", { "--param", "Space=Home/Nowhere" }, {}, "Space has no value named \"Home/Nowhere\"" },
        { "editor", { "--param", "Speaker=Kazoo" }, {}, "Speaker has no value named \"Kazoo\"" },
        { "render", { "--param", "Space Mix=loud" }, {}, "Space Mix takes a number, not \"loud\"" },
        { "state", { "--param", "Loudness=1" }, {}, "no parameter \"Loudness\"" },
        { "render", { "--preset", "Nowhere" }, {}, "no program named \"Nowhere\"" },
    };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (juce::String (test.command) + " " + test.options.joinIntoString (" "));
        // The state file is deleted first, so a file left by an earlier case cannot satisfy the
        // checks.
        state.deleteFile();
        juce::StringArray arguments { test.command };

        // Each command needs its own arguments before the options: save and a state path for
        // "state", input and output files with no tail for "render", and a picture path with no
        // settling for "editor".
        if (juce::String (test.command) == "state")
            arguments.addArray ({ "save", bundle.getFullPathName(), state.getFullPathName() });
        else if (juce::String (test.command) == "render")
            arguments.addArray ({ bundle.getFullPathName(), folder.file ("signal.wav").getFullPathName(),
                                  folder.file ("out.wav").getFullPathName(), "--tail", "0" });
        else
            arguments.addArray ({ bundle.getFullPathName(), folder.file ("editor.png").getFullPathName(), "--settle", "0" });

        arguments.addArray (test.options);
        const auto run = runHostTool (arguments);

        // A case with an error must exit nonzero and print that error; it saves no state to check.
        if (test.error != nullptr)
        {
            EXPECT_NE (run.exitCode, 0);
            EXPECT_TRUE (run.output.contains (test.error)) << run.output;
            continue;
        }

        ASSERT_EQ (run.exitCode, 0) << run.output;

        for (const auto& [id, value] : test.stored)
            EXPECT_EQ (storedValue (state, id), juce::String (value)) << id;
    }
}

TEST (HostTool, RenderStartsWithTheInputAndRunsOnForTheTail)
{
    const ToolFolder folder;
    const auto& input = folder.signal;
    ASSERT_GT (input.getNumSamples(), 0);
    const auto output = folder.file ("out.wav");

    HostedPlugin plugin (bundle);
    plugin.prepare (48000.0, 512);
    // The tail in samples is the tail length in seconds × 48000, rounded up.
    const auto tail = (int) std::ceil (plugin.getInstance().getTailLengthSeconds() * 48000.0);
    ASSERT_GT (tail, 0);

    // Bypassed, the plug-in only delays by its latency: what the render drops again.
    for (const auto* channels : { "--stereo", "--mono" })
    {
        SCOPED_TRACE (channels);
        juce::StringArray arguments { "render", bundle.getFullPathName(), folder.file ("signal.wav").getFullPathName(),
                                      output.getFullPathName(), "--bypass" };
        const auto mono = juce::String (channels) == "--mono";

        // A mono input reaches both channels.
        if (mono)
            arguments.add (channels);

        const auto run = runHostTool (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto rendered = readWav (output);
        // The render is as long as the input plus the tail, without the latency, which the tool
        // drops.
        ASSERT_EQ (rendered.getNumSamples(), input.getNumSamples() + tail);
        auto mismatches = 0;

        for (int channel = 0; channel < 2; ++channel)
        {
            for (int i = 0; i < rendered.getNumSamples(); ++i)
            {
                // Bypassed, each output sample must equal its input sample exactly, and silence
                // follows the input. With --mono, input channel 0 is expected on both output
                // channels.
                const auto expected = i < input.getNumSamples() ? input.getSample (mono ? 0 : channel, i) : 0.0f;
                mismatches += rendered.getSample (channel, i) == expected ? 0 : 1;
            }
        }

        EXPECT_EQ (mismatches, 0);
    }
}

TEST (HostTool, RenderSoundsWithTheValuesGivenAfterThePreset)
{
    const ToolFolder folder;
    const auto& input = folder.signal;
    ASSERT_GT (input.getNumSamples(), 0);

    // The space's mix glides for 50 ms from the preset's value to the one given; after that, a mix of 0 is the
    // dry input, and a mix of 1 is far from it.
    const auto settled = 4800;
    std::map<juce::String, float> largestDifference;

    for (const auto* mix : { "0", "1" })
    {
        const auto output = folder.file ("out.wav");
        const auto run = runHostTool ({ "render", bundle.getFullPathName(), folder.file ("signal.wav").getFullPathName(),
                                        output.getFullPathName(), "--tail", "0", "--preset", "Room",
                                        "--param", juce::String ("Space Mix=") + mix });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto rendered = readWav (output);
        ASSERT_EQ (rendered.getNumSamples(), input.getNumSamples());
        // One largest difference per mix value, over both channels.
        auto& largest = largestDifference[mix];
        largest = 0.0f;

        for (int channel = 0; channel < 2; ++channel)
            for (int i = settled; i < input.getNumSamples(); ++i)
                largest = juce::jmax (largest, std::abs (rendered.getSample (channel, i) - input.getSample (channel, i)));
    }

    // Mix 0 must stay within 1e-4 of the dry input; mix 1 must differ from it by more than 0.1.
    EXPECT_LT (largestDifference["0"], 1.0e-4f);
    EXPECT_GT (largestDifference["1"], 0.1f);
}

TEST (HostTool, AnOfflineRenderRightAfterChoosingCathedralHasItsReverbFromTheFirstBlock)
{
    const ToolFolder folder;
    const auto& signal = folder.signal;
    ASSERT_GT (signal.getNumSamples(), 0);
    const auto output = folder.file ("out.wav");

    // The tool prepares the plug-in before it chooses the space, as a host does when the user picks one.
    const auto run = runHostTool ({ "render", bundle.getFullPathName(), folder.file ("signal.wav").getFullPathName(),
                                    output.getFullPathName(), "--param", "Space=Cathedral" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto rendered = readWav (output);

    // The same space chosen before preparing: it is in place before the first block.
    HostedPlugin plugin (bundle);
    // Here Space is set before prepare, so the reverb is in place before the first block.
    ASSERT_TRUE (plugin.setParameterText ("Space", "Cathedral"));
    plugin.prepare (48000.0, 512);
    const auto latency = plugin.getInstance().getLatencySamples();
    const auto tail = (int) std::ceil (plugin.getInstance().getTailLengthSeconds() * 48000.0);
    // The buffer holds the latency, the signal and the tail, so after skipping the latency it
    // still covers every rendered sample.
    juce::AudioBuffer<float> expected (2, latency + signal.getNumSamples() + tail);
    expected.clear();

    for (int channel = 0; channel < 2; ++channel)
        expected.copyFrom (channel, 0, signal, channel, 0, signal.getNumSamples());

    plugin.process (expected, 512);

    ASSERT_EQ (rendered.getNumSamples(), signal.getNumSamples() + tail);
    // The tolerance scales with the reference's peak: 1e-4 of its largest sample.
    const auto tolerance = 1.0e-4f * expected.getMagnitude (0, expected.getNumSamples());
    auto firstDifferent = -1;

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < rendered.getNumSamples() && firstDifferent < 0; ++i)
            if (std::abs (rendered.getSample (channel, i) - expected.getSample (channel, latency + i)) > tolerance)
                firstDifferent = i;

    EXPECT_EQ (firstDifferent, -1) << "the render differs from sample " << firstDifferent;
}

} // namespace
