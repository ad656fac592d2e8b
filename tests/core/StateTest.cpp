/*
 * Checks how the processor writes its state to a blob and reads it back. A blob is a magic word, a
 * little-endian text length, one line of XML and a closing zero byte. The helpers here build and
 * unpick that frame, so tests can feed hand-written or damaged text to setStateInformation. The
 * tests cover the saved form, where the Speaker and Space choices are stored as Category/Name
 * text, the restored values and preset selection, and the rule that a rejected blob leaves all
 * values and the selection as they were. The TextForm tests call the two conversions directly on a
 * bare ValueTree.
 */
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{

using Tolvern::Korvane::PluginProcessor;

// Takes a plain value such as a choice index and converts it to the parameter's 0..1 range first;
// setValueNotifyingHost then tells listeners as for any edit.
void setValue (PluginProcessor& processor, const juce::String& id, float rawValue)
{
    auto* parameter = processor.apvts->getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (rawValue));
}

float rawValue (PluginProcessor& processor, const juce::String& id)
{
    return processor.apvts->getRawParameterValue (id)->load();
}

// Returns exactly the bytes a host would store, so two saves can be compared byte for byte.
juce::MemoryBlock save (PluginProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

void restore (PluginProcessor& processor, const juce::MemoryBlock& blob)
{
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
}

// Skips the eight header bytes (magic and length) and drops the closing zero, so a 109-byte blob
// yields its 100 bytes of text.
juce::String textOf (const juce::MemoryBlock& blob)
{
    return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);
}

// Frames text the way saved blobs are framed: magic word, length written little-endian by
// writeInt, the bytes, then one zero; the length counts the text only, not the zero. Tests
// overwrite the length or bytes afterwards to make damaged blobs.
juce::MemoryBlock blobOf (const std::string& text)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    out.flush();
    return blob;
}

juce::MemoryBlock blobOf (const juce::String& xml)
{
    return blobOf (xml.toStdString());
}

// Values are pasted in unescaped, so a caller passing a name with an ampersand must write &amp;
// itself.
juce::String stateWith (const juce::String& speaker, const juce::String& space, const juce::String& wall = "0.25")
{
    return "<KorvaneState><PARAM id=\"Speaker\" value=\"" + speaker + "\"/><PARAM id=\"Space\" value=\"" + space
         + "\"/><PARAM id=\"Wall\" value=\"" + wall + "\"/></KorvaneState>";
}

TEST (State, BlobIsOneLineOfXmlInTheFrameworksWrapper)
{
    PluginProcessor processor;
    const auto blob = save (processor);
    const auto* bytes = static_cast<const unsigned char*> (blob.getData());

    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    // The length word counts the text alone: the blob's size less the eight header bytes and the
    // closing zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto text = textOf (blob);
    // The declaration and the root share one line, joined by a space, so the text holds no line
    // breaks at all.
    EXPECT_TRUE (text.startsWith (R"(<?xml version="1.0" encoding="UTF-8"?> )"
                                  R"(<KorvaneState PluginVersion="1.1.4" PresetName="Elevator Speaker"><PARAM id=")")) << text;
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("PluginVersion"), "1.1.4");
    EXPECT_EQ (xml->getNumChildElements(), 8);

    const auto valueOf = [&] (const char* id)
    {
        return xml->getChildByAttribute ("id", id)->getStringAttribute ("value");
    };

    // Choices are written as Category/Name text rather than as their indices.
    EXPECT_EQ (valueOf ("Speaker"), "SMALL/In-ear earbuds");
    EXPECT_EQ (valueOf ("Space"), "Home/Bathroom 3");
    EXPECT_EQ (valueOf ("ReverbLength"), "1.0");
    EXPECT_EQ (valueOf ("SpeakerActive"), "1.0");

    // Saving leaves the live state's choices as numbers.
    EXPECT_EQ ((double) processor.apvts->state.getChildWithProperty ("id", "Space").getProperty ("value"), 3.0);
}

TEST (State, RestoringASavedBlobGivesBackEveryValue)
{
    PluginProcessor processor;
    const struct
    {
        const char* id;
        float value;
    } values[] {
        { "Speaker", 8.0f }, { "SpeakerActive", 0.0f }, { "SpeakerAmount", 0.125f }, { "Wall", 0.75f },
        { "Space", 38.0f }, { "SpaceActive", 0.0f }, { "SpaceAmount", 0.5f }, { "ReverbLength", 1.25f },
    };

    for (const auto& v : values)
        setValue (processor, v.id, v.value);

    const auto saved = save (processor);
    // The ampersand in the Space name is escaped as &amp; in the saved XML.
    EXPECT_TRUE (textOf (saved).contains (R"(value="LARGE/Announcement speaker")"));
    EXPECT_TRUE (textOf (saved).contains (R"(value="School &amp; Workplaces/Office 2")"));

    PluginProcessor other;
    restore (other, saved);

    for (const auto& v : values)
        EXPECT_FLOAT_EQ (rawValue (other, v.id), v.value) << v.id;

    // Saving the restored processor gives identical bytes, so the round trip neither loses nor
    // reorders anything.
    EXPECT_EQ (save (other), saved);
}

