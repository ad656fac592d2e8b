#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tolvern::Korvane
{

/** A catalogue the user chooses from: ordered categories of named items with a small and a big icon.

    Items are addressed by their flattened index: their position when the categories are walked in order
    and their items counted in order. An index at or beyond the item count names no item. A catalogue never
    changes once built, so it may be read from any thread; its icons are drawn on the message thread only.
*/
class CategorisedStateBase
{
public:
    virtual ~CategorisedStateBase() = default;

    virtual juce::StringArray getCategoryNames() const = 0;

    /** The item names of the first category of exactly that name; empty when there is none. */
    virtual juce::StringArray getNames (const juce::String& category) const = 0;

    /** Every item name in flattened order, without categories. */
    virtual juce::StringArray getNamesUncategorised() const = 0;

    virtual juce::uint32 getSizeUncategorised() const = 0;

    /** The item's name, or the empty text when the index names no item. */
    virtual juce::String getName (unsigned int index) = 0;

    /** The item's icons, owned by the catalogue; null when the index names no item or the item has none. */
    virtual juce::Drawable* getIconSmall (unsigned int index) const = 0;
    virtual juce::Drawable* getIconBig (unsigned int index) const = 0;
};

} // namespace Tolvern::Korvane
