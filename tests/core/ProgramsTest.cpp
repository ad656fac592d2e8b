#include "core/FakeHost.h"
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

using FakeHost::FakeHostApplication;
using FakeHost::FakeHostContext;
using Tolvern::Korvane::PluginProcessor;

/** Records the preset callbacks and the host notices in the order they come. */
class Events : public juce::AudioProcessorListener
{
public:
    explicit Events (PluginProcessor& processorToWatch) : processor (processorToWatch)
    {
        processor.addListener (this);
        processor.presetHandler->onPresetListChanged = [this] { log.add ("list"); };
        processor.presetHandler->onPresetNameChanged = [this] (const juce::String& name, bool) { log.add ("name:" + name); };
    }

    ~Events() override
    {
        processor.removeListener (this);
        processor.presetHandler->onPresetListChanged = nullptr;
        processor.presetHandler->onPresetNameChanged = nullptr;
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // The host's own choice of program is not announced back to it, and presets never change the latency.
        if (details.parameterInfoChanged && ! details.latencyChanged && ! details.nonParameterStateChanged)
            log.add (details.programChanged ? "host, program" : "host");
    }

    PluginProcessor& processor;
    juce::StringArray log;
};

using Programs = FakeHost::WithoutUserPresets;

juce::String presetName (PluginProcessor& processor)
{
    return processor.apvts->state.getProperty ("PresetName", "(absent)").toString();
}

TEST_F (Programs, APlainHostSeesTheFactoryPresets)
{
    FakeHost::writeUserPreset ("Mine", "Home/Kitchen");
    PluginProcessor processor;

    EXPECT_EQ (processor.getNumPrograms(), 41);
    EXPECT_EQ (processor.getCurrentProgram(), 3);

    const struct
    {
        int index;
        const char* name;
    } names[] { { 0, "Room" }, { 1, "Hallway" }, { 2, "Cathedral" }, { 3, "Elevator Speaker" },
                { 40, "Walkie Talkie, Outdoor" }, { 41, "" }, { -1, "" } };

    for (const auto& n : names)
        EXPECT_EQ (processor.getProgramName (n.index), n.name) << n.index;

    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getProgramName (0), "Room");
}

TEST_F (Programs, TheMakersHostSeesTheUserPresetsFirst)
{
    FakeHost::writeUserPreset ("Mine 10", "Outdoor/Far");
    FakeHost::writeUserPreset ("Mine 2", "Vehicle/Sedan");
    PluginProcessor processor;
    FakeHostApplication application;
    FakeHostContext context (&application, Steinberg::kResultOk);
    processor.setIHostApplication (&context);

    EXPECT_EQ (processor.getNumPrograms(), 43);
    EXPECT_EQ (processor.getProgramName (0), "Mine 2");
    EXPECT_EQ (processor.getProgramName (1), "Mine 10");
    EXPECT_EQ (processor.getProgramName (2), "Room");
    EXPECT_EQ (processor.getProgramName (42), "Walkie Talkie, Outdoor");
    EXPECT_EQ (processor.getCurrentProgram(), 2);

    processor.setCurrentProgram (1);
    EXPECT_EQ (presetName (processor), "Mine 10");
    EXPECT_EQ (processor.apvts->getRawParameterValue ("Space")->load(), 24.0f);
    EXPECT_EQ (processor.getCurrentProgram(), 1);

    processor.setCurrentProgram (5);
    EXPECT_EQ (presetName (processor), "Elevator Speaker");
    EXPECT_EQ (processor.getCurrentProgram(), 5);
}

TEST_F (Programs, ChoosingAProgramLoadsItAndTellsTheHost)
{
    PluginProcessor processor;
    Events events (processor);

    for (const auto index : { -1, 41 })
    {
        events.log.clear();
        processor.setCurrentProgram (index);
        EXPECT_EQ (events.log, juce::StringArray ("host")) << index;
        EXPECT_EQ (presetName (processor), "Elevator Speaker");
        EXPECT_EQ (processor.getCurrentProgram(), 3);
    }

    events.log.clear();
    processor.setCurrentProgram (0);
    EXPECT_EQ (events.log, juce::StringArray ({ "list", "name:", "list", "name:Room", "host", "host" }));
    EXPECT_EQ (presetName (processor), "Room");
    EXPECT_EQ (processor.apvts->getRawParameterValue ("Space")->load(), 9.0f);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

// The VST3 client's controller passes a value on to the host at once only on the plug-in's message thread and
// keeps any other for after the next block. A program the host chooses reaches it alike from either thread: before
// the choice returns, every value is in the controller's copy and told to the host as an edit, and nothing is
// left for the controller to send later. A host that gave no handler hears through the controller.
TEST_F (Programs, TheHostLearnsAProgramsValuesBeforeItsChoiceReturnsOnAnyThread)
{
    using FakeHost::FakeEditController;

    for (const auto withHandler : { true, false })
    {
        for (const auto onMessageThread : { true, false })
        {
            SCOPED_TRACE (juce::String (withHandler ? "with" : "without") + " a handler, "
                          + (onMessageThread ? "on the message thread" : "on another thread"));
            FakeHost::FakeComponentHandler handler;
            {
                PluginProcessor processor;
                FakeEditController controller (processor.getParameters().size() + 2);

                if (withHandler)
                    processor.setIComponentHandler (&handler);

                processor.addListener (&controller);
                const auto choose = [&] { processor.setCurrentProgram (2); };

                if (onMessageThread)
                    choose();
                else
                    std::thread (choose).join();

                processor.removeListener (&controller);
                ASSERT_EQ (presetName (processor), "Cathedral");
                const auto& parameters = processor.getParameters();

                if (! withHandler)
                {
                    EXPECT_TRUE (handler.edits.empty());
                    EXPECT_TRUE (controller.notices.contains (processor.parameterIndexMap.at ("Space")));
                    continue;
                }

                EXPECT_TRUE (controller.notices.isEmpty()) << controller.notices.size() << " notices left for later";
                ASSERT_EQ (handler.edits.size(), (size_t) parameters.size());

                for (int i = 0; i < parameters.size(); ++i)
                {
                    const auto id = FakeEditController::firstId + (Steinberg::Vst::ParamID) i;
                    EXPECT_EQ (handler.calls[id], juce::StringArray ({ "begin", "edit", "end" })) << i;
                    EXPECT_FLOAT_EQ ((float) handler.edits[id], parameters[i]->getValue()) << i;
                    EXPECT_FLOAT_EQ ((float) controller.values[id], parameters[i]->getValue()) << i;
                }
            }

            EXPECT_EQ (handler.references.load(), 0);
        }
    }
}

TEST_F (Programs, WithNothingSelectedTheLastProgramOfTheHostStands)
{
    PluginProcessor processor;

    // The host was last told of the default preset.
    processor.presetHandler->deselectAll();
    EXPECT_EQ (processor.getCurrentProgram(), 3);

    processor.setCurrentProgram (7);
    EXPECT_EQ (processor.getCurrentProgram(), 7);
    processor.presetHandler->deselectAll();
    EXPECT_EQ (processor.getCurrentProgram(), 7);

    // A user preset is no program of a plain host: its selection leaves the host's program alone.
    FakeHost::writeUserPreset ("Mine", "Home/Kitchen");
    PluginProcessor other;
    other.presetHandler->load ("Mine");
    EXPECT_EQ (presetName (other), "Mine");
    EXPECT_EQ (other.getCurrentProgram(), 3);
}

} // namespace
