// The preset handler over a plain fake of the plug-in's state: what reaches the state and the folder, and in which order.

#include "presets/PresetFixture.h"

#include <optional>
#include <thread>

namespace PresetFixture
{
namespace
{

TEST_F (PresetTest, RestoreAppliesTheNamedPresetThenTheStoredValues)
{
    writeFile ("Alpha.xml", presetText ("Alpha"));

    const struct
    {
        const char* storedName;
        juce::StringArray calls;
    } cases[] {
        { "Alpha", { "apply:Alpha Wall=0.25", "apply:Alpha Wall=0.75", "list", "name:", "list", "name:Alpha", "host" } },
        { "Gone", { "apply:(absent) Wall=0.75", "list", "name:" } },
    };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.storedName);
        FakeState state;
        Tolvern::Korvane::PresetHandler presets (state);
        presets.onPresetListChanged = [&state] { state.calls.add ("list"); };
        presets.onPresetNameChanged = [&state] (const juce::String& name, bool) { state.calls.add ("name:" + name); };
        state.calls.clear();

        presets.restore (juce::ValueTree::fromXml ("<KorvaneState PresetName=\"" + juce::String (test.storedName)
                                                   + "\"><PARAM id=\"Wall\" value=\"0.75\"/></KorvaneState>"));

        EXPECT_EQ (state.calls, test.calls);
    }
}

/** Runs a delete on a thread of its own and holds it where its file stands aside and was compared, until finish. */
class PausedDelete
{
public:
    PausedDelete (PresetHandler& handler, const juce::String& name)
    {
        handler.onFileAside = [this] (const juce::File& file)
        {
            aside = file;
            reached.signal();
            letGo.wait();
        };

        // Signalled at the end as well, so that a delete that never moves its file aside cannot hang the test.
        thread = std::thread ([this, &handler, name]
        {
            removed = handler.remove (name);
            reached.signal();
        });

        reached.wait();
    }

    ~PausedDelete()
    {
        if (thread.joinable())
            finish();
    }

    /** Lets the delete go on; returns what it reported. */
    bool finish()
    {
        letGo.signal();
        thread.join();
        return removed;
    }

    juce::File aside;

private:
    juce::WaitableEvent reached, letGo;
    bool removed = false;
    std::thread thread;
};

// A delete holds its file aside, compared, while other instances act: one opens (reads the folder); in the second
// case another then saves a new Take, and a second delete, of the Take its instance listed, finds that the new
// file is not that preset. The first delete then finishes: it reports success only when it removed its own file,
// and never removes the file the second one moved aside, which goes back whole.
TEST_F (PresetTest, ADeleteRemovesOnlyTheFileItMovedAside)
{
    const auto deleted = presetText ("Take");
    const auto savedMeanwhile = presetText ("Take", "Home/Bathroom 1");

    for (const auto anotherDeletes : { false, true })
    {
        SCOPED_TRACE (anotherDeletes ? "opened, saved and deleted meanwhile" : "opened meanwhile");
        removeUserFiles();
        writeFile ("Take.xml", deleted);
        FakeState firstState, secondState;
        PresetHandler first (firstState), second (secondState);

        PausedDelete firstDelete (first, "Take");

        {
            FakeState openingState;
            const PresetHandler opening (openingState);
        }

        std::optional<PausedDelete> secondDelete;

        if (anotherDeletes)
        {
            writeFile ("Take.xml", savedMeanwhile);
            secondDelete.emplace (second, "Take");
            EXPECT_NE (secondDelete->aside.getFullPathName(), firstDelete.aside.getFullPathName());
        }

        EXPECT_TRUE (firstDelete.finish());

        if (secondDelete.has_value())
        {
            EXPECT_FALSE (secondDelete->finish());
        }

        EXPECT_EQ (textsInFolder(), anotherDeletes ? juce::StringArray (savedMeanwhile) : juce::StringArray());
    }
}

} // namespace
} // namespace PresetFixture
