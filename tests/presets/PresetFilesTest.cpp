/*
 * Tests the preset handler's user-preset folder through the PresetTest fixture: reading a folder
 * of odd, clashing, broken and non-UTF-8 files, renaming files to legal and unique names, writing
 * the text format, failed writes, the legal-name rules, and migrating one legacy file into one
 * file per preset. Each test writes files straight into user_presets_folder, then makeHandler
 * builds a handler that reads them, and results are checked through namesOf, filesInFolder and the
 * files' contents. Files the handler does not list must be left byte for byte as written. Linux
 * calls (inotify, mkfifo, symlink) set up a race, a pipe and a dangling link.
 */
#include "presets/PresetFixture.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace PresetFixture
{
namespace
{

// An empty subclass that gives these tests their own suite name under the shared fixture.
class PresetFilesTest : public PresetTest
{
};

// Lets a test spell non-ASCII names as explicit UTF-8 bytes, whatever the source file's encoding.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

juce::String repeated (const char* text, int times)
{
    return juce::String::repeatedString (text, times);
}

TEST_F (PresetFilesTest, ReadingTheFolderNamesAndRenames)
{
    // Past 124 characters, names share their file name: "L" * 124 + ".xml" stands for both.
    const auto longName = repeated ("L", 124);

    writeFile ("Rain#.xml", presetText ("Rain#"));
    writeFile ("Rain.xml", presetText ("Rain"));
    writeFile ("Room.xml", presetText ("Room"));
    writeFile (utf8 ("Caf\xc3\xa9.xml"), presetText ("Cafe"));
    writeFile ("Mine.xml", presetText ("Something else"));
    writeFile ("#.Hidden.xml", presetText ("Hidden"));
    writeFile ("~Tilde.xml", presetText ("~Tilde"));
    writeFile (longName + ".xml", presetText ("Long"));
    writeFile (longName + "LLLLLL#.xml", presetText ("Longer"));

    // Left out of the list and left as they are.
    const std::map<juce::String, juce::String> skipped {
        { "Factory.xml", "<?xml version=\"1.0\"?>\n<KorvaneFactoryPresets/>\n" },
        { "notes.txt", presetText ("notes") },
        { "Old.XML", presetText ("Old") },
        { ".Sketch.xml", presetText ("Sketch") },
        { "Broken.xml", "not <xml" },
        { utf8 ("\xc3\xa9.xml"), presetText ("nothing left of the name") },
        { "Deep.xml", "<KorvaneState>" + repeated ("<a>", 100000) + repeated ("</a>", 100000) + "</KorvaneState>" },
    };

    // Each of these is left out for its own reason: another root element, another extension, an
    // upper-case extension, a leading dot, text that is not XML, a name with nothing legal left,
    // or 100000 nested elements.
    for (const auto& [name, text] : skipped)
        writeFile (name, text);

    // Bytes that are not UTF-8, in a name and in a file: overlong forms would overrun JUCE's string copies.
    const std::map<std::string, std::string> skippedBytes {
        { "Bad\xc1\x81.xml", presetText ("Bad").toStdString() },
        { "Latin\xe9.xml", presetText ("Latin").toStdString() },
        { "Overlong.xml", "<KorvaneState PresetName=\"\xc1\x81\"/>" },
    };

    // Written as raw bytes, with no conversion through a JUCE string.
    for (const auto& [name, bytes] : skippedBytes)
        writeRawFile (name, bytes);

    user_presets_folder.getChildFile ("Folder.xml").createDirectory();
    // Opening a FIFO for reading blocks until a writer opens it, so the handler must pass over
    // this entry without reading it.
    ASSERT_EQ (::mkfifo (user_presets_folder.getChildFile ("Pipe.xml").getFullPathName().toRawUTF8(), 0644), 0);

    auto& presets = makeHandler();

    // A numbered name stays within the cap, so that it is a legal name with a file of its own.
    const auto capped = repeated ("L", 64), numbered = repeated ("L", 62) + " 1";
    // "Rain#" loses its '#' and clashes with "Rain", so one becomes "Rain 1"; "Room" clashes with
    // the factory Room, giving "Room 1"; "Mine" comes from the file name, not from its PresetName;
    // "#.Hidden" loses the '#' and then the leading dot; both long names cap at 64 L, so the
    // second is numbered to 62 L plus " 1", still 64 characters.
    const juce::StringArray expectedNames { "~Tilde", "Caf", "Hidden", numbered, capped, "Mine", "Rain", "Rain 1", "Room 1" };
    EXPECT_EQ (namesOf (presets.userPresets), expectedNames);

    for (const auto& name : expectedNames)
        EXPECT_TRUE (PresetHandler::isLegalName (name)) << name;

    // Renames show on disk (Caf, Hidden, the two long names, Rain 1, Room 1), while the folder and
    // the pipe stay under their own names.
    juce::StringArray expectedFiles { "Caf.xml", "Folder.xml", "Hidden.xml", capped + ".xml", numbered + ".xml",
                                      "Mine.xml", "Pipe.xml", "Rain 1.xml", "Rain.xml", "Room 1.xml", "~Tilde.xml" };

    for (const auto& entry : skipped)
        expectedFiles.add (entry.first);

    // The two names that are not UTF-8 appear in filesInFolder's listing in that helper's hex
    // form.
    for (const auto* hexName : { "0x426164c1812e786d6c", "0x4c6174696ee92e786d6c", "Overlong.xml" })
        expectedFiles.add (hexName);

    // Sorted case-sensitively to line up with filesInFolder's listing.
    expectedFiles.sort (false);
    EXPECT_EQ (filesInFolder(), expectedFiles);

    for (const auto& [name, text] : skipped)
        EXPECT_EQ (user_presets_folder.getChildFile (name).loadFileAsString(), text) << name;

    for (const auto& [name, bytes] : skippedBytes)
        EXPECT_EQ (readRawFile (name), bytes) << name;

    // The name comes from the file name; everything else stays as read.
    for (const auto& preset : presets.userPresets)
    {
        // Reading keeps each preset's content and selects none of them.
        EXPECT_EQ (preset.state.getChildByAttribute ("id", "Space")->getStringAttribute ("value"), "Home/Kitchen");
        EXPECT_FALSE (preset.selected);
    }
}

// The framework's parser takes a document that ends inside its root's start or end tag: such a file is cut off
// and no preset. Cut after the root's end, only the last line end is missing: that one is whole.
TEST_F (PresetFilesTest, CutOffFilesAreSkippedAndLeftAlone)
{
    const auto text = presetText ("Cut");
    const struct
    {
        const char* fileName;
        const char* cutAfter;
        bool listed;
    } cases[] {
        { "In the tag name.xml", "<KorvaneSt", false },
        { "After the tag name.xml", "<KorvaneState", false },
        { "Before an attribute.xml", "<KorvaneState ", false },
        { "Before a value.xml", "PresetName=", false },
        { "After a value.xml", "PresetName=\"Cut\"", false },
        { "Before a child.xml", "PresetName=\"Cut\">", false },
        { "In a child.xml", "<PARAM id=\"Space\"", false },
        { "Opening the end tag.xml", "</", false },
        { "In the end tag.xml", "</KorvaneSt", false },
        { "Before the end.xml", "</KorvaneState", false },
        { "Whole.xml", "</KorvaneState>", true },
    };

    juce::StringArray files;

    for (const auto& test : cases)
    {
        // Keeps the text up to and including the cut point, e.g. "<KorvaneSt" ends the file inside
        // the root's tag name.
        writeFile (test.fileName, text.upToFirstOccurrenceOf (test.cutAfter, true, false));
        files.add (test.fileName);
    }

    auto& presets = makeHandler();

    EXPECT_EQ (namesOf (presets.userPresets), juce::StringArray ("Whole"));
    files.sort (false);
    // Cut-off files are neither renamed nor deleted.
    EXPECT_EQ (filesInFolder(), files);

    for (const auto& test : cases)
        EXPECT_EQ (user_presets_folder.getChildFile (test.fileName).loadFileAsString(),
                   text.upToFirstOccurrenceOf (test.cutAfter, true, false)) << test.fileName;
}

TEST_F (PresetFilesTest, ALinkWhoseTargetIsAwayKeepsItsName)
{
    // A link into a folder that is not mounted now: the preset behind it comes back with the folder.
    writeFile ("Snow#.xml", presetText ("Snow#"));
    const auto link = user_presets_folder.getChildFile ("Snow.xml");
    const auto away = juce::File ("/nonexistent-korvane-volume/Snow.xml");
    // The link points to a path that does not exist, so it dangles; symlink returns 0 on success.
    ASSERT_EQ (::symlink (away.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    auto& presets = makeHandler();

    // "Snow#" becomes "Snow", but the link already holds Snow.xml, so the file is numbered to
    // "Snow 1" and the link keeps its name and target.
    EXPECT_EQ (namesOf (presets.userPresets), juce::StringArray ("Snow 1"));
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (link.getLinkedTarget(), away);
    EXPECT_TRUE (user_presets_folder.getChildFile ("Snow 1.xml").existsAsFile());
}

TEST_F (PresetFilesTest, AFileThatCannotBeRenamedIsReported)
{
    // The handler is built before the file exists, so only the deserialise call below sees it.
    auto& presets = makeHandler();
    writeFile ("Rain#.xml", presetText ("Rain#"));

    {
        const ReadOnlyFolder readOnly (user_presets_folder);

        // Root can write into a read-only folder, so where the folder cannot be made read-only the
        // test is skipped.
        if (! readOnly.isSet())
            GTEST_SKIP() << "the file system cannot make a folder read-only for root";

        // Renaming "Rain#.xml" to "Rain.xml" fails in the read-only folder, and deserialise
        // reports it.
        EXPECT_FALSE (presets.deserialise());
    }

    // Once the folder is writable again, the file is still there untouched, and a second read
    // renames it.
    EXPECT_EQ (filesInFolder(), juce::StringArray ("Rain#.xml"));
    EXPECT_TRUE (presets.deserialise());
    EXPECT_EQ (filesInFolder(), juce::StringArray ("Rain.xml"));
    EXPECT_EQ (namesOf (presets.userPresets), juce::StringArray ("Rain"));
}

// Another instance writes a preset under the very name a file of the folder is being renamed to, right after
// that file was read: whichever comes first keeps the name, and neither file's content is lost.
TEST_F (PresetFilesTest, RenamingNeverReplacesAFileThatAppearedMeanwhile)
{
    auto& presets = makeHandler();
    constexpr int numFiles = 40;
    const auto folder = user_presets_folder.getFullPathName().toStdString();
    int appeared = 0;

    // Rounds go on until the other instance got a number of files in; how soon depends on the scheduler.
    for (int round = 0; round < 200 && appeared < 20; ++round)
    {
        removeUserFiles();

        for (int i = 0; i < numFiles; ++i)
            writeFile ("Take#" + juce::String (i) + ".xml", presetText ("ours " + juce::String (i)));

        // IN_CLOSE_NOWRITE fires when a file opened without write access is closed, that is right
        // after the handler has read it.
        const auto watch = ::inotify_init1 (IN_NONBLOCK);
        ASSERT_GE (watch, 0);
        ASSERT_GE (::inotify_add_watch (watch, folder.c_str(), IN_CLOSE_NOWRITE), 0);
        std::atomic<bool> done { false };
        std::vector<int> theirs;

        std::thread otherInstance ([&]
        {
            // Aligned so that casting the buffer to inotify_event is valid.
            alignas (inotify_event) char events[4096];

            while (! done)
            {
                // The watch is non-blocking: with no events read returns -1 and the loop below
                // does not run.
                const auto length = ::read (watch, events, sizeof (events));

                for (auto offset = 0L; offset < length;)
                {
                    const auto* event = reinterpret_cast<const inotify_event*> (events + offset);
                    // Each event is a fixed header followed by len bytes of name, so the next one
                    // starts after both.
                    offset += (long) (sizeof (inotify_event) + event->len);
                    const juce::String read (event->len > 0 ? event->name : "");

                    if (! read.startsWith ("Take#"))
                        continue;

                    // "Take#12.xml" gives 12, and the path written is "Take12.xml", the name the
                    // handler renames that file to once the '#' is dropped.
                    const auto index = read.fromFirstOccurrenceOf ("#", false, false).getIntValue();
                    const auto path = folder + "/Take" + std::to_string (index) + ".xml";
                    const auto text = presetText ("theirs " + juce::String (index)).toStdString();

                    // O_CREAT with O_EXCL creates the file only if nothing has that name yet, so
                    // the other instance loses whenever the rename came first.
                    if (const auto file = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644); file >= 0)
                    {
                        EXPECT_EQ (::write (file, text.data(), text.size()), (ssize_t) text.size());
                        ::close (file);
                        // Recorded only for files this thread actually created, which the checks
                        // below must find intact.
                        theirs.push_back (index);
                    }
                }
            }
        });

        presets.deserialise();
        // Set after the read ends; the watcher sees it on its next pass and exits.
        done = true;
        otherInstance.join();
        ::close (watch);
        appeared += (int) theirs.size();

        const auto texts = textsInFolder();

        // Every one of our 40 texts is still in the folder, under whichever name it ended up with.
        for (int i = 0; i < numFiles; ++i)
            ASSERT_TRUE (texts.contains (presetText ("ours " + juce::String (i)))) << "round " << round << ", file " << i;

        for (const auto i : theirs)
            ASSERT_TRUE (texts.contains (presetText ("theirs " + juce::String (i)))) << "round " << round << ", file " << i;

        // Exactly one file per text: nothing was overwritten and nothing was duplicated.
        EXPECT_EQ (texts.size(), numFiles + (int) theirs.size());
    }

    // At least one round must have seen the race happen, or the test proved nothing.
    EXPECT_GT (appeared, 0);
}

TEST_F (PresetFilesTest, WritesTheTextFormat)
{
    const juce::String name ("Night on the Town (Second Version) - Longer Take");
    auto& presets = makeHandler();
    addUserPreset (name);
    // Set after the preset is added, so it shows as a second root attribute in the file.
    presets.userPresets.back().state.setAttribute ("PluginVersion", "1.1.4");

    ASSERT_TRUE (presets.serialise (name));

    // Attributes wrap once they pass 60 columns; every line ends in CR LF.
    EXPECT_EQ (user_presets_folder.getChildFile (name + ".xml").loadFileAsString(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
               "\r\n"
               "<KorvaneState PresetName=\"Night on the Town (Second Version) - Longer Take\"\r\n"
               "              PluginVersion=\"1.1.4\">\r\n"
               "  <PARAM id=\"Space\" value=\"Home/Kitchen\"/>\r\n"
               "  <PARAM id=\"Wall\" value=\"0.25\"/>\r\n"
               "</KorvaneState>\r\n");
    // The file name is the preset name plus ".xml", and nothing else is left in the folder.
    EXPECT_EQ (filesInFolder(), juce::StringArray (name + ".xml"));
}

TEST_F (PresetFilesTest, SavingAgainReplacesTheFileAndKeepsOneEntry)
{
    writeFile ("Night.xml", presetText ("Night", "Home/Kitchen"));
    auto& presets = makeHandler();

    // The save flow: drop the entry but keep its file, add the new preset, write it.
    presets.remove ("Night", true);
    EXPECT_TRUE (user_presets_folder.getChildFile ("Night.xml").existsAsFile());
    addUserPreset ("Night", "Home/Basement");
    ASSERT_TRUE (presets.serialise ("Night"));

    EXPECT_EQ (namesOf (presets.userPresets), juce::StringArray ("Night"));
    // The new state replaces the old file's text under the same name.
    EXPECT_EQ (user_presets_folder.getChildFile ("Night.xml").loadFileAsString(), presetText ("Night", "Home/Basement"));
    EXPECT_EQ (filesInFolder(), juce::StringArray ("Night.xml"));
}

TEST_F (PresetFilesTest, UserRoomBesideFactoryRoom)
{
    auto& presets = makeHandler();
    addUserPreset ("Room");
    // A user preset may share a factory name and is written as Room.xml.
    ASSERT_TRUE (presets.serialise ("Room"));

    EXPECT_TRUE (user_presets_folder.getChildFile ("Room.xml").existsAsFile());
    EXPECT_EQ (presets.factoryPresets.front().name(), "Room");
    EXPECT_EQ (namesOf (presets.userPresets), juce::StringArray ("Room"));

    // The next instance finds the factory "Room" first and numbers the file.
    auto& next = makeHandler();
    EXPECT_EQ (namesOf (next.userPresets), juce::StringArray ("Room 1"));
}

TEST_F (PresetFilesTest, FailedWriteKeepsTheOldFile)
{
    for (const bool folderIsAFile : { false, true })
    {
        SCOPED_TRACE (folderIsAFile ? "a file stands for the folder" : "no room to write");
        removeUserFiles();
        const auto oldText = presetText ("Night", "Home/Kitchen");
        const auto target = writeFile ("Night.xml", oldText);
        auto& presets = makeHandler();
        presets.remove ("Night", true);
        addUserPreset ("Night", "Home/Basement");

        if (folderIsAFile)
        {
            // A regular file takes the folder's path, so the write has nowhere to go and must
            // leave that file as it was.
            user_presets_folder.deleteRecursively();
            ASSERT_TRUE (user_presets_folder.replaceWithText ("in the way", false, false, nullptr));
            EXPECT_FALSE (presets.serialise ("Night"));
            EXPECT_EQ (user_presets_folder.loadFileAsString(), "in the way");
        }
        else
        {
            bool written = true;

            {
                // Writes fail only while this object is in scope.
                const WritesFail diskFull;
                written = presets.serialise ("Night");
            }

            EXPECT_FALSE (written);
            EXPECT_EQ (target.loadFileAsString(), oldText);
            // The old text stays, and no second file is left behind by the failed write.
            EXPECT_EQ (filesInFolder(), juce::StringArray ("Night.xml"));
        }

        user_presets_folder.deleteFile();
    }
}

TEST_F (PresetFilesTest, WritesOnlyLegalNamesInsideTheFolder)
{
    auto& presets = makeHandler();

    // A '#', a leading dot, a slash and an empty name: none of them is legal.
    for (const auto* name : { "Rain#", ".Hidden", "a/b", "" })
        addUserPreset (name);

    // 65 characters, one past the 64 cap.
    addUserPreset (repeated ("L", 65));

    // Iterates over a copy, so the loop does not depend on serialise leaving userPresets as it
    // was.
    for (const auto& preset : std::vector<Preset> (presets.userPresets))
        EXPECT_FALSE (presets.serialise (preset.name())) << preset.name();

    // A name with no entry in the list writes nothing.
    EXPECT_FALSE (presets.serialise ("Not listed"));
    EXPECT_TRUE (user_presets_folder.isDirectory());
    EXPECT_TRUE (filesInFolder().isEmpty());

    // "~" is a legal first character and must not lead to a home folder or the working folder.
    addUserPreset ("~Tilde");
    ASSERT_TRUE (presets.serialise ("~Tilde"));
    EXPECT_EQ (filesInFolder(), juce::StringArray ("~Tilde.xml"));
    // A "~" at the start must give a file inside the presets folder, not one in the working
    // directory.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("./~Tilde.xml").exists());

    // Without the second argument, removing the entry deletes its file too.
    presets.remove ("~Tilde");
    EXPECT_TRUE (filesInFolder().isEmpty());
}

TEST_F (PresetFilesTest, LegalNames)
{
    const std::pair<juce::String, juce::String> cases[] {
        { "Rain", "Rain" },
        { "a/b:c", "abc" },
        { utf8 ("Caf\xc3\xa9"), "Caf" },
        { "...Dots. .", "Dots. ." },
        { ". Blank", " Blank" },
        { "...", "" },
        { utf8 ("\xc3\xa9"), "" },
        { repeated ("x", 70), repeated ("x", 64) },
        { "." + repeated ("x", 64) + "y", repeated ("x", 64) },
    };

    // Worked cases: '/' and ':' are dropped, non-ASCII letters vanish, leading dots go while inner
    // dots and spaces stay, a leading space is kept, and the 64-character cap applies after
    // leading dots are stripped, so "." plus 64 x plus "y" loses the y.
    for (const auto& [text, name] : cases)
        EXPECT_EQ (PresetHandler::legalName (text), name) << text;
}

TEST_F (PresetFilesTest, Migration)
{
    writeFile ("Alpha.xml", presetText ("Alpha"));
    // A non-preset file still holds the name "Desk", so the migrated Desk is numbered.
    writeFile ("Desk.xml", "<?xml version=\"1.0\"?>\n<Notes/>\n");
    // Two presets named Kitchen, one clashing with a factory name, one with a non-preset file, one
    // with a non-ASCII letter, one with a leading dot, one with no name and one under another
    // element.
    writeLegacyFile (utf8 (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KorvaneUserPresets>\n"
        "  <KorvaneState PresetName=\"Kitchen\"><PARAM id=\"Space\" value=\"Home/Kitchen\"/></KorvaneState>\n"
        "  <KorvaneState PresetName=\"Kitchen\"><PARAM id=\"Space\" value=\"Home/Basement\"/></KorvaneState>\n"
        "  <KorvaneState PresetName=\"Room\"/>\n"
        "  <KorvaneState PresetName=\"Desk\"/>\n"
        "  <KorvaneState PresetName=\"Caf\xc3\xa9\"/>\n"
        "  <KorvaneState PresetName=\".Dot\"/>\n"
        "  <KorvaneState/>\n"
        "  <Other PresetName=\"Other\"/>\n"
        "</KorvaneUserPresets>\n"));

    auto& presets = makeHandler();
    EXPECT_TRUE (presets.migratePresetsNow());

    EXPECT_EQ (namesOf (presets.userPresets),
               juce::StringArray ({ "Alpha", "Kitchen", "Kitchen 1", "Room 1", "Desk 1", "Caf", "Dot" }));
    EXPECT_EQ (filesInFolder(), juce::StringArray ({ "Alpha.xml", "Caf.xml", "Desk 1.xml", "Desk.xml", "Dot.xml",
                                                     "Kitchen 1.xml", "Kitchen.xml", "Room 1.xml" }));
    // A single "list" event covers the whole migration.
    EXPECT_EQ (eventLog.events, juce::StringArray ("list"));
    // The legacy file is removed only after every preset was written.
    EXPECT_FALSE (legacyUserPresetsFile.exists());

    const auto kitchen1 = juce::parseXML (user_presets_folder.getChildFile ("Kitchen 1.xml"));
    ASSERT_NE (kitchen1, nullptr);
    EXPECT_EQ (kitchen1->getStringAttribute ("PresetName"), "Kitchen 1");
    // The second Kitchen keeps its own value, and its PresetName follows its new file name.
    EXPECT_EQ (kitchen1->getChildByAttribute ("id", "Space")->getStringAttribute ("value"), "Home/Basement");

    // Nothing left to migrate.
    eventLog.events.clear();
    // With the legacy file gone, migration succeeds and does nothing.
    EXPECT_TRUE (presets.migratePresetsNow());
    EXPECT_TRUE (eventLog.events.isEmpty());
}

TEST_F (PresetFilesTest, MigrationKeepsTheOldFileUnlessEveryPresetWasWritten)
{
    const auto kitchen = "<KorvaneState PresetName=\"Kitchen\"><PARAM id=\"Space\" value=\"Home/Kitchen\"/></KorvaneState>";

    const struct
    {
        const char* what;
        juce::String legacyText;
        bool folderIsAFile;
        juce::StringArray migrated;
    } cases[] {
        { "not XML", "<KorvaneUserPresets><KorvaneState PresetName=\"A\">", false, {} },
        { "another root", juce::String ("<KorvaneFactoryPresets>") + kitchen + "</KorvaneFactoryPresets>", false, {} },
        { "a name with nothing left", juce::String ("<KorvaneUserPresets>") + kitchen
                                          + utf8 ("<KorvaneState PresetName=\"\xc3\xa9\xc3\xa9\"/></KorvaneUserPresets>"),
          false, { "Kitchen" } },
        { "a folder that cannot be written", juce::String ("<KorvaneUserPresets>") + kitchen + "</KorvaneUserPresets>",
          true, {} },
    };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.what);
        removeUserFiles();
        writeLegacyFile (test.legacyText);

        if (test.folderIsAFile)
        {
            // Only the parent is created, so the text file takes the folder's own path.
            user_presets_folder.getParentDirectory().createDirectory();
            ASSERT_TRUE (user_presets_folder.replaceWithText ("in the way", false, false, nullptr));
        }

        auto& presets = makeHandler();

        // Each case fails, because at least one preset could not be written or nothing could be
        // read.
        EXPECT_FALSE (presets.migratePresetsNow());
        EXPECT_EQ (namesOf (presets.userPresets), test.migrated);
        // One "list" event in every case, even when nothing was migrated.
        EXPECT_EQ (eventLog.events, juce::StringArray ("list"));
        // The legacy file stays exactly as it was written.
        EXPECT_EQ (legacyUserPresetsFile.loadFileAsString(), test.legacyText);

        // Asked again, in this instance or the next, it copies nothing a second time.
        EXPECT_FALSE (presets.migratePresetsNow());
        EXPECT_FALSE (makeHandler().migratePresetsNow());
        // Kitchen is not copied a second time, so the list holds it once.
        EXPECT_EQ (namesOf (handler->userPresets), test.migrated);
        EXPECT_EQ (legacyUserPresetsFile.loadFileAsString(), test.legacyText);

        user_presets_folder.deleteFile();
    }
}

} // namespace
} // namespace PresetFixture
