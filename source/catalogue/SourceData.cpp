/*
 * Builds a speaker's trims from its "sources" trim file.
 */
#include "catalogue/SourceData.h"

namespace Tolvern::Korvane
{

SourceData::SourceData (const juce::String& speakerName)
    : trims (std::make_unique<TrimmableState> (createSourceParams, speakerName, "sources"))
{
}

} // namespace Tolvern::Korvane
