/*
 * Implements the plug-in's ITolvernAudioProcessor: a query for that one ID hands out this object
 * with one more reference, addRef and release only move the atomic count, and sendCustomData
 * answers the fixed constant.
 */
#include "core/KorvaneExtension.h"

namespace Tolvern
{

Steinberg::tresult PLUGIN_API KorvaneExtension::queryInterface (const Steinberg::TUID queriedIid, void** obj)
{
    if (Steinberg::FUnknownPrivate::iidEqual (queriedIid, ITolvernAudioProcessor::iid.toTUID()))
    {
        addRef();
        *obj = this;
        return Steinberg::kResultOk;
    }

    *obj = nullptr;
    return Steinberg::kNoInterface;
}

Steinberg::uint32 PLUGIN_API KorvaneExtension::addRef()
{
    return (Steinberg::uint32) ++refCount;
}

Steinberg::uint32 PLUGIN_API KorvaneExtension::release()
{
    // Reaching zero deletes nothing, since the owning processor destroys the object.
    return (Steinberg::uint32) --refCount;
}

Steinberg::uint64 PLUGIN_API KorvaneExtension::sendCustomData (const char*, Steinberg::uint8*, size_t)
{
    return customDataAnswer;
}

} // namespace Tolvern
