/*
 * Tests parseShallowXml, which turns a byte buffer into an element only if its nesting stays
 * within a given depth and its bytes are strict UTF-8, and isStrictUtf8, which checks that
 * encoding alone. The depth cases try to hide closing tags inside comments, instructions, quoted
 * values, entities and CDATA, and expect each such document to be refused. The encoding cases
 * check every byte sequence both directly and inside an attribute value, so the parser and the
 * checker must agree.
 */
#include "presets/ShallowXml.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using Tolvern::Korvane::isStrictUtf8;
using Tolvern::Korvane::parseShallowXml;

// Any non-null element counts as parsed.
bool parses (const std::string& bytes, int maxDepth)
{
    return parseShallowXml (bytes.data(), bytes.size(), maxDepth) != nullptr;
}

// Puts between after each opening tag, e.g. nested (2, "x") gives "<a>x<a>x</a></a>".
juce::String nested (int depth, const juce::String& between = {})
{
    return juce::String::repeatedString ("<a>" + between, depth) + juce::String::repeatedString ("</a>", depth);
}

TEST (ShallowXml, RefusesWhatCouldNestDeeperThanAllowed)
{
    // With a limit of three, nested (3) passes and nested (4) fails. Several refused cases stay
    // within three levels, so refusal covers more than depth.
    const struct
    {
        const char* what;
        juce::String text;
        bool parses;
    } cases[] {
        { "a preset", "<?xml version=\"1.0\"?>\r\n<!-- saved -->\r\n<?app x?><KorvaneState PresetName=\"a &amp; b\">"
                      "<PARAM id=\"Space\" value=\"Home/Kitchen\"/><PARAM id='Wall' value='0'/></KorvaneState>", true },
        { "at the limit", nested (3), true },
        { "one level more", nested (4), false },
        { "self-closed elements do not nest", "<a><b/><b/><b/><b/><b  /></a>", true },
        { "far too deep", nested (200000), false },
        { "closing tags hidden in comments", nested (4, "<!-- </a> -->"), false },
        { "a comment that seems to close at once", nested (4, "<!--></a>-->"), false },
        { "closing tags hidden in instructions", nested (4, "<? </a> ?>"), false },
        { "an instruction before text in an element", "<a><?x?>text</a>", false },
        { "markup in a quoted value", "<a><a x=\"/>\"></a></a>", false },
        { "a document type with entities", "<!DOCTYPE a [<!ENTITY e \"<a><a><a><a>\">]><a>&e;</a>", false },
        { "character data", "<a><![CDATA[x]]></a>", false },
        { "an unterminated comment", "<a><!-- </a>", false },
    };

    // Every case runs with a maximum depth of 3.
    for (const auto& test : cases)
        EXPECT_EQ (parses (test.text.toStdString(), 3), test.parses) << test.what;
}

// Covers overlong forms, surrogates, code points past U+10FFFF, stray or cut continuation bytes,
// Latin-1 and a zero byte.
TEST (ShallowXml, TakesOnlyWellFormedUtf8)
{
    const struct
    {
        const char* what;
        std::string bytes;
        bool valid;
    } cases[] {
        { "ASCII", "Rain", true },
        { "two bytes", "Caf\xc3\xa9", true },
        { "three bytes", "\xe2\x82\xac", true },
        { "four bytes", "\xf0\x9f\x8e\xb5", true },
        { "the last code point", "\xf4\x8f\xbf\xbf", true },
        { "overlong two bytes", "\xc1\x81", false },
        { "overlong zero", "\xc0\x80", false },
        { "overlong three bytes", "\xe0\x81\x81", false },
        { "overlong four bytes", "\xf0\x80\x81\x81", false },
        { "a surrogate", "\xed\xa0\x80", false },
        { "past the last code point", "\xf4\x90\x80\x80", false },
        { "a lone continuation byte", "a\x80", false },
        { "a cut sequence", "a\xe2\x82", false },
        { "Latin-1", "Caf\xe9", false },
        { "a zero byte", std::string ("a\0b", 3), false },
    };

    for (const auto& test : cases)
    {
        EXPECT_EQ (isStrictUtf8 (test.bytes.data(), test.bytes.size()), test.valid) << test.what;
        // The same bytes placed inside an attribute must be accepted by the parser exactly when
        // isStrictUtf8 accepts them.
        EXPECT_EQ (parses ("<a b=\"" + test.bytes + "\"/>", 3), test.valid) << test.what;
    }

    // A leading UTF-8 byte order mark is accepted, while empty input yields no element.
    EXPECT_TRUE (parses ("\xef\xbb\xbf<a/>", 3));
    EXPECT_FALSE (parses ("", 3));
}

} // namespace
