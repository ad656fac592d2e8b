#pragma once

#include "catalogue/TrimmableState.h"

namespace Tolvern::Korvane
{

/** One speaker of the catalogue: its trim set. */
class SourceData
{
public:
    /** Builds the speaker's trims from its embedded trim file. */
    explicit SourceData (const juce::String& speakerName);

    std::unique_ptr<TrimmableState> trims;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SourceData)
};

} // namespace Tolvern::Korvane
