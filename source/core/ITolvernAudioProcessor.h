#pragma once

#include <juce_core/juce_core.h>

// VST3 interfaces end their lives through release(), never through a virtual destructor.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor", "-Wshadow")
#include <pluginterfaces/base/funknown.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <cstddef>

namespace Tolvern
{

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor")

/** Offered by the plug-in to a host of the maker's own, next to the audio component's VST3 interfaces. */
class ITolvernAudioProcessor : public Steinberg::FUnknown
{
public:
    /** Ignores its arguments and returns 0x8000000000000001. */
    virtual Steinberg::uint64 PLUGIN_API sendCustomData (const char* key, Steinberg::uint8* data, size_t size) = 0;

    static const Steinberg::FUID iid;
};

DECLARE_CLASS_IID (ITolvernAudioProcessor, 0xB0660050, 0xCCF540E4, 0xB0559F29, 0x50BCB792)

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

} // namespace Tolvern
