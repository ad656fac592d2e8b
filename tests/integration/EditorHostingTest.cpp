/*
 * Opens the plug-in's editor in a real window and compares photographs of it at fixed points with
 * expected colours. It does this both in-process and through the command-line host tool. Both
 * tests need an X display, detected through the DISPLAY variable, and skip without one. colourAt
 * compares red, green and blue within 3 steps each, ignores alpha, and reports both colours when
 * they differ.
 */
#include "IntegrationHelpers.h"

#include "EditorWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace
{

using IntegrationHelpers::bundle;

bool hasDisplay()
{
    return std::getenv ("DISPLAY") != nullptr;
}

::testing::AssertionResult colourAt (const juce::Image& image, int x, int y, juce::uint32 expected)
{
    const auto actual = image.getPixelAt (x, y);
    const juce::Colour want (expected);
    // A tolerance of 3 per channel absorbs small rendering differences.
    const auto near = [] (int a, int b) { return std::abs (a - b) <= 3; };

    if (near (actual.getRed(), want.getRed()) && near (actual.getGreen(), want.getGreen()) && near (actual.getBlue(), want.getBlue()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "at " << x << "," << y << ": " << actual.toDisplayString (false)
                                         << ", expected " << want.toDisplayString (false);
}

// As a reviewer's host does: the editor opens and closes in a real window while audio runs, follows
// automation set from another thread and a state restored while it is open.
TEST (EditorHosting, OpensClosesAndFollowsTheHostWhileAudioRuns)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no X display (run under xvfb-run)";

    // X errors are set to be ignored before any window is created.
    EditorWindow::ignoreXErrors();
    HostedPlugin plugin (bundle);
    plugin.prepare (48000.0, 512);

    // Three separate windows opened and closed in turn must each paint the same picture.
    for (int i = 0; i < 3; ++i)
    {
        EditorWindow window (plugin);
        // settle gives the window time to paint before it is photographed.
        window.settle (300);
        const auto picture = window.photograph();

        ASSERT_EQ (picture.getWidth(), 432);
        ASSERT_EQ (picture.getHeight(), 284);
        EXPECT_TRUE (colourAt (picture, 2, 100, 0xff101010)) << "background";
        EXPECT_TRUE (colourAt (picture, 100, 243, 0xff282828)) << "panel";
        EXPECT_TRUE (colourAt (picture, 17, 64, 0xff0880ff)) << "speaker switch on";
    }

    // The state is saved while the speaker switch is on, so restoring it later must turn the
    // switch back on.
    const auto savedState = plugin.getComponentState();
    EditorWindow window (plugin);
    window.settle (200);

    // Set from another thread, the change reaches the plug-in inside the next process call, as automation does.
    auto* speakerActive = plugin.findParameter ("SpeakerActive");
    ASSERT_NE (speakerActive, nullptr);
    // The change is made from another thread, as automation would be, and the open editor must
    // follow it.
    std::thread ([&] { speakerActive->setValueNotifyingHost (0.0f); }).join();
    window.settle (300);
    EXPECT_TRUE (colourAt (window.photograph(), 17, 64, 0xff4a4a4a)) << "speaker switch off";

    plugin.setComponentState (savedState);
    window.settle (300);
    EXPECT_TRUE (colourAt (window.photograph(), 17, 64, 0xff0880ff)) << "on again after the restore";
}

TEST (HostTool, EditorWritesOneSnapshotPerOpening)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no X display (run under xvfb-run)";

    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto output = folder.getFile().getChildFile ("editor.png");

    juce::ChildProcess tool;
    // With --repeat 2 the tool opens the editor twice and numbers its pictures from the output
    // name: editor-1.png and editor-2.png.
    ASSERT_TRUE (tool.start (juce::StringArray { KORVANE_HOST_TOOL, "editor", bundle.getFullPathName(), output.getFullPathName(),
                                                 "--repeat", "2", "--settle", "300", "--param", "Wall=0.5" }));
    const auto text = tool.readAllProcessOutput();
    // On a nonzero exit the tool's output is shown with the failure.
    ASSERT_EQ (tool.getExitCode(), 0u) << text;

    for (const auto* name : { "editor-1.png", "editor-2.png" })
    {
        const auto image = juce::ImageFileFormat::loadFrom (folder.getFile().getChildFile (name));
        ASSERT_TRUE (image.isValid()) << name;
        EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 432, 284)) << name;
        EXPECT_TRUE (colourAt (image, 188, 150, 0xff191919)) << name << ": divider";
    }

    // TemporaryFile handles a single file, so the folder and its pictures are removed explicitly.
    folder.getFile().deleteRecursively();
}

} // namespace
