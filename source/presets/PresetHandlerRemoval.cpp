#include "presets/PresetHandler.h"

#include "presets/LockedFile.h"
#include "presets/PresetFiles.h"

#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace Tolvern::Korvane
{

namespace
{

// The hidden name of one attempt to delete the file, its own: the process, a count of this process's attempts and
// random bits, which tell apart two builds of the plug-in that count apart in one process, and a process that
// took over the id of one that ended.
juce::File asideFile (const juce::File& file)
{
    static std::atomic<juce::uint64> attempts { 0 };
    juce::uint64 random = 0;

    if (::getrandom (&random, sizeof (random), GRND_NONBLOCK) != (ssize_t) sizeof (random))
        random = 0;

    return PresetFiles::inUserFolder ("." + file.getFileName() + "." + juce::String (::getpid()) + "-"
                                      + juce::String (++attempts) + "-" + juce::String::toHexString ((juce::int64) random)
                                      + PresetFiles::asideSuffix);
}

// Whether the file holds this preset as reading the folder gives it: under this name, everything else as stored.
bool holdsPreset (const juce::File& file, const juce::String& name, const juce::XmlElement& preset)
{
    const auto xml = PresetFiles::readXml (file, PresetFiles::maxPresetFileBytes);

    if (xml == nullptr || xml->getTagName() != Strings::s_KorvaneState)
        return false;

    xml->setAttribute (Strings::s_PresetName, name);
    return xml->isEquivalentTo (&preset, true);
}

} // namespace

PresetHandler::FileRemoval PresetHandler::removeFile (const juce::String& name, const juce::XmlElement& preset)
{
    const auto file = presetFile (name);

    // Locked before it is moved aside and held until it is gone or back, so that no opening instance puts it back
    // meanwhile. Locked by another: a delete of another instance is at it right now.
    const LockedFile locked (file);

    if (! locked.isLocked())
        return locked.error() == ENOENT || locked.error() == EWOULDBLOCK ? FileRemoval::notThePreset
                                                                          : FileRemoval::failed;

    // Moved aside before it is read, so that what was compared is what gets deleted even while another instance
    // writes under the name.
    const auto aside = asideFile (file);

    if (! PresetFiles::moveWithoutReplacing (file, aside))
        return errno == ENOENT ? FileRemoval::notThePreset : FileRemoval::failed;

    // What stands aside may be a file that another instance wrote under the name after it was locked.
    const auto isThePreset = locked.isAt (aside) && holdsPreset (aside, name, preset);

    if (onFileAside != nullptr)
        onFileAside (aside);

    // No other attempt ever had this name, and no opening instance moves it while it is locked: unlinking it
    // removes this attempt's file or nothing, and says which.
    if (isThePreset && ::unlink (aside.getFullPathName().toRawUTF8()) == 0)
        return FileRemoval::removed;

    PresetFiles::putBack (aside, name);
    return isThePreset ? FileRemoval::failed : FileRemoval::notThePreset;
}

} // namespace Tolvern::Korvane
