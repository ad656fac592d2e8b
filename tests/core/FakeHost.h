#pragma once

#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>

namespace FakeHost
{

// The fakes are VST3 interfaces: they live on the stack and are never deleted through a base.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor")

/** The maker's host interface as a fake that counts its references. */
class FakeHostApplication : public Tolvern::ITolvernHostApplication
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return (Steinberg::uint32) --references; }

    std::atomic<int> references { 0 };
};

/** A host context that answers ITolvernHostApplication's ID with the given result. */
class FakeHostContext : public Steinberg::FUnknown
{
public:
    FakeHostContext (FakeHostApplication* applicationToOffer, Steinberg::tresult answerToGive)
        : application (applicationToOffer), answer (answerToGive) {}

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queriedIid, void** obj) override
    {
        *obj = nullptr;

        if (! Steinberg::FUnknownPrivate::iidEqual (queriedIid, Tolvern::ITolvernHostApplication::iid.toTUID()) || application == nullptr)
            return Steinberg::kNoInterface;

        if (answer == Steinberg::kResultOk)
        {
            application->addRef();
            *obj = application;
        }

        return answer;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    FakeHostApplication* application;
    Steinberg::tresult answer;
};

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

/** Writes a user preset file as the editor saves one, before a processor reads the folder. */
inline void writeUserPreset (const juce::String& name, const juce::String& space)
{
    const auto file = Tolvern::Korvane::PresetHandler::presetFile (name);
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<KorvaneState PresetName=\"" + name
                          + "\">\r\n  <PARAM id=\"Space\" value=\"" + space + "\"/>\r\n</KorvaneState>\r\n");
}

/** Leaves no user preset behind for the next test of the same process. */
class WithoutUserPresets : public ::testing::Test
{
protected:
    WithoutUserPresets() { Tolvern::Korvane::user_presets_folder.deleteRecursively(); }
    ~WithoutUserPresets() override { Tolvern::Korvane::user_presets_folder.deleteRecursively(); }
};

} // namespace FakeHost