// Gathers the names of every selected preset, user presets first, holding the handler's list lock
// while it walks both lists.
juce::StringArray selectedPresets (PluginProcessor& processor)
{
    juce::StringArray names;
    const juce::ScopedLock lock (processor.presetHandler->listLock);

    for (const auto* list : { &processor.presetHandler->userPresets, &processor.presetHandler->factoryPresets })
        for (const auto& preset : *list)
            if (preset.selected)
                names.add (preset.name());

    return names;
}

TEST (State, TheStoredPresetIsSelectedAndTheStoredValuesWin)
{
    PluginProcessor edited;
    edited.presetHandler->load ("Cathedral");
    setValue (edited, "Wall", 0.75f);
    const auto saved = save (edited);
    // The save records the loaded preset's name even though Wall was edited after loading it.
    EXPECT_TRUE (textOf (saved).contains (R"(PresetName="Cathedral")"));

    PluginProcessor processor;
    restore (processor, saved);
    // Restoring selects the named preset, yet the blob's values win: Wall stays at the edited
    // 0.75, and Space is 12, the Cathedral value the blob also holds.
    EXPECT_EQ (selectedPresets (processor), juce::StringArray ("Cathedral"));
    EXPECT_EQ (processor.apvts->state.getProperty ("PresetName").toString(), "Cathedral");
    EXPECT_EQ (rawValue (processor, "Wall"), 0.75f);
    EXPECT_EQ (rawValue (processor, "Space"), 12.0f);
    EXPECT_EQ (save (processor), saved);
}

TEST (State, APresetThatNoLongerExistsClearsTheSelection)
{
    // Names match exactly: "room" does not select Room, and an empty or absent name selects
    // nothing. In every case the PresetName property is dropped and left out of the next save,
    // while the PARAM values are still applied.
    for (const auto* stored : { R"(PresetName="Gone")", R"(PresetName="room")", R"(PresetName="")", "" })
    {
        SCOPED_TRACE (stored);
        PluginProcessor processor;
        restore (processor, blobOf ("<KorvaneState " + juce::String (stored) + R"(><PARAM id="Wall" value="0.5"/></KorvaneState>)"));

        EXPECT_TRUE (selectedPresets (processor).isEmpty());
        EXPECT_FALSE (processor.apvts->state.hasProperty ("PresetName"));
        EXPECT_FALSE (textOf (save (processor)).contains ("PresetName"));
        EXPECT_EQ (rawValue (processor, "Wall"), 0.5f);
    }
}

// Each case starts both choices at index 5, so a restore that changed nothing would show.
TEST (State, ChoicesAreRestoredByTheirTextOrAsNumbers)
{
    const struct
    {
        const char* speaker;
        const char* space;
        float speakerIndex, spaceIndex;
    } cases[] {
        { "MEDIUM/Radio", "Public Places/Cathedral", 4, 12 },
        { "3", "Home/Living Room 3", 3, 9 },
        { "LARGE/Megaphone", "Hallways &amp; Stairs/Hallway 2", 9, 27 },
        { "medium/radio", "home/Living Room 3", 0, 0 },
        { "MEDIUM/Radio ", "Nowhere", 0, 0 },
        { "7.9", "12abc", 8, 12 },
        { "nan", "inf", 0, 0 },
        { "-3", "1e9", 0, 38 },
    };

    // Exact Category/Name text gives its index; text differing in letter case, with a trailing
    // space or naming nothing gives 0. Numeric text is rounded and clamped: 7.9 gives 8, -3 gives
    // 0, 1e9 gives Space's last index 38, and 12abc reads as 12. nan and inf give 0.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.speaker) + " | " + c.space);
        PluginProcessor processor;
        setValue (processor, "Speaker", 5.0f);
        setValue (processor, "Space", 5.0f);
        restore (processor, blobOf (stateWith (c.speaker, c.space)));
        EXPECT_EQ (rawValue (processor, "Speaker"), c.speakerIndex);
        EXPECT_EQ (rawValue (processor, "Space"), c.spaceIndex);
        // Wall, a plain number, is restored alongside the choices in every case.
        EXPECT_EQ (rawValue (processor, "Wall"), 0.25f);
    }
}

