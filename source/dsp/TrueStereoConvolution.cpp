#include "dsp/TrueStereoConvolution.h"

#include "dsp/FftwWorkBuffers.h"

namespace Tolvern::Korvane
{

namespace
{

std::unique_ptr<juce::dsp::Convolution> makeEngine()
{
    auto engine = std::make_unique<juce::dsp::Convolution> (juce::dsp::Convolution::NonUniform { TrueStereoConvolution::headSize });

    juce::AudioBuffer<float> unitImpulse (2, 1);
    unitImpulse.setSample (0, 0, 1.0f);
    unitImpulse.setSample (1, 0, 1.0f);

    engine->loadImpulseResponse (std::move (unitImpulse), 48000.0, juce::dsp::Convolution::Stereo::yes,
                                 juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    return engine;
}

} // namespace

TrueStereoConvolution::TrueStereoConvolution()
    : convL (makeEngine()),
      convR (makeEngine())
{
}

void TrueStereoConvolution::prepare (const juce::dsp::ProcessSpec& spec)
{
    // The engines see two channels whatever the host's layout: the scratch buffer always has two.
    const juce::dsp::ProcessSpec stereoSpec { spec.sampleRate, spec.maximumBlockSize, 2 };

    convL->prepare (stereoSpec);
    convR->prepare (stereoSpec);
    scratch.setSize (2, (int) spec.maximumBlockSize);
    maximumBlockSize = spec.maximumBlockSize;
}

void TrueStereoConvolution::reset() noexcept
{
    convL->reset();
    convR->reset();
    scratch.clear();
}

void TrueStereoConvolution::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    const auto& block = context.getOutputBlock();
    const auto numSamples = block.getNumSamples();

    // The engines' transforms reuse their work buffers instead of allocating them for every block.
    const FftwWorkBuffers::RealtimeScope realtime;

    // Longer blocks than prepared for would overrun the engines' own buffers: they go in slices.
    const auto sliceLength = maximumBlockSize > 0 ? (size_t) maximumBlockSize : numSamples;

    for (size_t start = 0; start < numSamples; start += sliceLength)
        processSlice (block.getSubBlock (start, juce::jmin (sliceLength, numSamples - start)));
}

void TrueStereoConvolution::processSlice (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto numSamples = (int) block.getNumSamples();

    if (block.getNumChannels() == 1)
    {
        convL->process (juce::dsp::ProcessContextReplacing<float> (block));
        return;
    }

    if (block.getNumChannels() != 2)
    {
        block.clear();
        return;
    }

    if (scratch.getNumChannels() != 2 || scratch.getNumSamples() != numSamples)
        scratch.setSize (2, numSamples, false, false, true);

    scratch.copyFrom (0, 0, block.getChannelPointer (0), numSamples);
    scratch.copyFrom (1, 0, block.getChannelPointer (0), numSamples);

    juce::dsp::AudioBlock<float> scratchBlock (scratch);
    convL->process (juce::dsp::ProcessContextReplacing<float> (scratchBlock));

    block.getSingleChannelBlock (0).copyFrom (block.getSingleChannelBlock (1));
    convR->process (juce::dsp::ProcessContextReplacing<float> (block));

    block.add (scratchBlock);
}

void TrueStereoConvolution::loadImpulseResponses (juce::AudioBuffer<float>&& fromLeft,
                                                  juce::AudioBuffer<float>&& fromRight,
                                                  double sampleRate)
{
    convL->loadImpulseResponse (std::move (fromLeft), sampleRate, juce::dsp::Convolution::Stereo::yes,
                                juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    convR->loadImpulseResponse (std::move (fromRight), sampleRate, juce::dsp::Convolution::Stereo::yes,
                                juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
}

} // namespace Tolvern::Korvane
