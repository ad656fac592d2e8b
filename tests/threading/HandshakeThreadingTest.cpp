#include "core/FakeHost.h"
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

using FakeHost::FakeHostApplication;
using FakeHost::FakeHostContext;
using Tolvern::Korvane::PluginProcessor;

juce::String presetName (PluginProcessor& processor)
{
    return processor.apvts->state.getProperty ("PresetName").toString();
}

void runMessagesUntil (const std::function<bool()>& done, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

TEST (Handshake, OnTheHostsThreadTheRoomPresetWaitsForTheMessageThread)
{
    PluginProcessor processor;
    FakeHostApplication application;
    FakeHostContext context (&application, Steinberg::kResultOk);

    std::thread host ([&] { processor.setIHostApplication (&context); });
    host.join();

    EXPECT_EQ (processor.hostApplication.load(), &application);
    EXPECT_EQ (presetName (processor), "Elevator Speaker");

    runMessagesUntil ([&] { return presetName (processor) == "Room"; });
    EXPECT_EQ (presetName (processor), "Room");
}

TEST (Handshake, TheRoomPresetIsNotLoadedIntoAProcessorThatIsGone)
{
    FakeHostApplication application;
    FakeHostContext context (&application, Steinberg::kResultOk);
    auto processor = std::make_unique<PluginProcessor>();

    std::thread host ([&] { processor->setIHostApplication (&context); });
    host.join();
    processor.reset();
    EXPECT_EQ (application.references.load(), 0);

    // The posted load runs now and must find its processor gone.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
}

TEST (Handshake, TheHostMayReleaseTheProcessorWhileTheMessageThreadRuns)
{
    for (int round = 0; round < 5; ++round)
    {
        FakeHostApplication application;
        FakeHostContext context (&application, Steinberg::kResultOk);
        auto* processor = new PluginProcessor();
        std::atomic<bool> released { false };

        std::thread host ([&]
        {
            processor->setIHostApplication (&context);
            std::this_thread::sleep_for (std::chrono::milliseconds (round));
            delete processor;
            released = true;
        });

        runMessagesUntil ([&] { return released.load(); });
        host.join();
        EXPECT_EQ (application.references.load(), 0);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
}

} // namespace
