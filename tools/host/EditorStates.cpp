// korvane-editor-states: photographs the editor in each of its states into a folder, for a person to look
// at next to the design's values. It builds the processor and the editor from the plug-in's code in this
// process, in a throw-away home folder, so the user's own presets are never touched.

#include "core/PluginProcessor.h"
#include "editor/EasterEggs.h"
#include "editor/PluginEditor.h"
#include "editor/PresetMenuComponent.h"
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

/** A mouse event at a place in the component, as the pointer brings it. */
juce::MouseEvent eventAt (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, position, now, 1, false };
}

/** The pointer moves onto the component and presses there, as a user's hand does. */
void pressAt (juce::Component& component, juce::Point<float> position)
{
    component.mouseMove (eventAt (component, position));
    component.mouseDown (eventAt (component, position, juce::ModifierKeys::leftButtonModifier));
}

void setParameter (PluginProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.apvts->getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** The first child of that type, and of that name when one is given. */
template <typename T>
T& findChild (juce::Component& parent, const juce::String& name = {})
{
    for (auto* child : parent.getChildren())
        if (auto* found = dynamic_cast<T*> (child); found != nullptr && (name.isEmpty() || child->getName() == name))
            return *found;

    throw std::runtime_error (("the editor has no " + name).toStdString());
}

/** A click that ends at a place in the component. */
void releaseAt (juce::Component& component, juce::Point<float> position)
{
    component.mouseMove (eventAt (component, position));
    component.mouseUp (eventAt (component, position));
}

/** The pickers, the preset menu without and with user presets, and the two preset dialogs. */
void writeChoosingStates (PluginProcessor& processor, const juce::File& folder)
{
    PluginEditor editor (processor);
    const auto click = [&editor] (const juce::String& name)
    {
        findChild<juce::Button> (editor, name).triggerClick();
        runMessageLoop (50);
    };

    for (const juce::String item : { "Speaker", "Space" })
    {
        click (item);
        writePng (photograph (editor), folder.getChildFile (item.toLowerCase() + "-picker.png"));
        findChild<Tolvern::Korvane::PickerComponent> (editor, item).setVisible (false);
    }

    auto& menu = findChild<Tolvern::Korvane::PresetMenuComponent> (editor);
    auto& list = *dynamic_cast<Tolvern::Korvane::PresetMenuListComponent*> (menu.getViewport().getViewedComponent());
    click ("Presets");
    writePng (photograph (editor), folder.getChildFile ("preset-menu.png"));
    click ("Presets");

    auto& presets = *processor.presetHandler;
    presets.saveUserPreset ("Kitchen Radio");
    presets.saveUserPreset ("Basement Party");
    click ("Presets");
    list.mouseMove (eventAt (list, { 100.0f, 60.0f }));
    writePng (photograph (editor), folder.getChildFile ("preset-menu-user.png"));

    releaseAt (list, { 100.0f, 12.0f });
    writePng (photograph (editor), folder.getChildFile ("new-preset-empty.png"));
    auto& newDialog = findChild<Tolvern::Korvane::NewPresetDialogComponent> (editor);
    newDialog.nameEditor.insertTextAtCaret ("Radio Next Door");
    writePng (photograph (editor), folder.getChildFile ("new-preset-filled.png"));
    newDialog.close();

    click ("Presets");
    releaseAt (list, { 206.0f, 60.0f });
    writePng (photograph (editor), folder.getChildFile ("delete-preset.png"));
    findChild<Tolvern::Korvane::DeletePresetDialogComponent> (editor).onClose (false);

    presets.remove ("Kitchen Radio");
    presets.remove ("Basement Party");
    presets.load ("Elevator Speaker");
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

    writeChoosingStates (processor, folder);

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
        std::cerr << "usage: korvane-editor-states FOLDER   (writes default, badge, knob-drag, about, the speaker\n"
                     "                                       and space pickers, the preset menu without and with\n"
                     "                                       user presets, the new-preset dialog empty and filled,\n"
                     "                                       the delete dialog, speaker-off, migration and\n"
                     "                                       migration-done PNGs of the editor into FOLDER)\n";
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
