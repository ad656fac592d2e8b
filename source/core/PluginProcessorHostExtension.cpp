#include "core/PluginProcessor.h"

namespace Tolvern
{

DEF_CLASS_IID (ITolvernAudioProcessor)
DEF_CLASS_IID (ITolvernHostApplication)

} // namespace Tolvern

namespace Tolvern::Korvane
{

namespace
{

const juce::String hostPresetName { "Room" };

} // namespace

int32_t PluginProcessor::queryIAudioProcessor (const Steinberg::TUID queriedIid, void** obj)
{
    if (extension->queryInterface (queriedIid, obj) == Steinberg::kResultOk)
        return Steinberg::kResultOk;

    *obj = nullptr;
    return Steinberg::kNoInterface;
}

void PluginProcessor::setIComponentHandler (Steinberg::FUnknown* handler)
{
    hostEdits.setComponentHandler (handler);
}

void PluginProcessor::setIHostApplication (Steinberg::FUnknown* hostContext)
{
    if (hostContext == nullptr)
        return;

    void* found = nullptr;

    if (hostContext->queryInterface (ITolvernHostApplication::iid.toTUID(), &found) != Steinberg::kResultOk || found == nullptr)
        return;

    // A second handshake replaces the interface: the one held before is released, so none leaks.
    if (auto* previous = hostApplication.exchange (static_cast<ITolvernHostApplication*> (found)))
        previous->release();

    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        presetHandler->load (hostPresetName);
        return;
    }

    // A restore or program choice of the host that comes first is the user's project: the load gives way to it.
    juce::MessageManager::callAsync ([weakLiveness = std::weak_ptr<Liveness> (liveness), choices = hostChoices.load()]
    {
        if (const auto alive = weakLiveness.lock())
        {
            const juce::ScopedLock lock (alive->lock);

            if (auto* processor = alive->processor)
                processor->presetHandler->load (hostPresetName,
                                                [processor, choices] { return processor->hostChoices == choices; });
        }
    });
}

} // namespace Tolvern::Korvane
