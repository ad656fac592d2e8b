#pragma once

#include "catalogue/CategorisedState.h"
#include "catalogue/SpaceData.h"

namespace Tolvern::Korvane
{

/** The catalogue of spaces, with every space's responses decoded once and held for the catalogue's life. */
class Spaces : public CategorisedState<SpaceData>
{
public:
    /** Reads the embedded space list. Builds icons under the message-manager lock. */
    Spaces();

    /** Reads the given list text in place of the embedded list. */
    explicit Spaces (const juce::String& listText);
};

} // namespace Tolvern::Korvane
