#include "core/PluginProcessor.h"
#include "editor/EditorFixture.h"
#include "editor/PresetMenuListComponent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

namespace
{

using EditorTest::findChild;
using Tolvern::Korvane::PluginProcessor;
using Tolvern::Korvane::PresetMenuComponent;
using Tolvern::Korvane::PresetMenuListComponent;

/** Restores states and changes programs on a host thread until it is destroyed. */
class BusyHost
{
public:
    explicit BusyHost (PluginProcessor& processorToUse) : processor (processorToUse)
    {
        processor.getStateInformation (state);
        thread = std::thread ([this]
        {
            for (int round = 0; ! done; ++round)
            {
                if (round % 2 == 0)
                    processor.setCurrentProgram (round % processor.getNumPrograms());
                else
                    processor.setStateInformation (state.getData(), (int) state.getSize());
            }
        });
    }

    ~BusyHost()
    {
        done = true;
        thread.join();
    }

private:
    PluginProcessor& processor;
    juce::MemoryBlock state;
    std::atomic<bool> done { false };
    std::thread thread;
};

// A host restores states and changes programs on its own thread while the preset menu's list is open, painted
// and closed again on the message thread: the list changes only there.
TEST (PresetMenuThreading, HostPresetChangesReachTheListOnlyOnTheMessageThread)
{
    Tolvern::Korvane::user_presets_folder.deleteRecursively();

    PluginProcessor processor;
    Tolvern::Korvane::LookAndFeel lookAndFeel;
    std::optional<BusyHost> host;
    host.emplace (processor);

    std::atomic<int> updates { 0 }, updatesElsewhere { 0 };
    auto* messageManager = juce::MessageManager::getInstance();

    for (int opening = 0; opening < 3; ++opening)
    {
        {
            PresetMenuListComponent list (*processor.presetHandler, lookAndFeel);
            list.onHeightChanged = [&] (unsigned int)
            {
                ++updates;
                updatesElsewhere += messageManager->isThisTheMessageThread() ? 0 : 1;
            };

            for (int frame = 0; frame < 20; ++frame)
            {
                messageManager->runDispatchLoopUntil (5);
                list.createComponentSnapshot (list.getLocalBounds());
            }
        }

        // Closed: the host carries on and nothing reaches the list that is gone.
        messageManager->runDispatchLoopUntil (30);
    }

    host.reset();
    messageManager->runDispatchLoopUntil (20);

    EXPECT_GT (updates.load(), 0);
    EXPECT_EQ (updatesElsewhere.load(), 0);
    EXPECT_FALSE (processor.presetHandler->onPresetListChanged);
}

// The same with the whole window open, painted and closed: once the host stops, the presets button and the list
// show the preset the host chose last.
TEST (PresetMenuThreading, TheWindowFollowsHostPresetChangesOnTheMessageThread)
{
    Tolvern::Korvane::user_presets_folder.deleteRecursively();

    PluginProcessor processor;
    auto* messageManager = juce::MessageManager::getInstance();
    std::optional<BusyHost> host;
    host.emplace (processor);

    for (int opening = 0; opening < 3; ++opening)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());

        for (int frame = 0; frame < 10; ++frame)
        {
            messageManager->runDispatchLoopUntil (5);
            editor->createComponentSnapshot (editor->getLocalBounds());
        }

        if (opening == 2)
        {
            host.reset();
            processor.setCurrentProgram (5);

            const auto selected = processor.getProgramName (5);
            auto* presetsButton = findChild<juce::TextButton> (*editor, "Presets");
            ASSERT_NE (presetsButton, nullptr);

            // The change reaches the window through the message queue; a loaded machine may take a while.
            const auto deadline = juce::Time::getMillisecondCounter() + 5000;

            while (presetsButton->getButtonText() != selected && juce::Time::getMillisecondCounter() < deadline)
                messageManager->runDispatchLoopUntil (10);

            EXPECT_EQ (presetsButton->getButtonText(), selected);

            auto* menu = findChild<PresetMenuComponent> (*editor);
            ASSERT_NE (menu, nullptr);
            auto* list = dynamic_cast<PresetMenuListComponent*> (menu->getViewport().getViewedComponent());
            ASSERT_NE (list, nullptr);
            EXPECT_EQ (list->getPresetNames()[(size_t) list->getSelectedIndex()], selected);
        }
    }

    EXPECT_FALSE (processor.presetHandler->onPresetListChanged);
}

} // namespace
