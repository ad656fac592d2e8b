// Feeds arbitrary preset files and old single preset files to the preset handler: the input's first line is a
// file name, the rest the bytes of that file in the user preset folder and of the old file; then every preset
// read is loaded into the processor and removed. Neither name nor bytes need be UTF-8.
#include "core/PluginProcessor.h"
#include "presets/PresetHandler.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

using Tolvern::Korvane::legacyUserPresetsFile;
using Tolvern::Korvane::PluginProcessor;
using Tolvern::Korvane::user_presets_folder;

// Kept until the process ends: torn down at exit, JUCE's shutdown would run after its own statics are gone.
PluginProcessor& processor()
{
    static auto* initialiser = new juce::ScopedJuceInitialiser_GUI();
    static auto* instance = new PluginProcessor();
    juce::ignoreUnused (initialiser);
    return *instance;
}

void writeBytes (const std::string& path, const std::string& bytes)
{
    std::ofstream (path, std::ios::binary) << bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // It writes and deletes presets: only ever in a throw-away HOME, as scripts/test --fuzz makes.
    const auto* home = std::getenv ("HOME");

    if (home == nullptr || ! juce::File (home).getFileName().startsWith ("korvane-fuzz-home."))
    {
        std::fputs ("Refusing to run: HOME must be a temporary folder made by scripts/test --fuzz\n", stderr);
        std::exit (1);
    }

    processor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string input (reinterpret_cast<const char*> (data), size);
    const auto lineEnd = std::min (input.find ('\n'), input.size());
    auto name = input.substr (0, std::min<size_t> (lineEnd, 200));
    name.erase (std::remove_if (name.begin(), name.end(), [] (char c) { return c == '/' || c == 0; }), name.end());
    const auto bytes = input.substr (std::min (lineEnd + 1, input.size()));

    const auto folder = user_presets_folder.getFullPathName().toStdString();
    std::filesystem::create_directories (folder);
    writeBytes (folder + "/" + (name.empty() ? "x" : name) + ".xml", bytes);
    writeBytes (legacyUserPresetsFile.getFullPathName().toStdString(), bytes);

    // The processor's own handler reads the folder again, as a new instance would.
    auto& presets = *processor().presetHandler;
    presets.deserialise();
    presets.migratePresetsNow();

    juce::StringArray names;

    {
        const juce::ScopedLock sl (presets.listLock);

        for (const auto& preset : presets.userPresets)
            names.add (preset.name());
    }

    for (const auto& presetName : names)
    {
        presets.load (presetName);
        presets.remove (presetName);
    }

    // Not through juce::File, whose directory listing mangles names that are not UTF-8.
    std::filesystem::remove_all (folder);
    std::filesystem::remove (legacyUserPresetsFile.getFullPathName().toStdString());
    return 0;
}
