#pragma once

#include "catalogue/CategorisedStateBase.h"

#include <functional>
#include <memory>
#include <vector>

namespace Tolvern::Korvane
{

/** A catalogue whose items carry shared data of type T (SpaceData or SourceData).

    The data is handed out as shared pointers, so a reader on another thread keeps its item alive while it
    works with it.
*/
template <typename T>
class CategorisedState : public CategorisedStateBase
{
public:
    struct Entry
    {
        juce::String name;
        std::unique_ptr<juce::Drawable> iconSmall;
        std::unique_ptr<juce::Drawable> iconBig;
        std::shared_ptr<T> data;
    };

    struct Category
    {
        juce::String name;
        std::vector<Entry> items;
    };

    /** Destroys the icons while holding the message thread, as they were made. */
    ~CategorisedState() override;

    juce::StringArray getCategoryNames() const override;
    juce::StringArray getNames (const juce::String& category) const override;
    juce::StringArray getNamesUncategorised() const override;
    juce::uint32 getSizeUncategorised() const override;
    juce::String getName (unsigned int index) override;
    juce::Drawable* getIconSmall (unsigned int index) const override;
    juce::Drawable* getIconBig (unsigned int index) const override;

    /** The item's data, or an empty pointer when the index names no item. */
    std::shared_ptr<T> getData (unsigned int index) const
    {
        const auto* entry = find (index);
        return entry != nullptr ? entry->data : nullptr;
    }

    /** In the order in which the categories first appear in the list. */
    std::vector<Category> categories;

protected:
    /** Builds one item's data from its category name and its element in the list. */
    using DataBuilder = std::function<std::shared_ptr<T> (const juce::String& categoryName, const juce::XmlElement& item)>;

    /** Reads a catalogue list: the root's children are the categories and theirs the items, whatever
        their tags. Category elements of one name fill one category; one without items adds none. */
    void readList (const juce::String& listText, const DataBuilder& buildData);

private:
    const Entry* find (unsigned int index) const;
};

} // namespace Tolvern::Korvane
