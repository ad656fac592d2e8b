#pragma once

#include "EditorTestHelpers.h"

#include "core/FakeHost.h"
#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"

#include <memory>

namespace EditorTest
{

using Tolvern::Korvane::PluginEditor;
using Tolvern::Korvane::PluginProcessor;

/** The first child of that type, and of that name when one is given. */
template <typename T>
T* findChild (juce::Component& parent, const juce::String& name = {})
{
    for (auto* child : parent.getChildren())
        if (auto* found = dynamic_cast<T*> (child); found != nullptr && (name.isEmpty() || child->getName() == name))
            return found;

    return nullptr;
}

/** Every child of that type, in stacking order. */
template <typename T>
std::vector<T*> findChildren (juce::Component& parent)
{
    std::vector<T*> found;

    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<T*> (child))
            found.push_back (typed);

    return found;
}

/** One processor for the whole suite (building one decodes every response), and a fresh editor per test. */
class EditorFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { processor = new PluginProcessor(); }
    static void TearDownTestSuite() { delete processor; processor = nullptr; }

    void SetUp() override
    {
        Tolvern::Korvane::legacyUserPresetsFile.deleteFile();
        processor->presetHandler->load ("Elevator Speaker");
        openEditor();
    }

    void TearDown() override
    {
        editor.reset();
        runMessageLoop (10);
    }

    void openEditor()
    {
        editor = std::make_unique<PluginEditor> (*processor);
        runMessageLoop();
    }

    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor->apvts->getParameter (id); }

    void setParameter (const juce::String& id, float value)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    static inline PluginProcessor* processor = nullptr;
    std::unique_ptr<PluginEditor> editor;
};

} // namespace EditorTest