TEST (State, BadBlobsChangeNothing)
{
    const auto valid = blobOf (stateWith ("MEDIUM/Radio", "Vehicle/Sedan"));
    // Copies the valid blob and overwrites one byte; index 2 lies inside the magic word.
    const auto withByte = [&] (size_t index, char value)
    {
        auto blob = valid;
        static_cast<char*> (blob.getData())[index] = value;
        return blob;
    };
    // Overwrites the second 32-bit word, the length, keeping it little-endian on any host;
    // 0x80000000 has the sign bit set.
    const auto withLength = [&] (juce::uint32 length)
    {
        auto blob = valid;
        static_cast<juce::uint32*> (blob.getData())[1] = juce::ByteOrder::swapIfBigEndian (length);
        return blob;
    };

    const struct
    {
        const char* what;
        juce::MemoryBlock blob;
    } cases[] {
        { "empty", {} },
        { "exactly eight bytes", juce::MemoryBlock (valid.getData(), 8) },
        { "one byte of the magic differs", withByte (2, '3') },
        { "length zero", withLength (0) },
        { "negative length", withLength (0x80000000u) },
        { "not XML", blobOf (juce::String ("KorvaneState")) },
        { "root tag in other letter case", blobOf (juce::String ("<korvanestate><PARAM id=\"Wall\" value=\"1\"/></korvanestate>")) },
        { "another root tag", blobOf (juce::String ("<KorvaneStates><PARAM id=\"Wall\" value=\"1\"/></KorvaneStates>")) },
        { "text cut before the root closes", juce::MemoryBlock (valid.getData(), 30) },
        { "text that is not UTF-8", blobOf (std::string ("<KorvaneState Note=\"\xC3\"><PARAM id=\"Wall\" value=\"1\"/></KorvaneState>")) },
        { "an overlong form", blobOf (std::string ("<KorvaneState><PARAM id=\"W\xC1\xA1" "ll\" value=\"1\"/></KorvaneState>")) },
        { "elements nested far deeper than a state", blobOf ((juce::String ("<KorvaneState><PARAM id=\"Wall\" value=\"1\"/>")
                                                              + juce::String::repeatedString ("<a>", 50)
                                                              + juce::String::repeatedString ("</a>", 50) + "</KorvaneState>")) },
        { "a document type declaration", blobOf (juce::String (R"(<!DOCTYPE KorvaneState [<!ENTITY w "1">]>)"
                                                               R"(<KorvaneState><PARAM id="Wall" value="&w;"/></KorvaneState>)")) },
        { "a processing instruction inside the root", blobOf (juce::String (R"(<?xml version="1.0" encoding="UTF-8"?> <KorvaneState>)"
                                                                              R"(<PARAM id="Wall" value="1"/><?pi x?>text</KorvaneState>)")) },
        { "a sequence cut by the end of the text", blobOf (std::string ("<KorvaneState><PARAM id=\"Wall\" value=\"1\"/></KorvaneState>\xF0\x9F")) },
    };

    // Each case starts from a loaded preset plus an edit, so both the values and the selection
    // must survive the rejected blob.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PluginProcessor processor;
        processor.presetHandler->load ("Hallway");
        setValue (processor, "Wall", 0.5f);
        const auto before = save (processor);
        processor.setStateInformation (c.blob.getData(), (int) c.blob.getSize());
        EXPECT_EQ (save (processor), before);
        EXPECT_EQ (selectedPresets (processor), juce::StringArray ("Hallway"));
    }

    PluginProcessor processor;
    const auto before = save (processor);
    // A null pointer with a positive size and a negative size with real data are both ignored.
    processor.setStateInformation (nullptr, 100);
    processor.setStateInformation (valid.getData(), -5);
    EXPECT_EQ (save (processor), before);
}

TEST (State, ALengthBeyondTheDataIsCutToTheData)
{
    auto blob = blobOf (stateWith ("MEDIUM/TV", "Outdoor/Far"));
    // The length claims a million bytes, far more than the blob holds; the restore still reads the
    // text that is present, giving Speaker 5 and Space 24.
    static_cast<juce::uint32*> (blob.getData())[1] = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 1000000);

    PluginProcessor processor;
    restore (processor, blob);
    EXPECT_EQ (rawValue (processor, "Speaker"), 5.0f);
    EXPECT_EQ (rawValue (processor, "Space"), 24.0f);
}

