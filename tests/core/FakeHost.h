/*
 * Provides test doubles for the host side of the VST3 plug-in: a reference-counting host
 * application, a host context that offers it with a chosen result, a component handler that
 * records edits, and an edit controller that also listens to the processor. The recording fakes
 * guard their state with a mutex or an atomic, so tests can drive them from several threads and
 * then read their public fields. Tests build them on the stack, and addRef and release never
 * delete anything. writeUserPreset and the WithoutUserPresets fixture put preset files into the
 * user presets folder and clear it around each test.
 */
#pragma once

#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

// The VST3 header is included with warnings from its interface declarations silenced.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor", "-Wshadow")
#include <pluginterfaces/vst/ivsteditcontroller.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <atomic>
#include <map>
#include <mutex>

namespace FakeHost
{

// The fakes are VST3 interfaces: they live on the stack and are never deleted through a base.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor")

/** The maker's host interface as a fake that counts its references. */
class FakeHostApplication : public Tolvern::ITolvernHostApplication
{
public:
    // Answers no ID at all, so only the context below ever hands this object out.
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    // addRef and release move the counter the tests read; nothing is deleted at zero.
    Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return (Steinberg::uint32) --references; }

    std::atomic<int> references { 0 };
};

/** A host context that answers ITolvernHostApplication's ID with the given result. */
class FakeHostContext : public Steinberg::FUnknown
{
public:
    // The context does not own the application; a null application makes every query fail.
    FakeHostContext (FakeHostApplication* applicationToOffer, Steinberg::tresult answerToGive)
        : application (applicationToOffer), answer (answerToGive) {}

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queriedIid, void** obj) override
    {
        *obj = nullptr;

        // Any other ID, or no application to offer, gives kNoInterface whatever answer was
        // configured.
        if (! Steinberg::FUnknownPrivate::iidEqual (queriedIid, Tolvern::ITolvernHostApplication::iid.toTUID()) || application == nullptr)
            return Steinberg::kNoInterface;

        // Only kResultOk hands the application out, with a reference added because the caller then
        // owns one; other answers return with obj left null, so kResultFalse, for example, leaves
        // the application's count at 0.
        if (answer == Steinberg::kResultOk)
        {
            application->addRef();
            *obj = application;
        }

        return answer;
    }

    // The context is not reference-counted: these return 1 and do nothing.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    FakeHostApplication* application;
    Steinberg::tresult answer;
};

/** The host's component handler: keeps the plug-in's edits and, per parameter ID, the calls in their order.
    Requests served on two threads at once tell it their values at once. */
class FakeComponentHandler : public Steinberg::Vst::IComponentHandler
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queriedIid, void** obj) override
    {
        *obj = Steinberg::FUnknownPrivate::iidEqual (queriedIid, Steinberg::Vst::IComponentHandler_iid) ? this : nullptr;

        // A query for IComponentHandler adds a reference for the caller, so references rises by
        // one for each successful query.
        if (*obj == nullptr)
            return Steinberg::kNoInterface;

        addRef();
        return Steinberg::kResultOk;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return (Steinberg::uint32) --references; }
    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID id) override { return record (id, "begin"); }
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID id) override { return record (id, "end"); }
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32) override { return Steinberg::kResultOk; }

    // Stores the latest value for the ID, then records the call; the two steps take the lock
    // separately.
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override
    {
        {
            const std::scoped_lock lock (mutex);
            edits[id] = value;
        }

        return record (id, "edit");
    }

    // For each parameter ID, the names of the calls in arrival order; one full edit adds begin,
    // edit and end, three entries.
    std::map<Steinberg::Vst::ParamID, juce::StringArray> calls;
    // Latest value from performEdit for each parameter ID; a later edit of the same ID overwrites
    // the earlier one.
    std::map<Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue> edits;
    std::atomic<int> references { 0 };

private:
    Steinberg::tresult record (Steinberg::Vst::ParamID id, const char* call)
    {
        const std::scoped_lock lock (mutex);
        calls[id].add (call);
        return Steinberg::kResultOk;
    }

    // Guards calls and edits so requests served on two threads at once can record together.
    std::mutex mutex;
};

/** The VST3 client's edit controller as the processor sees it: a listener of the processor that is also an
    IEditController. Lists the processor's parameters with IDs from firstId on, and keeps the values set on it and
    the notices it hears, from any thread. */
