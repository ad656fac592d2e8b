/*
 * These tests cover setIHostApplication when the host calls it on its own thread with a fake host
 * context. The processor records the host application at once, but the "Room" preset is loaded
 * later through the message thread. runMessagesUntil pumps that thread. The tests check that the
 * preset arrives only once messages run. A restore or program change made first must win over it.
 * The posted load must do nothing once the processor is destroyed. The fake application's
 * reference count must return to zero even if the processor is deleted while the message loop
 * runs.
 */
#include "core/FakeHost.h"
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace
{

using FakeHost::FakeHostApplication;
using FakeHost::FakeHostContext;
using Tolvern::Korvane::PluginProcessor;

juce::String presetName (PluginProcessor& processor)
{
    return processor.apvts->state.getProperty ("PresetName").toString();
}

// Pumps the message loop in 10 ms slices until the predicate holds or the timeout passes. A
// timeout does not fail anything here; the caller's expectation reports it.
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

    // The application is taken at once on the host thread, but the preset name is still the
    // initial one because nothing has run on the message thread yet.
    EXPECT_EQ (processor.hostApplication.load(), &application);
    EXPECT_EQ (presetName (processor), "Elevator Speaker");

    runMessagesUntil ([&] { return presetName (processor) == "Room"; });
    EXPECT_EQ (presetName (processor), "Room");
}

// The host restores its project or chooses a program before the message thread gets to the posted load:
// the user's choice stays.
TEST (Handshake, TheRoomPresetGivesWayToALaterRestoreOrProgramChange)
{
    juce::MemoryBlock cathedralState;
    // A saved state whose PresetName is Cathedral, plus one parameter, so a restore lands on the
    // same name as program 2.
    juce::AudioProcessor::copyXmlToBinary (
        *juce::parseXML (R"(<KorvaneState PresetName="Cathedral"><PARAM id="Wall" value="0.5"/></KorvaneState>)"),
        cathedralState);

    const std::vector<std::pair<const char*, std::function<void (PluginProcessor&)>>> choices {
        { "restore", [&] (PluginProcessor& p) { p.setStateInformation (cathedralState.getData(), (int) cathedralState.getSize()); } },
        { "program change", [] (PluginProcessor& p) { p.setCurrentProgram (2); } },
    };

    for (const auto& [what, choose] : choices)
    {
        SCOPED_TRACE (what);
        PluginProcessor processor;
        FakeHostApplication application;
        FakeHostContext context (&application, Steinberg::kResultOk);

        std::thread host ([&]
        {
            processor.setIHostApplication (&context);
            choose (processor);
        });
        host.join();
        // Program 2 is Cathedral too, so both choices must end on the same name.
        ASSERT_EQ (processor.getProgramName (2), "Cathedral");

        // 200 ms of messages gives the posted Room load every chance to run; the user's choice
        // must still stand afterwards.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        EXPECT_EQ (presetName (processor), juce::String ("Cathedral"));
    }
}

TEST (Handshake, TheRoomPresetIsNotLoadedIntoAProcessorThatIsGone)
{
    FakeHostApplication application;
    FakeHostContext context (&application, Steinberg::kResultOk);
    auto processor = std::make_unique<PluginProcessor>();

    std::thread host ([&] { processor->setIHostApplication (&context); });
    host.join();
    processor.reset();
    // Destroying the processor must leave the fake application with no references.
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
            // Sleeping 0 to 4 ms varies where the delete falls against the message loop pumping
            // below.
            std::this_thread::sleep_for (std::chrono::milliseconds (round));
            delete processor;
            released = true;
        });

        // This thread acts as the message thread, running posted work while the host thread
        // deletes the processor.
        runMessagesUntil ([&] { return released.load(); });
        host.join();
        EXPECT_EQ (application.references.load(), 0);
        // Further pumping runs anything still posted for the deleted processor before the next
        // round.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
}

} // namespace
