#include "presets/ShallowXml.h"

#include <gtest/gtest.h>

namespace
{

using Tolvern::Korvane::parseShallowXml;

juce::String nested (int depth, const juce::String& between = {})
{
    return juce::String::repeatedString ("<a>" + between, depth) + juce::String::repeatedString ("</a>", depth);
}

TEST (ShallowXml, RefusesWhatCouldNestDeeperThanAllowed)
{
    const struct
    {
        const char* what;
        juce::String text;
        bool parses;
    } cases[] {
        { "a preset", "<?xml version=\"1.0\"?>\r\n<!-- saved -->\r\n<KorvaneState PresetName=\"a &amp; b\">"
                      "<PARAM id=\"Space\" value=\"Home/Kitchen\"/><PARAM id='Wall' value='0'/></KorvaneState>", true },
        { "at the limit", nested (3), true },
        { "one level more", nested (4), false },
        { "self-closed elements do not nest", "<a><b/><b/><b/><b/><b  /></a>", true },
        { "far too deep", nested (200000), false },
        { "closing tags hidden in comments", nested (4, "<!-- </a> -->"), false },
        { "a comment that seems to close at once", nested (4, "<!--></a>-->"), false },
        { "closing tags hidden in instructions", nested (4, "<? </a> ?>"), false },
        { "markup in a quoted value", "<a><a x=\"/>\"></a></a>", false },
        { "a document type with entities", "<!DOCTYPE a [<!ENTITY e \"<a><a><a><a>\">]><a>&e;</a>", false },
        { "character data", "<a><![CDATA[x]]></a>", false },
        { "an unterminated comment", "<a><!-- </a>", false },
    };

    for (const auto& test : cases)
        EXPECT_EQ (parseShallowXml (test.text, 3) != nullptr, test.parses) << test.what;
}

} // namespace
