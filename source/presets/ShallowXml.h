#pragma once

#include <juce_core/juce_core.h>

namespace Tolvern::Korvane
{

/** Parses XML text that nests elements at most maxDepth deep, or gives nothing.

    JUCE's parser recurses once per nesting level and expands entities from a document type declaration, so a
    crafted file could exhaust a host thread's stack or blow up in memory. Before parsing, a scan that reads markup
    the way that parser does refuses deeper nesting, document type declarations and anything it cannot follow.
*/
std::unique_ptr<juce::XmlElement> parseShallowXml (const juce::String& text, int maxDepth);

} // namespace Tolvern::Korvane
