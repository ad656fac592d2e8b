#pragma once

#include "catalogue/CategorisedStateBase.h"

#include <juce_core/juce_core.h>

namespace Tolvern::Korvane
{

/** The flattened index of the catalogue item whose text, "category/name", is this one; -1 when none is.
    Reads the catalogue's names only: any thread. */
int findItemIndex (const CategorisedStateBase& catalogue, const juce::String& text);

/** The text "category/name" of the item at that flattened index, or the index as a number when it names
    no item. Any thread. */
juce::String findItemText (const CategorisedStateBase& catalogue, int index);

} // namespace Tolvern::Korvane
