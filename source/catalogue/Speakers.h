#pragma once

#include "catalogue/CategorisedState.h"
#include "catalogue/SourceData.h"

namespace Tolvern::Korvane
{

/** The catalogue of speakers (sources), each with its trim set. */
class Speakers : public CategorisedState<SourceData>
{
public:
    /** Reads the embedded speaker list. Builds icons under the message-manager lock. */
    Speakers();

    /** Reads the given list text in place of the embedded list. */
    explicit Speakers (const juce::String& listText);
};

} // namespace Tolvern::Korvane
