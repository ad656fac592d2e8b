#pragma once

#include "core/ITolvernAudioProcessor.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace Tolvern
{

// Deleted only as itself, by its owner.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor")

/** The plug-in's ITolvernAudioProcessor. Its reference count only counts: the processor that owns it
    deletes it when it is destroyed, whatever the count. Any thread may call it. */
class KorvaneExtension final : public ITolvernAudioProcessor
{
public:
    KorvaneExtension() = default;

    /** Answers ITolvernAudioProcessor's ID alone (not even FUnknown's). */
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queriedIid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;
    Steinberg::uint64 PLUGIN_API sendCustomData (const char* key, Steinberg::uint8* data, size_t size) override;

    static constexpr Steinberg::uint64 customDataAnswer = 0x8000000000000001ull;

    std::atomic<Steinberg::int32> refCount { 1 };

private:
    JUCE_DECLARE_NON_COPYABLE (KorvaneExtension)
};

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

} // namespace Tolvern
