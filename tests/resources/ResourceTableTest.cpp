/*
 * Checks the embedded resource table against the catalogue in ResourceTables.h. The set of
 * embedded file names must equal one rebuilt from the spaces and speakers tables plus a fixed list
 * of assets. Each resource name must follow the generator's naming rule and resolve to non-empty
 * data. The lookup must also behave as expected on misses, null names and colliding hashes. Two
 * local helpers restate the naming rule and the hash, so both can be checked without relying on
 * the generated code.
 */
#include "resources/ResourceTables.h"

#include <gtest/gtest.h>

#include <set>

namespace ResourceTables
{
namespace
{

// What the build must embed: every file the catalogue, the trim sets, the presets and the editor name.
std::set<juce::String> expectedFileNames()
{
    std::set<juce::String> names { "spaces_list.xml", "sources_list.xml", "Korvane Factory Presets.xml",
                                   "trim_wall_Wall.xml", "ir_dummy_bypass.flac",
                                   "icon_off.svg", "logo.svg", "logo_in_tolvern.svg", "menu_arrow_right.svg",
                                   "menu_dots.svg", "picker_close_x.svg", "preset_add.svg", "preset_checkbox.svg",
                                   "preset_delete.svg", "preset_dropdown.svg",
                                   "knob_back.png", "ee_aprilfools.png", "ee_birthday.png", "ee_halloween.png",
                                   "ee_newyear.png", "ee_xmas.png",
                                   "Inter-Bold.ttf", "Inter-Regular.ttf", "Inter-SemiBold.ttf", "Inter-Thin.ttf" };

    // Each icon key stands for two files, one ending "_16.svg" and one ending "_32.svg". Several
    // spaces share a key; the bathroom key, for example, is used by four rows, and the set keeps a
    // single copy.
    const auto addIcons = [&names] (const juce::String& key)
    {
        names.insert (key + "_16.svg");
        names.insert (key + "_32.svg");
    };

    for (const auto& space : spaces)
    {
        // The category and name are joined exactly as TrimFilesTest opens them, so blanks and "&"
        // stay in the file name.
        names.insert (juce::String ("trim_space_") + space.category + "_" + space.name + ".xml");
        names.insert (space.irl);
        names.insert (space.irr);
        addIcons (space.icon);
    }

    for (const auto& speaker : speakers)
    {
        names.insert (juce::String ("trim_sources_") + speaker.name + ".xml");
        addIcons (speaker.icon);
    }

    return names;
}

// The generator's naming rule: "." and blanks become "_", then everything but letters, digits and "_" goes.
juce::String resourceNameFor (const juce::String& fileName)
{
    // Worked example: "Inter-Bold.ttf" first becomes "Inter-Bold_ttf", and dropping "-" gives
    // "InterBold_ttf". A dropped "&" leaves the blanks around it as two underscores, as in
    // "Hallways__Stairs".
    return fileName.replaceCharacters (". ", "__")
        .retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
}

// The lookup's hash: a signed byte at a time, wrapping at 32 bits.
juce::uint32 resourceHash (const char* name)
{
    juce::uint32 hash = 0;

    for (; *name != 0; ++name)
        hash = hash * 31 + (juce::uint32) (juce::int8) *name;

    return hash;
}

TEST (ResourceTable, HoldsExactlyTheExpectedFiles)
{
    const auto expected = expectedFileNames();
    // 208 is the sum of 25 fixed files, 39 space trim files, 78 response files, 36 icons from 18
    // distinct space keys, 10 speaker trim files and 20 speaker icons. The ASSERT stops the test
    // if the tables change this total.
    ASSERT_EQ (expected.size(), 208u);

    std::set<juce::String> embedded;

    // Duplicate embedded names would collapse in the set, so the separate count check below is
    // needed as well.
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        embedded.insert (BinaryData::originalFilenames[i]);

    juce::StringArray missing, unexpected;

    for (const auto& name : expected)
        if (embedded.count (name) == 0)
            missing.add (name);

    for (const auto& name : embedded)
        if (expected.count (name) == 0)
            unexpected.add (name);

    EXPECT_EQ (BinaryData::namedResourceListSize, 208);
    EXPECT_TRUE (missing.isEmpty()) << "missing: " << missing.joinIntoString (", ");
    EXPECT_TRUE (unexpected.isEmpty()) << "unexpected: " << unexpected.joinIntoString (", ");
}

TEST (ResourceTable, EveryEntryFollowsTheNamingRuleAndResolves)
{
    std::set<juce::String> resourceNames;
    std::set<juce::uint32> hashes;

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const auto* resourceName = BinaryData::namedResourceList[i];
        SCOPED_TRACE (resourceName);

        EXPECT_EQ (juce::String (resourceName), resourceNameFor (BinaryData::originalFilenames[i]));
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (resourceName), BinaryData::originalFilenames[i]);

