// Feeds arbitrary bytes to the processor's state restore, as a host hands back a stored blob, then saves
// again. Nothing may crash, hang, or leave a parameter that is not a finite value.

#include "core/PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{

juce::ScopedJuceInitialiser_GUI* juceInitialiser = nullptr;
Tolvern::Korvane::PluginProcessor* processor = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Building a processor decodes the whole catalogue: one instance serves every input. Both live until
    // the process ends: as static objects, exit would destroy JUCE's own statics before them.
    juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    processor = new Tolvern::Korvane::PluginProcessor();

    // A restore stretches the stored space's responses for the host's rate; at a low rate even the longest
    // space stretches in a fraction of a second, so the fuzzer's time goes to the blob, not the resampler.
    processor->prepareToPlay (8000.0, 64);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    processor->setStateInformation (data, (int) std::min (size, (std::size_t) std::numeric_limits<int>::max()));

    for (auto* parameter : processor->getParameters())
        if (! std::isfinite (parameter->getValue()) || parameter->getValue() < 0.0f || parameter->getValue() > 1.0f)
            std::abort();

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);

    if (juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize()) == nullptr)
        std::abort();

    return 0;
}
