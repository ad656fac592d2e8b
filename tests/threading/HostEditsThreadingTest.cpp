#include "core/FakeHost.h"
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <barrier>
#include <chrono>
#include <thread>

namespace
{

using Tolvern::Korvane::PluginProcessor;

// The host chooses programs and restores states on two threads at once, by turns out of step, so that their
// requests overlap and end in either order. Afterwards an edit on either thread reaches the edit controller.
TEST (HostEditsThreading, AfterProgramsAndStatesOnTwoThreadsAtOnceAnEditOnEitherReachesTheController)
{
    FakeHost::FakeComponentHandler handler;
    PluginProcessor processor;
    FakeHost::FakeEditController controller (processor.getParameters().size());
    processor.setIComponentHandler (&handler);
    processor.addListener (&controller);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    auto* edited = processor.getParameters()[0];
    std::barrier together (2);
    bool reached[2] {};

    const auto serve = [&] (int thread)
    {
        together.arrive_and_wait();
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (300);

        for (int round = thread; std::chrono::steady_clock::now() < end; ++round)
        {
            if (round % 2 == 0)
                processor.setCurrentProgram (round % 8 / 2);
            else
                processor.setStateInformation (state.getData(), (int) state.getSize());
        }

        // One thread edits at a time, the other waiting at the barrier.
        for (int turn = 0; turn < 2; ++turn)
        {
            together.arrive_and_wait();

            if (turn == thread)
            {
                controller.notices.clear();
                edited->setValueNotifyingHost (thread == 0 ? 0.25f : 0.75f);
                reached[thread] = controller.notices.contains (0);
            }
        }
    };

    std::thread first (serve, 0);
    std::thread second (serve, 1);
    first.join();
    second.join();
    processor.removeListener (&controller);

    EXPECT_TRUE (reached[0]);
    EXPECT_TRUE (reached[1]);
}

} // namespace
