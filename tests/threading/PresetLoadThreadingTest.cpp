#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{

using Tolvern::Korvane::PluginProcessor;

juce::String presetName (PluginProcessor& processor)
{
    const juce::ScopedLock sl (processor.stateLock);
    return processor.apvts->state.getProperty ("PresetName").toString();
}

juce::String selectedPreset (PluginProcessor& processor)
{
    auto& presets = *processor.presetHandler;
    const juce::ScopedLock sl (presets.listLock);
    juce::String selected;

    for (const auto* list : { &presets.userPresets, &presets.factoryPresets })
        for (const auto& preset : *list)
            if (preset.selected)
                selected += preset.name();

    return selected;
}

/** Runs both jobs on threads of their own, released together. */
void race (const std::function<void()>& first, const std::function<void()>& second)
{
    std::atomic<int> ready { 0 };
    const auto start = [&ready] (const std::function<void()>& job)
    {
        return std::thread ([&ready, &job]
        {
            ++ready;

            while (ready.load() < 2)
                std::this_thread::yield();

            job();
        });
    };

    auto a = start (first);
    auto b = start (second);
    a.join();
    b.join();
}

// The selected preset, the state's name and the values in force always belong to one preset: Room and
// Cathedral differ in their space mix.
TEST (PresetLoadThreading, TwoLoadsAtOnceEndWithOnePresetWhole)
{
    PluginProcessor processor;
    auto& presets = *processor.presetHandler;
    const auto* spaceMix = processor.apvts->getRawParameterValue ("SpaceAmount");

    for (int round = 0; round < 1000; ++round)
    {
        race ([&] { presets.load ("Room"); }, [&] { presets.load ("Cathedral"); });

        const auto name = presetName (processor);
        ASSERT_EQ (selectedPreset (processor), name) << "round " << round;
        ASSERT_EQ (spaceMix->load(), name == "Room" ? 0.5060168504714966f : 1.0f) << "round " << round;
    }
}

// A receiver of the callbacks or of the host notice may wait for a thread that saves the state; the
// operations must have let go of the state by the time they tell anyone.
TEST (PresetLoadThreading, NoOneIsToldWhileTheStateIsHeld)
{
    PluginProcessor processor;
    std::atomic<int> told { 0 }, blocked { 0 };

    // A saver that could not finish waits for the operation to let go; it is joined once the operation is over.
    std::vector<std::thread> savers;

    const auto saveOnAnotherThread = [&]
    {
        ++told;
        auto saved = std::make_shared<std::atomic<bool>> (false);
        savers.emplace_back ([&processor, saved]
        {
            juce::MemoryBlock blob;
            processor.getStateInformation (blob);
            *saved = true;
        });

        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (1);

        while (! *saved && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        blocked += *saved ? 0 : 1;
    };

    const auto joinSavers = [&savers]
    {
        for (auto& saver : savers)
            saver.join();

        savers.clear();
    };

    struct HostNotices : juce::AudioProcessorListener
    {
        std::function<void()> onChange;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { onChange(); }
    } host;

    host.onChange = saveOnAnotherThread;
    processor.addListener (&host);
    processor.presetHandler->onPresetListChanged = saveOnAnotherThread;
    processor.presetHandler->onPresetNameChanged = [&] (const juce::String&, bool) { saveOnAnotherThread(); };

    const auto restoreNaming = [&] (const juce::String& name)
    {
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML ("<KorvaneState PresetName=\"" + name
                                                                + "\"><PARAM id=\"Wall\" value=\"0.5\"/></KorvaneState>"),
                                               blob);
        std::thread hostThread ([&] { processor.setStateInformation (blob.getData(), (int) blob.getSize()); });
        hostThread.join();
        joinSavers();
    };

    restoreNaming ("Cathedral");
    restoreNaming ("Gone");
    processor.presetHandler->load ("Room");
    joinSavers();

    processor.removeListener (&host);
    processor.presetHandler->onPresetListChanged = nullptr;
    processor.presetHandler->onPresetNameChanged = nullptr;

    EXPECT_GT (told.load(), 0);
    EXPECT_EQ (blocked.load(), 0);
}

} // namespace