        // Size starts at -1, so a lookup that never writes it fails the check for a positive size.
        int size = -1;
        EXPECT_NE (BinaryData::getNamedResource (resourceName, size), nullptr);
        EXPECT_GT (size, 0);

        resourceNames.insert (resourceName);
        hashes.insert (resourceHash (resourceName));
        // The sets are checked against the entry count below: equal sizes mean no two entries
        // share a resource name or a hash.
        EXPECT_NE (resourceHash (resourceName), 0u);
    }

    EXPECT_EQ (resourceNames.size(), (size_t) BinaryData::namedResourceListSize);
    EXPECT_EQ (hashes.size(), (size_t) BinaryData::namedResourceListSize);
}

TEST (ResourceTable, NamingRuleExamples)
{
    const std::pair<const char*, const char*> examples[] {
        { "Inter-Bold.ttf", "InterBold_ttf" },
        { "trim_sources_In-ear earbuds.xml", "trim_sources_Inear_earbuds_xml" },
        { "trim_space_Hallways & Stairs_Hallway 1.xml", "trim_space_Hallways__Stairs_Hallway_1_xml" },
        { "Korvane Factory Presets.xml", "Korvane_Factory_Presets_xml" },
    };

    for (const auto& [fileName, resourceName] : examples)
    {
        EXPECT_EQ (resourceNameFor (fileName), resourceName);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (resourceName), fileName);
    }
}

TEST (ResourceTable, LookupEdgeCases)
{
    EXPECT_EQ (resourceHash ("abc"), 96354u);

    const auto lookUp = [] (const char* name)
    {
        // Size starts at a non-zero value, so a miss is seen to reset it to 0.
        int size = 12345;
        const auto* data = BinaryData::getNamedResource (name, size);
        return std::make_pair (data, size);
    };

    const auto [list, listSize] = lookUp ("spaces_list_xml");
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (listSize, 6074);
    // The first five bytes must be the start of an XML declaration.
    EXPECT_TRUE (juce::String (list, 5) == "<?xml");

    EXPECT_EQ (lookUp ("sources_list_xml").second, 824);

    // The cases are a file name rather than a resource name, the empty string, an unknown name,
    // and "abc", whose hash is known but matches no entry.
    for (const auto* missing : { "spaces_list.xml", "", "icon_space_cave_24_svg", "abc" })
    {
        SCOPED_TRACE (missing);
        EXPECT_EQ (lookUp (missing), std::make_pair ((const char*) nullptr, 0));
    }

    EXPECT_EQ (lookUp (nullptr), std::make_pair ((const char*) nullptr, 0));

    // The lookup trusts the hash: another name with the same hash ("sp" and "tQ" both give 3677) finds that resource.
    ASSERT_EQ (resourceHash ("tQaces_list_xml"), resourceHash ("spaces_list_xml"));
    // The full hashes match because each step depends only on the running hash and the next byte.
    // Once two prefixes hash alike, identical tails keep the hashes equal.
    EXPECT_EQ (lookUp ("tQaces_list_xml").first, list);

    // The reverse lookup accepts resource names only, not original file names.
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("spaces_list.xml"), nullptr);
}

} // namespace
} // namespace ResourceTables
