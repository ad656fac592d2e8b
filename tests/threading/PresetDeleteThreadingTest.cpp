#include "presets/PresetFixture.h"

#include <atomic>
#include <thread>
#include <vector>

namespace PresetFixture
{
namespace
{

class PresetDeleteThreading : public PresetTest
{
};

// Instances keep opening, each reading the folder and putting back what a stopped delete left aside, while another
// instance deletes its preset again and again. Nothing else touches that preset, so every delete must succeed, and
// one that says so must leave no file that holds the preset, hidden or not.
TEST_F (PresetDeleteThreading, InstancesOpeningNeverBringADeletedPresetBack)
{
    FakeState state;
    PresetHandler deleting (state);
    std::atomic<bool> done { false };
    std::atomic<int> openings { 0 };
    std::vector<std::thread> openers;

    for (int i = 0; i < 3; ++i)
    {
        openers.emplace_back ([&]
        {
            while (! done)
            {
                FakeState openingState;
                const PresetHandler opening (openingState);
                ++openings;
            }
        });
    }

    int rounds = 0, failed = 0, broughtBack = 0;

    // Rounds go on until the openers got a number of turns; how soon depends on the scheduler.
    for (; rounds < 2000 || openings < 300; ++rounds)
    {
        const auto text = presetText ("Take", "Round " + juce::String (rounds));
        writeFile ("Take.xml", text);

        {
            const juce::ScopedLock sl (deleting.listLock);
            deleting.userPresets = { Preset { *juce::parseXML (text), false } };
        }

        if (! deleting.remove ("Take"))
            ++failed;
        else if (textsInFolder().contains (text))
            ++broughtBack;
    }

    done = true;

    for (auto& opener : openers)
        opener.join();

    EXPECT_EQ (failed, 0) << "of " << rounds << " deletes";
    EXPECT_EQ (broughtBack, 0) << "of " << rounds << " deletes";
}

} // namespace
} // namespace PresetFixture
