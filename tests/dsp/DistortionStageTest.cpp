/*
 * Checks DistortionStage's transfer curve at fixed settings, how its smoothed parameters ramp, and
 * that an inactive stage touches nothing. setTargetsAndJump sets all four smoothed targets and
 * then calls reset so they take effect at once. processMono runs a one-channel block through the
 * stage in place. The ramp test sets only a target without reset and processes in uneven blocks to
 * show the ramp lasts ten milliseconds at each rate.
 */
#include "dsp/DspTestHelpers.h"

#include "dsp/DistortionStage.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using Tolvern::Korvane::DistortionStage;

// reset must follow the targets: the later test shows that reset makes the current target the
// value at once, so the first processed sample already uses these settings.
void setTargetsAndJump (DistortionStage& stage, float gainIn, float gainOut, float bias, float softness)
{
    stage.gainIn.setTargetValue (gainIn);
    stage.gainOut.setTargetValue (gainOut);
    stage.bias.setTargetValue (bias);
    stage.softness.setTargetValue (softness);
    stage.reset();
}

// samples is taken by value, processed in place through a one-channel block and returned, so the
// caller's vector is untouched.
std::vector<float> processMono (DistortionStage& stage, std::vector<float> samples)
{
    float* channels[] { samples.data() };
    juce::dsp::AudioBlock<float> block (channels, 1, samples.size());
    stage.process (juce::dsp::ProcessContextReplacing<float> (block));
    return samples;
}

TEST (DistortionStage, CurveValues)
{
    struct Case
    {
        float gainIn, gainOut, bias, softness, input, expected;
    };

    // The rows are input gain, output gain, bias, softness, input and expected output. In the
    // linear part the output gain multiplies as well: 0.25 × 2 = 0.5, then × 0.5 gives 0.25.
    const Case cases[] {
        { 1.0f, 1.0f, 0.0f, 0.0f, 0.5f, 0.5f },
        { 1.0f, 1.0f, 0.0f, 0.0f, 2.0f, 1.01f },
        { 1.0f, 1.0f, 0.0f, 0.0f, -2.0f, -1.01f },
        { 1.0f, 1.0f, 0.0f, 0.5f, 0.9f, 0.9609f },       // in the knee
        { 1.0f, 1.0f, 0.0f, 1.0f, 0.2f, 0.26667f },      // linear part lifted by 4/3
        { 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.98958f },
        { 1.0f, 1.0f, 0.0f, 1.0f, 3.0f, 1.03f },
        { 1.0f, 1.0f, 0.5f, 0.0f, -0.8f, -1.002f / 1.5f },
        { 1.0f, 1.0f, 0.5f, 0.0f, 0.8f, 0.8f },
        { 2.0f, 0.5f, 0.0f, 0.0f, 0.25f, 0.25f },
        { 2.0f, 0.5f, 0.0f, 0.0f, 1.0f, 0.505f },
    };

    for (const auto& test : cases)
    {
        // A fresh stage for each case, so no smoother state carries over from the row before.
        DistortionStage stage;
        stage.prepare (DspTestHelpers::makeSpec());
        stage.active = true;
        setTargetsAndJump (stage, test.gainIn, test.gainOut, test.bias, test.softness);

        EXPECT_NEAR (processMono (stage, { test.input })[0], test.expected, 1.0e-5f)
            << "input " << test.input << ", bias " << test.bias << ", softness " << test.softness;
    }
}

TEST (DistortionStage, TargetChangesRampOverTenMillisecondsAndResetJumps)
{
    // Ten milliseconds in samples at each rate: 441, 480 and 960.
    for (const auto& [rate, rampLength] : { std::pair { 44100.0, 441 }, std::pair { 48000.0, 480 }, std::pair { 96000.0, 960 } })
    {
        DistortionStage stage;
        stage.prepare (DspTestHelpers::makeSpec (rate, 512, 2));
        stage.active = true;

        // In the linear part the output is the input times the input gain.
        stage.gainIn.setTargetValue (2.0f);
        juce::AudioBuffer<float> buffer (2, rampLength + 10);

        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 0.25f, buffer.getNumSamples());

        // Block lengths of 300 and 17 make the ramp cross several block boundaries. With 490
        // samples at 48 kHz the blocks run 300, 17, 173.
        DspTestHelpers::processInBlocks (stage, buffer, { 300, 17 });

        for (int channel = 0; channel < 2; ++channel)
        {
            // The first sample is already one step into the ramp. At 48 kHz that is 0.25 × (1 +
            // 1/480).
            EXPECT_NEAR (buffer.getSample (channel, 0), 0.25f * (1.0f + 1.0f / (float) rampLength), 1.0e-6f) << rate;
            EXPECT_LT (buffer.getSample (channel, rampLength - 2), 0.5f) << rate;
            // The ramp reaches the target exactly on sample rampLength − 1 and holds it after
            // that, hence the exact equality here and on the last sample.
            EXPECT_EQ (buffer.getSample (channel, rampLength - 1), 0.5f) << rate;
            EXPECT_EQ (buffer.getSample (channel, rampLength + 9), 0.5f) << rate;
        }

        stage.gainIn.setTargetValue (3.0f);
        // reset jumps straight to the new target, so the first sample is 0.25 × 3 = 0.75 with no
        // ramp.
        stage.reset();
        EXPECT_EQ (processMono (stage, { 0.25f })[0], 0.75f) << rate;
    }
}

TEST (DistortionStage, InactiveStageLeavesTheBlockAndItsSmoothersAlone)
{
    DistortionStage stage;
    stage.prepare (DspTestHelpers::makeSpec());
    stage.gainIn.setTargetValue (2.0f);

    // While active is false, all 600 samples pass through unchanged even though a new target is
    // pending.
    EXPECT_EQ (processMono (stage, std::vector<float> (600, 0.25f)), std::vector<float> (600, 0.25f));

    // The ramp starts only now: 600 samples would have ended it.
    stage.active = true;
    // 480 samples is ten milliseconds at makeSpec's default 48 kHz, so this is the first ramp
    // step.
    EXPECT_FLOAT_EQ (processMono (stage, { 0.25f })[0], 0.25f * (1.0f + 1.0f / 480.0f));
}

} // namespace
