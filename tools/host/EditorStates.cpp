// korvane-editor-states: photographs the editor in each of its states into a folder, for a person to look
// at next to the design's values. It builds the processor and the editor from the plug-in's code in this
// process, in a throw-away home folder, so the user's own presets are never touched.

#include "core/PluginProcessor.h"
#include "editor/EasterEggs.h"
#include "editor/PluginEditor.h"
#include "presets/PresetHandler.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>

namespace
{

using Tolvern::Korvane::PluginEditor;
using Tolvern::Korvane::PluginProcessor;

constexpr auto homeMarker = "KORVANE_EDITOR_STATES_HOME";

void runMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

void writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;

    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
        throw std::runtime_error (("cannot write " + file.getFullPathName()).toStdString());

    std::cout << file.getFullPathName() << "\n";
}

juce::Image photograph (PluginEditor& editor)
{
    runMessageLoop (250);
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
}

/** The pointer moves onto the component and presses there, as a user's hand does. */
void pressAt (juce::Component& component, juce::Point<float> position)
{
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const auto event = [&] (juce::ModifierKeys mods) {
        return juce::MouseEvent (mouse, position, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, position, now, 1, false);
    };

    component.mouseMove (event ({}));
    component.mouseDown (event (juce::ModifierKeys::leftButtonModifier));
}

void setParameter (PluginProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.apvts->getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void writeStates (const juce::File& folder)
{
    if (! folder.createDirectory())
        throw std::runtime_error (("cannot make " + folder.getFullPathName()).toStdString());

    PluginProcessor processor;

    {
        PluginEditor editor (processor);
        writePng (photograph (editor), folder.getChildFile ("default.png"));

        // The badge of an occasion, drawn where the editor places it, over the same window.
        auto picture = photograph (editor);
        Tolvern::Korvane::EasterEggs badge (std::chrono::sys_days { std::chrono::year { 2027 } / 10 / 30 });
        badge.setSize (32, 32);
        juce::Graphics g (picture);
        g.drawImageAt (badge.createComponentSnapshot (badge.getLocalBounds(), true, 1.0f), 4, 4);
        writePng (picture, folder.getChildFile ("badge.png"));

        // A press on the speaker knob's centre shows its value in percent, as during a drag.
        for (auto* child : editor.getChildren())
            if (auto* knob = dynamic_cast<Tolvern::Korvane::WheelKnob*> (child); knob != nullptr && knob->getName() == "SpeakerAmount")
                pressAt (*knob, knob->getLocalBounds().getCentre().toFloat());

        writePng (photograph (editor), folder.getChildFile ("knob-drag.png"));

        for (auto* child : editor.getChildren())
            if (auto* logo = dynamic_cast<juce::Button*> (child); logo != nullptr && logo->getName() == "Logo")
                logo->triggerClick();
        writePng (photograph (editor), folder.getChildFile ("about.png"));
    }

    setParameter (processor, Tolvern::Korvane::Param::SpeakerActive, 0.0f);
    setParameter (processor, Tolvern::Korvane::Param::Wall, 0.999f);
    {
        PluginEditor editor (processor);
        writePng (photograph (editor), folder.getChildFile ("speaker-off.png"));
    }
    setParameter (processor, Tolvern::Korvane::Param::SpeakerActive, 1.0f);

    const auto& legacy = Tolvern::Korvane::legacyUserPresetsFile;
    legacy.getParentDirectory().createDirectory();
    legacy.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KorvaneUserPresets>\n"
                            "  <KorvaneState PresetName=\"Old Kitchen\"><PARAM id=\"Space\" value=\"Home/Kitchen\"/></KorvaneState>\n"
                            "</KorvaneUserPresets>\n");
    {
        PluginEditor editor (processor);
        writePng (photograph (editor), folder.getChildFile ("migration.png"));

        for (auto* child : editor.getChildren())
            if (auto* notice = dynamic_cast<Tolvern::Korvane::MessageOkDialog*> (child); notice != nullptr && notice->isVisible())
                notice->getButton().triggerClick();
        writePng (photograph (editor), folder.getChildFile ("migration-done.png"));
    }
}

/** Runs this program again with HOME in a fresh temporary folder: the user preset folder is fixed when the
    plug-in's code loads, before main. Returns only in the process that already has that home. */
void moveToThrowAwayHome (char* argv[])
{
    if (std::getenv (homeMarker) != nullptr)
        return;

    char pattern[] = "/tmp/korvane-editor-states-home.XXXXXX";

    if (mkdtemp (pattern) == nullptr)
        throw std::runtime_error ("cannot make a temporary home folder");

    setenv ("HOME", pattern, 1);
    setenv (homeMarker, pattern, 1);
    execv ("/proc/self/exe", argv);
    throw std::runtime_error ("cannot restart in the temporary home folder");
}

} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: korvane-editor-states FOLDER   (writes default, badge, knob-drag, about, speaker-off,\n"
                     "                                       migration and migration-done PNGs of the editor into FOLDER)\n";
        return 2;
    }

    try
    {
        const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
        moveToThrowAwayHome (argv);

        {
            juce::ScopedJuceInitialiser_GUI juce;
            writeStates (folder);
        }

        juce::File (juce::String::fromUTF8 (std::getenv (homeMarker))).deleteRecursively();
        return 0;
    }
    catch (const std::exception& e)
    {
        std::cerr << "korvane-editor-states: " << e.what() << "\n";
        return 1;
    }
}
