#pragma once

#include "core/PluginProcessor.h"
#include "presets/PresetHandler.h"
#include "presets/ShallowXml.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace juce
{
// Lets a failed comparison show the names.
inline void PrintTo (const StringArray& strings, std::ostream* out)
{
    *out << "{ \"" << strings.joinIntoString ("\", \"") << "\" }";
}
} // namespace juce

namespace PresetFixture
{

using Tolvern::Korvane::legacyUserPresetsFile;
using Tolvern::Korvane::PluginProcessor;
using Tolvern::Korvane::Preset;
using Tolvern::Korvane::PresetHandler;
using Tolvern::Korvane::user_presets_folder;

/** While it lives, no file of this process may grow: every write fails as on a full disk. */
class WritesFail
{
public:
    WritesFail()
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit none { 0, previous.rlim_max };
        setrlimit (RLIMIT_FSIZE, &none);
    }

    ~WritesFail()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};

/** The plug-in's state as the preset handler reaches it, faked: it records what reaches it, so that handlers can be
    made cheaply and without a processor. */
class FakeState : public Tolvern::Korvane::PluginState
{
public:
    juce::CriticalSection& getStateLock() override    { return lock; }

    void applyStoredState (juce::ValueTree state) override
    {
        calls.add ("apply:" + state.getProperty ("PresetName", "(absent)").toString() + " Wall="
                   + state.getChildWithProperty ("id", "Wall").getProperty ("value").toString());
    }

    juce::ValueTree copyStoredState() override    { return {}; }
    void setPresetName (const juce::String& name) override    { calls.add ("name:" + name); }
    void sendHostNotice() override    { calls.add ("host"); }

    juce::CriticalSection lock;
    juce::StringArray calls;
};

/** A preset file's text, as a saved preset looks. */
inline juce::String presetText (const juce::String& presetName, const juce::String& space = "Home/Kitchen")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<KorvaneState PresetName=\"" + presetName
         + "\">\r\n  <PARAM id=\"Space\" value=\"" + space + "\"/>\r\n  <PARAM id=\"Wall\" value=\"0.25\"/>\r\n"
           "</KorvaneState>\r\n";
}

/** Records the handler's callbacks and the host notices in the order they come. */
class EventLog : public juce::AudioProcessorListener
{
public:
    void watch (PresetHandler& handler)
    {
        handler.onPresetListChanged = [this] { events.add ("list"); };
        handler.onPresetNameChanged = [this] (const juce::String& name, bool modified)
        { events.add ("name:" + name + (modified ? " (modified)" : "")); };
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // Presets never change the latency, so a notice that claims it would make hosts re-prepare for nothing.
        const auto isHostNotice = details.parameterInfoChanged && details.programChanged && ! details.latencyChanged
                               && ! details.nonParameterStateChanged;
        events.add (isHostNotice ? "host" : "other change");
    }

    juce::StringArray events;
};

/** While it lives nothing in the folder can be created, renamed or deleted, not even by root: the folder is
    made immutable. isSet is false where the file system has no such flag. */
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder (const juce::File& folder)
        : descriptor (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY))
    {
        if (descriptor < 0 || ::ioctl (descriptor, FS_IOC_GETFLAGS, &flags) != 0)
            return;

        int immutable = flags | FS_IMMUTABLE_FL;
        set = ::ioctl (descriptor, FS_IOC_SETFLAGS, &immutable) == 0;
    }

    ~ReadOnlyFolder()
    {
        if (set)
            ::ioctl (descriptor, FS_IOC_SETFLAGS, &flags);

        if (descriptor >= 0)
            ::close (descriptor);
    }

    bool isSet() const    { return set; }

private:
    int descriptor = -1;
    int flags = 0;
    bool set = false;
};

/** A fresh user preset folder and no old preset file, and a new plug-in instance made on demand, so that a test
    can put files in place first: the instance's preset handler reads the folder when it is made. */
class PresetTest : public ::testing::Test
{
protected:
    PresetTest()
    {
        removeUserFiles();
    }

    ~PresetTest() override
    {
        dropInstance();
        removeUserFiles();
    }