TEST (State, AValueThatIsNotAFiniteNumberLeavesItsParameterAlone)
{
    PluginProcessor processor;
    setValue (processor, "ReverbLength", 1.25f);
    setValue (processor, "SpaceAmount", 0.5f);
    setValue (processor, "Space", 30.0f);
    // nan, -NaN, inf and an exponent too large for a double leave their parameters as they were.
    // The underflowing value sits on an unknown id and is ignored, while Wall's 0.5 still applies.
    restore (processor, blobOf (juce::String (R"(<KorvaneState><PARAM id="ReverbLength" value="nan"/><PARAM id="SpaceAmount" value="-NaN"/>)"
                                              R"(<PARAM id="Wall" value="0.5"/><PARAM id="SpeakerAmount" value="inf"/>)"
                                              R"(<PARAM id="Space" value="1e12345678901"/><PARAM id="Other" value="2E-99999999999"/>)"
                                              R"(</KorvaneState>)")));

    EXPECT_EQ (rawValue (processor, "ReverbLength"), 1.25f);
    EXPECT_EQ (rawValue (processor, "SpaceAmount"), 0.5f);
    EXPECT_EQ (rawValue (processor, "Wall"), 0.5f);
    // SpeakerAmount was never set here, so it keeps the value it held before the restore.
    EXPECT_EQ (rawValue (processor, "SpeakerAmount"), 0.36864021f);
    EXPECT_EQ (rawValue (processor, "Space"), 30.0f);

    // The normalised values are checked too, so no NaN reached the parameter objects.
    for (const auto* id : { "ReverbLength", "SpaceAmount", "Wall", "SpeakerAmount" })
        EXPECT_TRUE (std::isfinite (processor.apvts->getParameter (id)->getValue())) << id;
}

TEST (TextForm, IndicesBecomeCategoryAndNameAndBack)
{
    PluginProcessor processor;

    const struct
    {
        const char* id;
        double index;
        const char* text;
    } cases[] {
        { "Speaker", 0, "SMALL/In-ear earbuds" },
        { "Speaker", 4, "MEDIUM/Radio" },
        { "Speaker", 9, "LARGE/Megaphone" },
        { "Space", 9, "Home/Living Room 3" },
        { "Space", 27, "Hallways & Stairs/Hallway 2" },
        { "Space", 38, "School & Workplaces/Office 2" },
        { "Speaker", 10, "10" },
        { "Space", 39, "39" },
        { "Space", -1, "-1" },
    };

    // Each case converts one index to text and back on a bare tree; an index outside the list,
    // such as Speaker 10, Space 39 or -1, becomes its number as text and returns as that number.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + c.text);
        juce::ValueTree state ("KorvaneState");
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", c.id, nullptr).setProperty ("value", c.index, nullptr);
        state.appendChild (child, nullptr);

        processor.convertSpeakerSpaceToString (state);
        // The tree holds a raw ampersand; escaping to &amp; happens only when XML is written.
        EXPECT_EQ (child.getProperty ("value").toString(), c.text);
        processor.convertSpeakerSpaceToID (state);
        EXPECT_EQ ((double) child.getProperty ("value"), c.index);
    }
}

TEST (TextForm, OnlySpeakerAndSpaceAreConverted)
{
    PluginProcessor processor;
    juce::ValueTree state ("KorvaneState");

    for (const auto* id : { "Speaker", "Wall", "Space", "speaker", "SpaceAmount" })
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", id, nullptr).setProperty ("value", 2.7, nullptr);
        state.appendChild (child, nullptr);
    }

    // Only children whose id is exactly Speaker or Space are converted, so lower-case speaker and
    // SpaceAmount keep their doubles. 2.7 becomes index 2, not 3: Space index 3 is Home/Bathroom 3
    // in the first test.
    processor.convertSpeakerSpaceToString (state);
    EXPECT_EQ (state.getChild (0).getProperty ("value").toString(), "SMALL/Phone loudspeaker");
    EXPECT_EQ (state.getChild (2).getProperty ("value").toString(), "Home/Bathroom 2");

    for (const auto child : { 1, 3, 4 })
        EXPECT_TRUE (state.getChild (child).getProperty ("value").isDouble()) << child;

    // A name on a child that is not converted stays as text when converting back.
    state.getChild (3).setProperty ("value", "SMALL/Radio", nullptr);
    processor.convertSpeakerSpaceToID (state);
    EXPECT_EQ (state.getChild (3).getProperty ("value").toString(), "SMALL/Radio");
    EXPECT_EQ ((double) state.getChild (0).getProperty ("value"), 2.0);
}

} // namespace
