#include "EditorFixture.h"

#include <thread>

namespace Tolvern::Korvane
{
namespace
{

using EditorTest::findChild;

class EditorLifecycleTest : public EditorTest::EditorFixture
{
protected:
    void TearDown() override
    {
        EditorFixture::TearDown();
        processor->hostApplication = nullptr;
        legacyUserPresetsFile.deleteFile();
    }
};

TEST_F (EditorLifecycleTest, OpensAndClosesRepeatedlyWithAndWithoutTheOldPresetFileAndTheMakersHost)
{
    FakeHost::FakeHostApplication makersHost;

    for (const auto withLegacyFile : { false, true })
        for (const auto inMakersHost : { false, true })
        {
            if (withLegacyFile)
            {
                legacyUserPresetsFile.getParentDirectory().createDirectory();
                ASSERT_TRUE (legacyUserPresetsFile.replaceWithText ("<KorvaneUserPresets/>"));
            }

            processor->hostApplication = inMakersHost ? &makersHost : nullptr;

            for (int i = 0; i < 5; ++i)
            {
                openEditor();
                auto& logo = *findChild<juce::DrawableButton> (*editor, "Logo");
                EXPECT_EQ (logo.getBounds(), inMakersHost ? juce::Rectangle<int> (16, 8, 96, 24) : juce::Rectangle<int> (16, 6, 96, 28));
                EXPECT_EQ (findChild<EasterEggs> (*editor) != nullptr, ! inMakersHost);
                EXPECT_EQ (findChild<MessageOkDialog> (*editor)->isVisible(), withLegacyFile);
                editor.reset();
            }
        }
}

TEST_F (EditorLifecycleTest, TheMakersHostShowsNoBadge)
{
    FakeHost::FakeHostApplication makersHost;
    processor->hostApplication = &makersHost;
    openEditor();

    // Whatever today is, the badge is no child of the window (a hidden badge runs no timer, see EasterEggsTest).
    EXPECT_EQ (findChild<EasterEggs> (*editor), nullptr);
}

// A VST3 host builds the view on its own thread while it holds the message-manager lock.
TEST_F (EditorLifecycleTest, BuiltAndDestroyedOnAnotherThreadUnderTheMessageManagerLock)
{
    editor.reset();

    for (int i = 0; i < 3; ++i)
    {
        std::atomic<bool> done { false };
        std::thread host ([&] {
            {
                const juce::MessageManagerLock lock;
                editor = std::make_unique<PluginEditor> (*processor);
            }
            {
                const juce::MessageManagerLock lock;
                editor.reset();
            }
            done = true;
        });

        while (! done)
            EditorTest::runMessageLoop (5);

        host.join();
    }

    EXPECT_EQ (editor, nullptr);
    EditorTest::runMessageLoop();
}

// Preset loads on a host thread fire the preset-name hook while editors come and go on the message thread:
// a late call or a late post must find the editor gone and do nothing (run under ASan to see it).
TEST_F (EditorLifecycleTest, PresetLoadsOnAHostThreadWhileEditorsComeAndGo)
{
    std::atomic<bool> stop { false };
    std::thread host ([&] {
        const juce::StringArray names { "Room", "Hallway", "Cathedral" };

        for (int i = 0; ! stop; ++i)
        {
            processor->presetHandler->load (names[i % names.size()]);
            setParameter (Param::Wall, (float) (i % 10) / 10.0f);
        }
    });

    for (int i = 0; i < 20; ++i)
    {
        openEditor();
        editor.reset();
        EditorTest::runMessageLoop (5);
    }

    stop = true;
    host.join();
    EditorTest::runMessageLoop();

    openEditor();
    EXPECT_EQ (findChild<TextButtonEx> (*editor, "Presets")->getButtonText(),
               processor->apvts->state.getProperty ("PresetName").toString());
}

} // namespace
} // namespace Tolvern::Korvane
