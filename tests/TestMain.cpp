#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <iostream>

namespace
{

// A test must never touch a real user's presets: refuse to run unless HOME is a throw-away
// folder made by the test wrapper and the Documents folder resolves inside it.
bool homeIsThrowAway()
{
    const auto* home = std::getenv ("HOME");

    if (home == nullptr)
        return false;

    const juce::File homeFolder (juce::String::fromUTF8 (home));
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    return homeFolder.getFileName().startsWith ("korvane-test-home.")
        && documents.isAChildOf (homeFolder);
}

} // namespace

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    if (! homeIsThrowAway())
    {
        std::cerr << "Refusing to run: HOME must be a temporary folder made by tests/with-temp-home\n";
        return 1;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
