#include "presets/ShallowXml.h"

#include <cstring>

namespace Tolvern::Korvane
{

namespace
{

bool startsWith (const char* text, const char* prefix)
{
    return std::strncmp (text, prefix, std::strlen (prefix)) == 0;
}

// Counts open elements as JUCE's parser will find them; it may count more than the parser nests, never fewer.
bool nestsWithin (const char* p, int maxDepth)
{
    int depth = 0;

    while (*p != 0)
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        // Comments and processing instructions are skipped exactly where the parser skips them.
        const auto isComment = startsWith (p, "<!--");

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
            depth = juce::jmax (0, depth - 1);
            p = std::strchr (p, '>');

            if (p == nullptr)
                return true;

            ++p;
            continue;
        }

        // A start tag runs to the first '>' outside quotes; markup characters inside it are refused.
        char quote = 0;

        for (++p; *p != '>'; ++p)
        {
            if (*p == 0)
                return true;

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

        if (p[-1] != '/' && ++depth > maxDepth)
            return false;

        ++p;
    }

    return true;
}

} // namespace

std::unique_ptr<juce::XmlElement> parseShallowXml (const juce::String& text, int maxDepth)
{
    if (! nestsWithin (text.toRawUTF8(), maxDepth))
        return {};

    return juce::parseXML (text);
}

} // namespace Tolvern::Korvane
