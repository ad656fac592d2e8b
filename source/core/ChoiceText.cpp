#include "core/ChoiceText.h"

namespace Tolvern::Korvane
{

namespace
{

/** Walks the catalogue in flattened order and stops when visit returns true; returns the index it stopped
    at, or -1 when it never did. */
template <typename Visit>
int walkCatalogue (const CategorisedStateBase& catalogue, Visit&& visit)
{
    int index = 0;

    for (const auto& category : catalogue.getCategoryNames())
    {
        for (const auto& name : catalogue.getNames (category))
        {
            if (visit (index, category + "/" + name))
                return index;

            ++index;
        }
    }

    return -1;
}

} // namespace

int findItemIndex (const CategorisedStateBase& catalogue, const juce::String& text)
{
    return walkCatalogue (catalogue, [&] (int, const juce::String& itemText) { return itemText == text; });
}

juce::String findItemText (const CategorisedStateBase& catalogue, int index)
{
    juce::String text (index);
    walkCatalogue (catalogue, [&] (int i, const juce::String& itemText)
    {
        if (i != index)
            return false;

        text = itemText;
        return true;
    });
    return text;
}

} // namespace Tolvern::Korvane
