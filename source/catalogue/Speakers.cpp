/*
 * Builds the speaker catalogue from the embedded list or from given text. Trims are keyed by item
 * name alone, so equal names in two categories share one trim file.
 */
#include "catalogue/Speakers.h"

#include <BinaryData.h>

namespace Tolvern::Korvane
{

Speakers::Speakers()
    : Speakers (juce::String (BinaryData::sources_list_xml, (size_t) BinaryData::sources_list_xmlSize))
{
}

Speakers::Speakers (const juce::String& listText)
{
    readList (listText, [] (const juce::String&, const juce::XmlElement& item)
    {
        return std::make_shared<SourceData> (item.getStringAttribute ("name"));
    });
}

} // namespace Tolvern::Korvane
