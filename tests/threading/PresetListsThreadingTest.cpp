/*
 * Checks that the preset lists stay consistent when two threads use them at once. A host thread
 * loads five programs in turn and, under listLock, counts selected presets. Meanwhile this thread
 * saves, loads, re-installs the callbacks and sometimes migrates. At the end at most one preset is
 * selected, there are seven user presets, and the list callback fired.
 */
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace
{

using Tolvern::Korvane::PluginProcessor;
using Tolvern::Korvane::user_presets_folder;

// The host's thread changes programs and reads the lists as the program functions do, while the message thread
// saves, migrates and re-installs the callbacks.
TEST (PresetListsThreading, HostThreadAndMessageThreadShareTheLists)
{
    // An empty user folder makes the seven "Take" saves the only user presets.
    user_presets_folder.deleteRecursively();

    PluginProcessor processor;
    auto& presets = *processor.presetHandler;
    std::atomic<bool> done { false };
    std::atomic<int> listCallbacks { 0 }, hostRounds { 0 };

    std::thread host ([&]
    {
        const juce::StringArray programs { "Room", "Cathedral", "Radio, Car", "Elevator Speaker", "Nowhere" };
        int selectedSeen = 0, mostSelectedAtOnce = 0;

        for (int round = 0; ! done; ++round)
        {
            presets.load (programs[round % programs.size()]);
            const juce::ScopedLock sl (presets.listLock);
            int selectedNow = 0;

            // Only named presets count here; the final check counts every selected flag.
            for (const auto* list : { &presets.userPresets, &presets.factoryPresets })
                for (const auto& preset : *list)
                    selectedNow += preset.selected && preset.name().isNotEmpty() ? 1 : 0;

            selectedSeen += selectedNow;
            mostSelectedAtOnce = std::max (mostSelectedAtOnce, selectedNow);
            ++hostRounds;
        }

        EXPECT_GT (selectedSeen, 0);
        EXPECT_LE (mostSelectedAtOnce, 1);
    });

    // Saves hold the state lock while they write, so a busy machine may starve the host for a while.
    for (int round = 0; round < 200 || hostRounds < 20; ++round)
    {
        // Re-installed each round because every fiftieth round clears them.
        presets.onPresetListChanged = [&listCallbacks] { ++listCallbacks; };
        presets.onPresetNameChanged = [] (const juce::String&, bool) {};

        // round % 7 repeats "Take 0" to "Take 6", so saves overwrite and the count at the end is
        // 7.
        const auto name = "Take " + juce::String (round % 7);
        presets.saveUserPreset (name);
        presets.exists ("Room");
        presets.load (round % 2 == 0 ? "Room" : name);

        // Rounds 0, 50, 100 and 150 migrate with no callbacks installed.
        if (round % 50 == 0)
        {
            presets.onPresetListChanged = nullptr;
            presets.onPresetNameChanged = nullptr;
            presets.migratePresetsNow();
        }
    }

    done = true;
    host.join();

    const juce::ScopedLock sl (presets.listLock);
    int selected = 0;

    for (const auto* list : { &presets.userPresets, &presets.factoryPresets })
        for (const auto& preset : *list)
            selected += preset.selected ? 1 : 0;

    EXPECT_LE (selected, 1);
    EXPECT_EQ (presets.userPresets.size(), 7u);
    EXPECT_GT (listCallbacks.load(), 0);

    user_presets_folder.deleteRecursively();
}

} // namespace
