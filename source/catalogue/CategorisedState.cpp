/*
 * Holds a catalogue of named categories of named items, each with two icons and shared data of
 * type T, read once from an XML list. readList walks category and item elements, loads each item's
 * icons from embedded SVG resources under the message-manager lock, and asks the derived
 * catalogue's builder for the data. Elements that share a category name are merged into one
 * Category. Every lookup by flattened index goes through find, which walks the categories in
 * order.
 */
#include "catalogue/CategorisedState.h"

#include "catalogue/SourceData.h"
#include "catalogue/SpaceData.h"

#include <BinaryData.h>

namespace Tolvern::Korvane
{

namespace
{

// Returns null when no embedded resource has that name; getNamedResource fills size with the byte
// count.
std::unique_ptr<juce::Drawable> loadIcon (const juce::String& resourceName)
{
    int size = 0;

    if (const auto* data = BinaryData::getNamedResource (resourceName.toRawUTF8(), size))
        return juce::Drawable::createFromImageData (data, (size_t) size);

    return nullptr;
}

// Drawables must be made while the message thread is held; the catalogue is built on the host's thread.
std::pair<std::unique_ptr<juce::Drawable>, std::unique_ptr<juce::Drawable>> loadSmallBigIcons (const juce::String& iconKey)
{
    const juce::MessageManagerLock lock;
    // An icon key of "room" loads the resources "room_16_svg" and "room_32_svg"; either may come
    // back null on its own.
    return { loadIcon (iconKey + "_16_svg"), loadIcon (iconKey + "_32_svg") };
}

} // namespace

template <typename T>
CategorisedState<T>::~CategorisedState()
{
    // Drawables are components, and the host may release the plug-in on a thread of its own. Once the
    // message manager is gone there is no message thread left to hold.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        // Clearing here destroys every Drawable while the lock is held; with no message manager,
        // the members are destroyed later by implicit member destruction, without the lock.
        const juce::MessageManagerLock lock;
        categories.clear();
    }
}

template <typename T>
juce::StringArray CategorisedState<T>::getCategoryNames() const
{
    juce::StringArray names;

    for (const auto& category : categories)
        names.add (category.name);

    return names;
}

template <typename T>
juce::StringArray CategorisedState<T>::getNames (const juce::String& category) const
{
    juce::StringArray names;

    for (const auto& c : categories)
    {
        // Only the first match is read; readList merges elements of one name, so a catalogue it
        // built has no duplicate category names.
        if (c.name == category)
        {
            for (const auto& item : c.items)
                names.add (item.name);

            break;
        }
    }

    return names;
}

template <typename T>
juce::StringArray CategorisedState<T>::getNamesUncategorised() const
{
    juce::StringArray names;

    for (const auto& category : categories)
        for (const auto& item : category.items)
            names.add (item.name);

    return names;
}

template <typename T>
juce::uint32 CategorisedState<T>::getSizeUncategorised() const
{
    juce::uint32 size = 0;

    for (const auto& category : categories)
        size += (juce::uint32) category.items.size();

    return size;
}

template <typename T>
juce::String CategorisedState<T>::getName (unsigned int index)
{
    const auto* entry = find (index);
    return entry != nullptr ? entry->name : juce::String();
}

template <typename T>
juce::Drawable* CategorisedState<T>::getIconSmall (unsigned int index) const
{
    const auto* entry = find (index);
    return entry != nullptr ? entry->iconSmall.get() : nullptr;
}

template <typename T>
juce::Drawable* CategorisedState<T>::getIconBig (unsigned int index) const
{
    const auto* entry = find (index);
    return entry != nullptr ? entry->iconBig.get() : nullptr;
}

template <typename T>
const typename CategorisedState<T>::Entry* CategorisedState<T>::find (unsigned int index) const
{
    for (const auto& category : categories)
    {
        // Example: with categories of 3 and 2 items, index 4 is not below 3, so it drops to 1 and
        // the second category's item 1 is returned. Index 5 drops to 2, then to 0 after the second
        // category, and the loop ends with null.
        if (index < category.items.size())
            return &category.items[index];

        index -= (unsigned int) category.items.size();
    }

    return nullptr;
}

template <typename T>
void CategorisedState<T>::readList (const juce::String& listText, const DataBuilder& buildData)
{
    const auto root = juce::parseXML (listText);

    // Unparsable text leaves the catalogue as it was, and no error is reported.
    if (root == nullptr)
        return;

    for (const auto* categoryElement : root->getChildIterator())
    {
        if (categoryElement->isTextElement())
            continue;

        const auto categoryName = categoryElement->getStringAttribute ("name");

        for (const auto* itemElement : categoryElement->getChildIterator())
        {
            if (itemElement->isTextElement())
                continue;

            // The message-manager lock is taken once per item for its two icons; buildData runs
            // without it.
            auto [iconSmall, iconBig] = loadSmallBigIcons (itemElement->getStringAttribute ("icon"));
            auto data = buildData (categoryName, *itemElement);

            auto category = std::find_if (categories.begin(), categories.end(),
                                          [&] (const Category& c) { return c.name == categoryName; });

            // A category is created only when its first item arrives, so categories keep
            // first-appearance order and none is ever empty.
            if (category == categories.end())
                category = categories.insert (categories.end(), Category { categoryName, {} });

            category->items.push_back ({ itemElement->getStringAttribute ("name"), std::move (iconSmall),
                                         std::move (iconBig), std::move (data) });
        }
    }
}

// The member definitions are in this file only, so these two are the types the catalogue can be
// used with.
template class CategorisedState<SpaceData>;
template class CategorisedState<SourceData>;

} // namespace Tolvern::Korvane
