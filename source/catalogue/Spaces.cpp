/*
 * Builds the space catalogue from the embedded list or from given text. For category "Halls" and
 * item "Big", the trim key is "Halls_Big", read from "trim_space_Halls_Big.xml".
 */
#include "catalogue/Spaces.h"

#include <BinaryData.h>

namespace Tolvern::Korvane
{

Spaces::Spaces()
    : Spaces (juce::String (BinaryData::spaces_list_xml, (size_t) BinaryData::spaces_list_xmlSize))
{
}

Spaces::Spaces (const juce::String& listText)
{
    readList (listText, [] (const juce::String& categoryName, const juce::XmlElement& item)
    {
        return std::make_shared<SpaceData> (categoryName + "_" + item.getStringAttribute ("name"),
                                            item.getStringAttribute ("IRL"),
                                            item.getStringAttribute ("IRR"));
    });
}

} // namespace Tolvern::Korvane
