#include "presets/ShallowXml.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Tolvern::Korvane
{

namespace
{

bool isContinuation (unsigned char byte)
{
    return (byte & 0xc0) == 0x80;
}

bool startsWith (const char* text, const char* prefix)
{
    return std::strncmp (text, prefix, std::strlen (prefix)) == 0;
}

// Counts open elements as JUCE's parser will find them; it may count more than the parser nests, never fewer.
// The parser also takes a text that ends inside its root's start or end tag, as a cut-off file does: the text
// passes only once the root element has ended.
bool nestsWithinAndEnds (const char* p, int maxDepth)
{
    int depth = 0;
    bool rootEnded = false;

    while (*p != 0)
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        // Comments and processing instructions are skipped exactly where the parser skips them. Inside an
        // element, an instruction followed by text sends the parser round in circles.
        const auto isComment = startsWith (p, "<!--");

        if (p[1] == '?' && depth > 0)
            return false;

        if (isComment || p[1] == '?')
        {
            const auto* closing = isComment ? "-->" : "?>";
            const auto* end = std::strstr (p + (isComment ? 4 : 2), closing);

            if (end == nullptr)
                return false;

            p = end + std::strlen (closing);
            continue;
        }

        // Document type declarations (with their entities) and CDATA: never in a preset.
        if (p[1] == '!')
            return false;

        if (p[1] == '/')
        {
            rootEnded = rootEnded || depth == 1;
            depth = juce::jmax (0, depth - 1);
            p = std::strchr (p, '>');

            if (p == nullptr)
                return false;

            ++p;
            continue;
        }

        // A start tag runs to the first '>' outside quotes; markup characters inside it are refused.
        char quote = 0;

        for (++p; *p != '>'; ++p)
        {
            if (*p == 0)
                return false;

            if (quote != 0)
            {
                if (*p == quote)
                    quote = 0;
                else if (*p == '<')
                    return false;
            }
            else if (*p == '"' || *p == '\'')
            {
                quote = *p;
            }
            else if (*p == '<')
            {
                return false;
            }
        }

        if (quote != 0)
            return false;

        if (p[-1] == '/')
            rootEnded = rootEnded || depth == 0;
        else if (++depth > maxDepth)
            return false;

        ++p;
    }

    return rootEnded;
}

} // namespace

bool isStrictUtf8 (const char* data, size_t size)
{
    // Each lead byte's sequence length and the range of its second byte, which shuts out overlong forms,
    // surrogates and values past U+10FFFF.
    struct Sequence
    {
        unsigned char firstLead, lastLead;
        size_t length;
        unsigned char low, high;
    };

    static constexpr Sequence sequences[] {
        { 0xc2, 0xdf, 2, 0x80, 0xbf }, { 0xe0, 0xe0, 3, 0xa0, 0xbf }, { 0xe1, 0xec, 3, 0x80, 0xbf },
        { 0xed, 0xed, 3, 0x80, 0x9f }, { 0xee, 0xef, 3, 0x80, 0xbf }, { 0xf0, 0xf0, 4, 0x90, 0xbf },
        { 0xf1, 0xf3, 4, 0x80, 0xbf }, { 0xf4, 0xf4, 4, 0x80, 0x8f },
    };

    const auto* bytes = reinterpret_cast<const unsigned char*> (data);

    for (size_t i = 0; i < size;)
    {
        const auto lead = bytes[i];

        if (lead == 0)
            return false;

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        const auto* sequence = std::find_if (std::begin (sequences), std::end (sequences), [lead] (const Sequence& s)
                                             { return lead >= s.firstLead && lead <= s.lastLead; });

        if (sequence == std::end (sequences) || size - i < sequence->length || bytes[i + 1] < sequence->low
            || bytes[i + 1] > sequence->high)
            return false;

        for (size_t k = 2; k < sequence->length; ++k)
            if (! isContinuation (bytes[i + k]))
                return false;

        i += sequence->length;
    }

    return true;
}

std::unique_ptr<juce::XmlElement> parseShallowXml (const void* data, size_t size, int maxDepth)
{
    auto* text = static_cast<const char*> (data);

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
    {
        text += 3;
        size -= 3;
    }

    if (size == 0 || size > (size_t) std::numeric_limits<int>::max() || ! isStrictUtf8 (text, size))
        return {};

    const auto xml = juce::String::fromUTF8 (text, (int) size);

    if (! nestsWithinAndEnds (xml.toRawUTF8(), maxDepth))
        return {};

    return juce::parseXML (xml);
}

} // namespace Tolvern::Korvane
