#include "core/PluginProcessor.h"

#include "core/ChoiceText.h"
#include "presets/ShallowXml.h"
#include "presets/Strings.h"

#include <cstring>

namespace Tolvern::Korvane
{

namespace
{

// The framework's binary XML wrapper: this magic, the text length, the text and a zero byte.
constexpr juce::uint32 stateMagic = 0x21324356;

// A state nests its parameters one level below the root; a little more is let through, as for presets.
constexpr int maxStateNesting = 8;

/** Speaker and Space children of a state tree, with the catalogue each indexes. */
template <typename Convert>
void forEachChoice (juce::ValueTree& state, const Speakers& speakers, const Spaces& spaces, Convert&& convert)
{
    for (auto child : state)
    {
        const auto id = child.getProperty ("id").toString();

        if (id == "Speaker")
            convert (child, static_cast<const CategorisedStateBase&> (speakers));
        else if (id == "Space")
            convert (child, static_cast<const CategorisedStateBase&> (spaces));
    }
}

// The framework's number reader overflows an int on an exponent of ten or more digits.
bool hasOverlongExponent (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c != 'e' && c != 'E')
            continue;

        if (*p == '+' || *p == '-')
            ++p;

        auto digits = 0;

        for (; p.isDigit(); ++p)
            ++digits;

        if (digits >= 10)
            return true;
    }

    return false;
}

// No value of ours has such an exponent: it keeps the parameter's current value, and is never read.
void keepCurrentForOverlongExponents (juce::ValueTree& state, juce::AudioProcessorValueTreeState& apvts)
{
    for (auto child : state)
    {
        if (! hasOverlongExponent (child.getProperty ("value").toString()))
            continue;

        if (const auto* current = apvts.getRawParameterValue (child.getProperty ("id").toString()))
            child.setProperty ("value", current->load(), nullptr);
        else
            child.removeProperty ("value", nullptr);
    }
}

// "nan" would pass the parameters' range checks untouched, and a missing value would mean the default:
// a value that is not a finite number keeps the parameter's current one.
void keepCurrentForNonFiniteValues (juce::ValueTree& state, juce::AudioProcessorValueTreeState& apvts)
{
    for (auto child : state)
    {
        if (std::isfinite ((double) child.getProperty ("value")))
            continue;

        if (const auto* current = apvts.getRawParameterValue (child.getProperty ("id").toString()))
            child.setProperty ("value", current->load(), nullptr);
    }
}

} // namespace

void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (const auto xml = copyStoredState().createXml())
    {
        xml->setAttribute (Strings::s_PluginVersion, JucePlugin_VersionString);
        copyXmlToBinary (*xml, destData);
    }
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != stateMagic)
        return;

    const auto storedLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (storedLength <= 0)
        return;

    // The text ends at its first zero byte, as the framework's strings do. It is read through the same
    // gate as preset files: the framework's parser overruns its buffer on malformed UTF-8, writes an
    // overlong form back as bytes no restore reads, recurses once per nesting level and never returns
    // from an instruction inside an element.
    const auto* text = static_cast<const char*> (data) + 8;
    const auto length = ::strnlen (text, (size_t) juce::jmin (sizeInBytes - 8, storedLength));

    const auto xml = parseShallowXml (text, length, maxStateNesting);

    // The framework's tag test ignores letter case; the stored tag must match exactly.
    if (xml == nullptr || xml->getTagName() != Strings::s_KorvaneState)
        return;

    // Counted before the restore waits for the state, so that a posted load still to come sees it.
    ++hostChoices;

    {
        // One restore at a time, and no preset load in between: the stored values win over the preset's. The host
        // is told them after the values of a program it chose before.
        const HostEdits::Report report (hostEdits);
        presetHandler->restore (juce::ValueTree::fromXml (*xml));
    }

    // The restored space and reverb length sound from the next block on.
    dspTrimming.stretchIR();
}

void PluginProcessor::convertSpeakerSpaceToString (juce::ValueTree& state)
{
    forEachChoice (state, speakers, spaces, [] (juce::ValueTree& child, const CategorisedStateBase& catalogue)
    {
        const auto value = (double) child.getProperty ("value");
        const auto index = std::isfinite (value) ? (int) juce::jlimit (-2147483648.0, 2147483647.0, value) : -1;
        child.setProperty ("value", findItemText (catalogue, index), nullptr);
    });
}

void PluginProcessor::prepareStoredState (juce::ValueTree& state)
{
    keepCurrentForOverlongExponents (state, *apvts);
    convertSpeakerSpaceToID (state);
    keepCurrentForNonFiniteValues (state, *apvts);
}

void PluginProcessor::applyStoredState (juce::ValueTree state)
{
    prepareStoredState (state);
    apvts->replaceState (state);

    // A host value between two steps gives the same step and so changes nothing in the tree, but the host
    // would go on reading it back, before and after restoring the step it already stands on.
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr || ! ranged->isDiscrete())
            continue;

        const auto current = ranged->getValue();

        if (const auto onStep = ranged->convertTo0to1 (ranged->convertFrom0to1 (current)); onStep != current)
            ranged->setValueNotifyingHost (onStep);
    }
}

juce::CriticalSection& PluginProcessor::getStateLock()
{
    return stateLock;
}

juce::ValueTree PluginProcessor::copyStoredState()
{
    auto state = [this]
    {
        const juce::ScopedLock sl (stateLock);
        return apvts->copyState();
    }();

    convertSpeakerSpaceToString (state);
    return state;
}

void PluginProcessor::setPresetName (const juce::String& name)
{
    apvts->state.setProperty (Strings::s_PresetName, name, nullptr);
}

void PluginProcessor::sendHostNotice()
{
    // Presets never change the latency. What the host asked for itself, a program or a restore, is not announced
    // back: the VST3 client would send the program after the next block, over anything the host chose since,
    // and ask the host from the client's own thread to read every value again. The host learns the values from
    // hostEdits.
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails()
                           .withParameterInfoChanged (true)
                           .withProgramChanged (! HostEdits::Request::isActive()));
}

void PluginProcessor::convertSpeakerSpaceToID (juce::ValueTree& state)
{
    forEachChoice (state, speakers, spaces, [] (juce::ValueTree& child, const CategorisedStateBase& catalogue)
    {
        const auto text = child.getProperty ("value").toString();
        auto index = (double) findItemIndex (catalogue, text);

        if (index < 0.0)
            index = text.getDoubleValue();

        // "nan" and "inf" read as numbers but name no item.
        child.setProperty ("value", std::isfinite (index) ? index : 0.0, nullptr);
    });
}

} // namespace Tolvern::Korvane