    // Not through juce::File: some tests leave names that are not UTF-8, which JUCE's directory listing mangles.
    static void removeUserFiles()
    {
        const auto makerFolder = user_presets_folder.getParentDirectory().getParentDirectory();
        std::filesystem::remove_all (makerFolder.getFullPathName().toStdString());
        std::filesystem::remove_all (legacyUserPresetsFile.getFullPathName().toStdString());
    }

    static juce::File writeFile (const juce::String& fileName, const juce::String& text)
    {
        const juce::File file (user_presets_folder.getFullPathName() + "/" + fileName);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText (text, false, false, nullptr));
        return file;
    }

    /** A new instance, which starts in its default preset; the events of its construction are not logged. */
    PresetHandler& makeHandler()
    {
        dropInstance();
        processor = std::make_unique<PluginProcessor>();
        processor->addListener (&eventLog);
        handler = processor->presetHandler.get();
        eventLog.watch (*handler);
        eventLog.events.clear();
        return *handler;
    }

    void dropInstance()
    {
        if (processor != nullptr)
            processor->removeListener (&eventLog);

        handler = nullptr;
        processor.reset();
    }

    /** Appends a user preset as the save flow does. */
    void addUserPreset (const juce::String& name, const juce::String& space = "Home/Kitchen")
    {
        Preset preset;
        preset.state = *juce::parseXML (presetText (name, space));
        const juce::ScopedLock sl (handler->listLock);
        handler->userPresets.push_back (preset);
    }

    static juce::StringArray namesOf (const std::vector<Preset>& presets)
    {
        juce::StringArray names;

        for (const auto& preset : presets)
            names.add (preset.name());

        return names;
    }

    juce::StringArray selectedNames() const
    {
        juce::StringArray names;

        for (const auto* list : { &handler->userPresets, &handler->factoryPresets })
            for (const auto& preset : *list)
                if (preset.selected)
                    names.add (preset.name());

        return names;
    }

    juce::String statePresetName() const
    {
        return processor->apvts->state.getProperty ("PresetName", "(absent)").toString();
    }

    /** The folder's entries; a name that is not UTF-8 shows as its bytes in hex. */
    static juce::StringArray filesInFolder()
    {
        juce::StringArray names;

        if (auto* directory = ::opendir (user_presets_folder.getFullPathName().toRawUTF8()))
        {
            while (const auto* entry = ::readdir (directory))
            {
                const auto length = std::strlen (entry->d_name);

                if (std::strcmp (entry->d_name, ".") == 0 || std::strcmp (entry->d_name, "..") == 0)
                    continue;

                names.add (Tolvern::Korvane::isStrictUtf8 (entry->d_name, length)
                               ? juce::String::fromUTF8 (entry->d_name, (int) length)
                               : "0x" + juce::String::toHexString (entry->d_name, (int) length, 0));
            }

            ::closedir (directory);
        }

        names.sort (false);
        return names;
    }

    /** The texts of the folder's entries, hidden ones too, in the order of their names. */
    static juce::StringArray textsInFolder()
    {
        juce::StringArray texts;

        for (const auto& name : filesInFolder())
            texts.add (user_presets_folder.getChildFile (name).loadFileAsString());

        return texts;
    }

    static void writeLegacyFile (const juce::String& text)
    {
        legacyUserPresetsFile.getParentDirectory().createDirectory();
        EXPECT_TRUE (legacyUserPresetsFile.replaceWithText (text, false, false, nullptr));
    }

    /** Writes bytes under a name given as bytes, which need not be UTF-8. */
    static void writeRawFile (const std::string& name, const std::string& bytes)
    {
        user_presets_folder.createDirectory();
        std::ofstream (user_presets_folder.getFullPathName().toStdString() + "/" + name, std::ios::binary) << bytes;
    }

    static std::string readRawFile (const std::string& name)
    {
        std::ifstream in (user_presets_folder.getFullPathName().toStdString() + "/" + name, std::ios::binary);
        return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
    }

    EventLog eventLog;
    std::unique_ptr<PluginProcessor> processor;
    PresetHandler* handler = nullptr;
};

} // namespace PresetFixture
