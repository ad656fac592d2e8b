#include "core/PluginProcessor.h"
#include "editor/PresetMenuListComponent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{

using Tolvern::Korvane::PluginProcessor;
using Tolvern::Korvane::PresetMenuListComponent;

// A host restores states and changes programs on its own thread while the preset menu's list is open, painted
// and closed again on the message thread: the list changes only there.
TEST (PresetMenuThreading, HostPresetChangesReachTheListOnlyOnTheMessageThread)
{
    Tolvern::Korvane::user_presets_folder.deleteRecursively();

    PluginProcessor processor;
    Tolvern::Korvane::LookAndFeel lookAndFeel;
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    std::atomic<bool> done { false };

    std::thread host ([&]
    {
        for (int round = 0; ! done; ++round)
        {
            if (round % 2 == 0)
                processor.setCurrentProgram (round % processor.getNumPrograms());
            else
                processor.setStateInformation (state.getData(), (int) state.getSize());
        }
    });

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

    done = true;
    host.join();
    messageManager->runDispatchLoopUntil (20);

    EXPECT_GT (updates.load(), 0);
    EXPECT_EQ (updatesElsewhere.load(), 0);
    EXPECT_FALSE (processor.presetHandler->onPresetListChanged);
}

} // namespace