class FakeEditController : public juce::AudioProcessorListener,
                           public Steinberg::Vst::IEditController
{
public:
    // getParameterInfo numbers parameter index i as firstId + i.
    static constexpr Steinberg::Vst::ParamID firstId = 1000;

    explicit FakeEditController (int numParametersToList) : numParameters (numParametersToList) {}

    // Each parameter change appends its index in order of arrival, whatever the value.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        const std::scoped_lock lock (mutex);
        notices.add (index);
    }

    // Changes other than parameter values are not recorded.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
    Steinberg::tresult PLUGIN_API initialize (Steinberg::FUnknown*) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API terminate() override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API setComponentState (Steinberg::IBStream*) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API setState (Steinberg::IBStream*) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API getState (Steinberg::IBStream*) override { return Steinberg::kResultOk; }
    Steinberg::int32 PLUGIN_API getParameterCount() override { return numParameters; }

    Steinberg::tresult PLUGIN_API getParameterInfo (Steinberg::int32 index, Steinberg::Vst::ParameterInfo& info) override
    {
        // info is cleared and given an ID even for an index out of range, so index 3 yields ID
        // 1003; only the result tells whether the index was valid, with kInvalidArgument below 0
        // or at numParameters and above.
        info = {};
        info.id = firstId + (Steinberg::Vst::ParamID) index;
        return index >= 0 && index < numParameters ? Steinberg::kResultOk : Steinberg::kInvalidArgument;
    }

    Steinberg::tresult PLUGIN_API getParamStringByValue (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue, Steinberg::Vst::String128) override { return Steinberg::kNotImplemented; }
    Steinberg::tresult PLUGIN_API getParamValueByString (Steinberg::Vst::ParamID, Steinberg::Vst::TChar*, Steinberg::Vst::ParamValue&) override { return Steinberg::kNotImplemented; }
    // Normalized and plain values are treated as the same number.
    Steinberg::Vst::ParamValue PLUGIN_API normalizedParamToPlain (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue value) override { return value; }
    Steinberg::Vst::ParamValue PLUGIN_API plainParamToNormalized (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue value) override { return value; }

    // operator[] inserts 0 for an ID never set, so reading an unset parameter gives 0 and adds an
    // entry to values.
    Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized (Steinberg::Vst::ParamID id) override
    {
        const std::scoped_lock lock (mutex);
        return values[id];
    }

    Steinberg::tresult PLUGIN_API setParamNormalized (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override
    {
        const std::scoped_lock lock (mutex);
        values[id] = value;
        return Steinberg::kResultOk;
    }

    // The handler passed in is neither kept nor referenced.
    Steinberg::tresult PLUGIN_API setComponentHandler (Steinberg::Vst::IComponentHandler*) override { return Steinberg::kResultOk; }
    Steinberg::IPlugView* PLUGIN_API createView (Steinberg::FIDString) override { return nullptr; }

    // Parameter indices heard from the processor, appended under the mutex; read it only once no
    // thread is still notifying.
    juce::Array<int> notices;
    std::map<Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue> values;

private:
    // The count reported by getParameterCount and used as the bound in getParameterInfo.
    const int numParameters;
    std::mutex mutex;
};

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

/** Writes a user preset file as the editor saves one, before a processor reads the folder. */
inline void writeUserPreset (const juce::String& name, const juce::String& space)
{
    // The file goes where PresetHandler::presetFile places a preset of this name.
    const auto file = Tolvern::Korvane::PresetHandler::presetFile (name);
    // The folder may not exist yet, since WithoutUserPresets deletes it around each test, so it is
    // created before the write.
    file.getParentDirectory().createDirectory();
    // Writes a KorvaneState document with the preset's name as an attribute and a single Space
    // value, with CRLF line ends; name and space are pasted in as given.
    file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<KorvaneState PresetName=\"" + name
                          + "\">\r\n  <PARAM id=\"Space\" value=\"" + space + "\"/>\r\n</KorvaneState>\r\n");
}

/** Leaves no user preset behind for the next test of the same process. */
class WithoutUserPresets : public ::testing::Test
{
protected:
    // Clearing the folder both before and after each test keeps presets written by one test from
    // being read by a processor in the next.
    WithoutUserPresets() { Tolvern::Korvane::user_presets_folder.deleteRecursively(); }
    ~WithoutUserPresets() override { Tolvern::Korvane::user_presets_folder.deleteRecursively(); }
};

} // namespace FakeHost
