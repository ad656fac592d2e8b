#pragma once

#include <juce_core/juce_core.h>

namespace Tolvern::Korvane
{

/** True when the bytes are well-formed UTF-8 without a zero byte: no overlong forms, surrogates or code points past
    U+10FFFF. A JUCE string sizes its copies by its decoded characters but copies its bytes, so malformed UTF-8
    overruns the heap; only bytes that pass this may become a juce::String.
*/
bool isStrictUtf8 (const char* data, size_t size);

/** Parses XML given as UTF-8 bytes (a byte-order mark may lead) that nest elements at most maxDepth deep, or gives
    nothing.

    Besides malformed UTF-8 it refuses what JUCE's parser cannot take safely from a file that anyone may have
    written: it recurses once per nesting level, so deep nesting exhausts a host thread's stack, it expands
    entities from a document type declaration, and it takes a text that ends inside its root element's start or
    end tag, as a cut-off file does. A scan that reads markup the way that parser does refuses deeper nesting,
    document type declarations, a text that ends before its root element does, and anything it cannot follow.
*/
std::unique_ptr<juce::XmlElement> parseShallowXml (const void* data, size_t size, int maxDepth);

} // namespace Tolvern::Korvane
