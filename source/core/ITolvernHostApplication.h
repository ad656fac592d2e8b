#pragma once

#include <juce_core/juce_core.h>

// VST3 interfaces end their lives through release(), never through a virtual destructor.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor", "-Wshadow")
#include <pluginterfaces/base/funknown.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace Tolvern
{

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor")

/** Offered by a host of the maker's own through its host context. The plug-in only asks for it by ID
    and releases it; its presence puts the user presets into the host's program list. */
class ITolvernHostApplication : public Steinberg::FUnknown
{
public:
    static const Steinberg::FUID iid;
};

DECLARE_CLASS_IID (ITolvernHostApplication, 0xF505206A, 0x8CB84A35, 0xBBEE2C15, 0x756C2B9D)

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

} // namespace Tolvern
