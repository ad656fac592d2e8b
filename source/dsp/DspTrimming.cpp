/*
 * Turns the trims of the chosen speaker and of the wall into filter, distortion and make-up
 * settings on a designer thread, and hands each finished design to the audio thread through
 * DesignHandOver. A second request thread serves impulse-response stretches. Setters change shared
 * atomics and bump a request counter. Each RequestThread sleeps on its counter and runs its serve
 * function once for however many requests arrived. Offline, pickStretchForBlock and
 * takeStretchedPair pace stretches so a render does not depend on the stretcher's speed.
 */
#include "dsp/DspTrimming.h"

#include "catalogue/Speakers.h"
#include "catalogue/TrimmableState.h"

#include <cmath>

namespace Tolvern::Korvane
{

namespace
{

using Coefficients = DspTrimming::Coefficients;

// b0 = a0 = 1 with every other term 0, so the filter passes its input unchanged.
Coefficients::Ptr makeIdentity()
{
    return new Coefficients (1.0, 0.0, 0.0, 1.0, 0.0, 0.0);
}

// Every band starts inactive with the identity recipe, so a design published before any trims are
// read still holds valid coefficients.
std::vector<DspTrimming::FilterData> makeBands()
{
    std::vector<DspTrimming::FilterData> bands ((size_t) DspTrimming::numBands);

    for (auto& band : bands)
        band.coefficients = makeIdentity();

    return bands;
}

/** Copies the working bands into a design; a pending reset is stamped with the design's generation. */
void publishBands (std::vector<DspTrimming::FilterData>& bands, TrimDesign::Bands& into, Generation generation)
{
    // A pending reset is stamped once and then cleared, so later designs repeat the same
    // generation. Example: reset asked at design 5 gives resetGeneration 5, and designs 6 and 7
    // still carry 5, so the audio side resets once.
    for (size_t i = 0; i < into.size(); ++i)
    {
        auto& band = bands[i];

        if (band.reset)
        {
            band.resetGeneration = generation;
            band.reset = false;
        }

        into[i].active = band.active;
        into[i].resetGeneration = band.resetGeneration;
        // The reference-counted recipe is shared with the working band; the slot's reference goes
        // only when the writer overwrites that slot.
        into[i].coefficients = band.coefficients;
    }
}

} // namespace

DspTrimming::RequestThread::RequestThread (const juce::String& name, std::atomic<Generation>& requestsToServe,
                                           std::function<void()> serveToUse)
    : juce::Thread (name),
      requests (requestsToServe),
      serve (std::move (serveToUse))
{
    // Listening to itself makes exitSignalSent run when signalThreadShouldExit is called.
    addListener (this);
}

DspTrimming::RequestThread::~RequestThread()
{
    removeListener (this);
}

void DspTrimming::RequestThread::exitSignalSent()
{
    // Without this bump, a run blocked in wait would never see threadShouldExit, because the
    // counter it waits on would not change.
    requests.fetch_add (1, std::memory_order_acq_rel);
    requests.notify_all();
}

void DspTrimming::RequestThread::run()
{
    // wait returns once the counter differs from served, so a counter that starts at 0 sleeps
    // until the first request.
    Generation served = 0;

    for (;;)
    {
        requests.wait (served, std::memory_order_acquire);

        if (threadShouldExit())
            return;

        // The newest count is taken before serving: requests arriving meanwhile collapse into one
        // serve, and any arriving during serve wake the loop again.
        served = requests.load (std::memory_order_acquire);
        serve();
    }
}

float DspTrimming::trimValue (const TrimmableState& trims, const juce::String& id)
{
    // An unknown id reads as 0, which the callers treat as inactive, neutral or zero.
    const auto* value = trims.apvts->getRawParameterValue (id);
    return value != nullptr ? value->load() : 0.0f;
}

DspTrimming::DspTrimming (const Speakers& speakersToUse, const TrimmableState& wallTrimsToUse, const Spaces& spacesToUse)
    : speakers (speakersToUse),
      wallTrims (wallTrimsToUse),
      spaces (spacesToUse),
      preEqFilters (makeBands()),
      postEqFilters (makeBands()),
      wallEqFilters (makeBands()),
      irStretcher ("IRStretcher", stretchRequested, [this] { stretchIR(); }),
      trimDesigner ("TrimDesigner", designRequested, [this] { design(); })
{
    // Both threads start here; the destructor signals both before stopping either, so their
    // timeouts overlap rather than add up.
    irStretcher.startThread (juce::Thread::Priority::normal);
    trimDesigner.startThread (juce::Thread::Priority::normal);
}

DspTrimming::~DspTrimming()
{
    irStretcher.signalThreadShouldExit();
    trimDesigner.signalThreadShouldExit();
    irStretcher.stopThread (stopTimeoutMs);
    trimDesigner.stopThread (stopTimeoutMs);
}

void DspTrimming::requestDesign() noexcept
{
    designRequested.fetch_add (1, std::memory_order_acq_rel);
    designRequested.notify_one();
}

void DspTrimming::requestStretch() noexcept
{
    stretchRequested.fetch_add (1, std::memory_order_acq_rel);
    stretchRequested.notify_one();
}

void DspTrimming::setSpeakerAmount (float amount) noexcept
{
    // exchange returns the previous value, so only a real change asks for a design.
    if (amount != speakerAmount.exchange (amount))
        requestDesign();
}

void DspTrimming::setSpeakerIndex (int index) noexcept
{
    if (index != speakerIndex.exchange (index))
        requestDesign();
}

void DspTrimming::setWallAmount (float amount) noexcept
{
    if (amount != wallAmount.exchange (amount))
        requestDesign();
}

void DspTrimming::setSpaceIndex (int index) noexcept
{
    // Space and length always ask for a stretch, even when unchanged.
    spaceIndex = index;
    requestStretch();
}

void DspTrimming::setReverbLength (float length) noexcept
{
    reverbLength = length;
    requestStretch();
}

void DspTrimming::setSampleRateAndAlignment (float newSampleRate, int alignment)
{
    sampleRate = newSampleRate;
    peakAlignmentSamples = alignment;
    // A new rate or alignment clears offline pacing, so the next render starts with no countdown.
    restartStretchPacing();
    requestDesign();
    requestStretch();
}

template <typename Reached>
bool DspTrimming::waitUntil (Reached&& reached, int timeoutMs)
{
    // The signed difference stays right when the millisecond counter wraps; the loop polls each
    // millisecond and gives false on timeout.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! reached())
    {
        if ((juce::int32) (juce::Time::getMillisecondCounter() - deadline) >= 0)
            return false;

        juce::Thread::sleep (1);
    }

    return true;
}

bool DspTrimming::waitForDesign (int timeoutMs)
{
    // Only the requests made up to now are awaited; later ones are not.
    const auto wanted = designRequested.load (std::memory_order_acquire);
    return waitUntil ([&] { return generationReached (designs.getPublishedGeneration(), wanted); }, timeoutMs);
}

bool DspTrimming::waitForStretch (int timeoutMs)
{
    const auto wanted = stretchRequested.load (std::memory_order_acquire);
    return waitUntil ([&] { return generationReached (stretchFinished.load (std::memory_order_acquire), wanted); },
                      timeoutMs);
}

// Returns the sample offset in this block where the new stretch takes over, or numSamples for
// none. Example offline: length changed, samplesUntilLengthWait 300 and block 512 give at = 300,
// so it waits, returns 300 and rearms the countdown from 300 before taking 512 off.
int DspTrimming::pickStretchForBlock (bool offline, int numSamples, int timeoutMs)
{
    pacingOffline = offline;
    awaitedKeys.reset();

    if (! offline)
    {
        samplesUntilLengthWait = 0;
        samplesUntilSpaceWait = 0;
        return 0;
    }

    const auto keys = currentStretchKeys();
    auto switchAt = (juce::int64) numSamples;

    if (! (keys == keysInForce))
    {
        const auto newSpace = keys.spaceIndex != keysInForce.spaceIndex;
        const auto newRate = keys.sampleRate != keysInForce.sampleRate || keys.alignment != keysInForce.alignment;
        // A rate or alignment change switches at once; a space or length change waits for its
        // countdown.
        const auto at = newRate ? 0 : juce::jmax ((juce::int64) 0, newSpace ? samplesUntilSpaceWait : samplesUntilLengthWait);

        if (at < numSamples)
        {
            waitForStretch (timeoutMs);
            awaitedKeys = keys;
            switchAt = at;
            samplesUntilLengthWait = at + (juce::int64) (offlineStretchIntervalSeconds * keys.sampleRate);

            // The space countdown is armed only after the first block, so a space change at render
            // start does not hold back the next one.
            if (newSpace && renderStarted)
                samplesUntilSpaceWait = at + (juce::int64) (offlineSpaceIntervalSeconds * keys.sampleRate);
        }
    }

    renderStarted = true;
    // Both countdowns fall by the block length and stop at zero.
    samplesUntilLengthWait = juce::jmax ((juce::int64) 0, samplesUntilLengthWait - numSamples);
    samplesUntilSpaceWait = juce::jmax ((juce::int64) 0, samplesUntilSpaceWait - numSamples);
    return (int) switchAt;
}

void DspTrimming::restartStretchPacing() noexcept
{
    pacingOffline = false;
    awaitedKeys.reset();
    samplesUntilLengthWait = 0;
    samplesUntilSpaceWait = 0;
    renderStarted = false;
}

void DspTrimming::setImmediateReceiver (std::function<void (StretchedPair&)> receiver)
{
    // A stretch hands over under the lock: once this returns, none reaches the previous receiver.
    const juce::ScopedLock stretching (stretchLock);
    immediateReceiver = std::move (receiver);
}

void DspTrimming::setHandOverAtOnce (bool shouldHandOver)
{
    handOverAtOnce = shouldHandOver;
    // Switching on also delivers a pair already waiting.
    handOverWaitingPair();
}

void DspTrimming::handOverWaitingPair()
{
    if (! handOverAtOnce.load() || immediateReceiver == nullptr)
        return;

    if (auto* pair = stretchedPairs.take())
    {
        immediateReceiver (*pair);
        stretchedPairs.giveBack (pair);
    }
}

StretchedPair* DspTrimming::takeStretchedPair() noexcept
{
    // Offline, only the pair waited for in this block: one published meanwhile for a passing value
    // would make the render depend on how fast the stretcher happened to be.
    auto* pair = ! pacingOffline ? stretchedPairs.take()
                                 : (awaitedKeys.has_value() ? stretchedPairs.takeIfMadeFrom (*awaitedKeys) : nullptr);

    if (pair != nullptr)
    {
        // The keys now in force are what pickStretchForBlock compares new keys against.
        keysInForce = pair->keys;
        awaitedKeys.reset();
    }

    return pair;
}

void DspTrimming::design()
{
    // The generation is read before the values, so a design never claims values newer than it holds.
    const auto generation = designRequested.load (std::memory_order_acquire);
    const auto rate = sampleRate.load();
    const auto index = speakerIndex.load();
    const auto amount = speakerAmount.load();
    const auto wall = wallAmount.load();
    // designedRate is the rate of the previous design.
    const auto rateChanged = rate != designedRate;

    designedRate = rate;

    // Another speaker or rate makes everything jump; another amount glides.
    if (rateChanged || index != designedSpeakerIndex || amount != designedSpeakerAmount)
    {
        // Only a new rate or speaker jumps; a new amount alone recalculates with reset false, so
        // it glides.
        recalculateSource (index, amount, rateChanged || index != designedSpeakerIndex);
        designedSpeakerIndex = index;
        designedSpeakerAmount = amount;
    }

    if (rateChanged || wall != designedWallAmount)
    {
        recalculateWall (wall, rateChanged);
        designedWallAmount = wall;
    }

    publishDesign (generation);
}

void DspTrimming::publishDesign (Generation generation)
{
    auto& next = designs.beginWrite();
    publishBands (preEqFilters, next.preEq, generation);
    publishBands (postEqFilters, next.postEq, generation);
    publishBands (wallEqFilters, next.wallEq, generation);

    // The smoother reset is consumed once and stamped with this design's generation, like a band
    // reset.
    if (resetSmoothers.exchange (false))
        distortionResetGeneration = generation;

    next.distortionActive = distortionActive;
    next.distortionGainIn = distortionGainIn;
    next.distortionBias = distortionBias;
    next.distortionSoftness = distortionSoftness;
    next.distortionGainOut = distortionGainOut;
    next.distortionResetGeneration = distortionResetGeneration;
    next.speakerMakeUpGain = speakerMakeUpGain;
    next.wallMakeUpGain = wallMakeUpGain;
    next.generation = generation;
    designs.publish();
}

void DspTrimming::recalculateSource (int index, float amount, bool reset)
{
    const auto speaker = speakers.getData ((unsigned int) index);

    // With no such speaker or no trims, the previous settings stay and are published again under
    // the new generation.
    if (speaker == nullptr || speaker->trims == nullptr)
        return;

    const auto& trims = *speaker->trims;

    designBands (preEqFilters, trims, p_PreEq_band, reset, amount);

    // Amount 0 turns distortion off whatever the trim says.
    distortionActive = amount != 0.0f && trimValue (trims, p_Distortion + p_active) != 0.0f;

    if (reset)
        resetSmoothers = true;

    // Each distortion target is the trim value scaled linearly by the amount.
    distortionGainIn = trimValue (trims, p_Distortion + p_gainIn) * amount;
    distortionGainOut = trimValue (trims, p_Distortion + p_gainOut) * amount;
    distortionBias = trimValue (trims, p_Distortion + p_bias) * amount;
    distortionSoftness = trimValue (trims, p_Distortion + p_softness) * amount;

    designBands (postEqFilters, trims, p_PostEq_band, reset, amount);

    // The dB value is scaled before conversion: 6 dB at amount 0.5 becomes 3 dB, a gain of about
    // 1.41.
    speakerMakeUpGain = juce::Decibels::decibelsToGain (trimValue (trims, p_Speaker_MakeUpGain) * amount);
}

void DspTrimming::recalculateWall (float amount, bool reset)
{
    designBands (wallEqFilters, wallTrims, p_Eq_band, reset, amount);
    wallMakeUpGain = juce::Decibels::decibelsToGain (trimValue (wallTrims, p_Wall_MakeUpGain) * amount);
}

void DspTrimming::designBands (std::vector<FilterData>& bands, const TrimmableState& trims, const juce::String& prefix,
                               bool reset, float amount)
{
    for (int band = 0; band < numBands; ++band)
    {
        // Ids are the prefix, the band number, then the parameter suffix.
        const auto bandId = prefix + juce::String (band);
        const auto q = trimValue (trims, bandId + p_Q);
        const auto gain = trimValue (trims, bandId + p_G);
        const auto frequency = trimValue (trims, bandId + p_f);
        const auto type = (int) trimValue (trims, bandId + p_type);
        const auto active = trimValue (trims, bandId + p_active) != 0.0f;

        updateFilter (bands[(size_t) band], active, (EqType::Index) type, frequency, gain, q, reset, amount);
    }
}

void DspTrimming::updateFilter (FilterData& data, bool active, EqType::Index type, float frequency, float gainDb,
                                float q, bool reset, float amount)
{
    Coefficients::Ptr recipe;

    // Written as not-greater so NaN also lands here: the band becomes an inactive identity and
    // asks for a reset.
    if (! (amount > 0.0f))
    {
        recipe = makeIdentity();
        active = false;
        reset = true;
    }
    else if (type < EqType::highPass6dB || type > EqType::lowPass6dB)
    {
        // An unknown type leaves the band as it was.
        return;
    }
    else
    {
        const auto rate = sampleRate.load();
        const auto gain = juce::Decibels::decibelsToGain (gainDb * amount);
        const auto amountSquared = amount * amount;
        // The high-pass corner and pass Q move from their neutral values toward the trim
        // quadratically: amount 0.5 covers a quarter of the way. The low-pass corner moves by the
        // square root, about 0.71 of the way at 0.5.
        const auto highPassCorner = (frequency - minimumCorner) * amountSquared + minimumCorner;
        const auto lowPassCorner = openLowPassCorner - (openLowPassCorner - frequency) * std::pow (amount, 0.5f);
        const auto passQ = (q - neutralQ) * amountSquared + neutralQ;
        const auto limit = cornerLimitFactor * rate;

        const auto limitCorner = [limit] (float corner)
        {
            // Corners are kept between minimumCorner and cornerLimitFactor times the rate.
            return corner < minimumCorner ? minimumCorner : (corner > limit ? limit : corner);
        };

        const auto r = (double) rate;
        const auto f = (double) limitCorner (frequency);
        const auto fHigh = (double) limitCorner (highPassCorner);
        const auto fLow = (double) limitCorner (lowPassCorner);

        switch (type)
        {
            case EqType::highPass6dB:   recipe = Coefficients::makeFirstOrderHighPass (r, fHigh); break;
            case EqType::highPass12dB:  recipe = Coefficients::makeHighPass (r, fHigh, (double) passQ); break;
            // Shelves and peak keep the trim's Q and frequency; only their gain is scaled by the
            // amount.
            case EqType::lowShelf:      recipe = Coefficients::makeLowShelf (r, f, (double) q, (double) gain); break;
            case EqType::peak:          recipe = Coefficients::makePeakFilter (r, f, (double) q, (double) gain); break;
            case EqType::highShelf:     recipe = Coefficients::makeHighShelf (r, f, (double) q, (double) gain); break;
            case EqType::lowPass12dB:   recipe = Coefficients::makeLowPass (r, fLow, (double) passQ); break;
            case EqType::lowPass6dB:    recipe = Coefficients::makeFirstOrderLowPass (r, fLow); break;
        }
    }

    // A band that switches on starts from a cleared memory; a reset asked for before stays asked for.
    if (! data.active)
        reset = reset || active;

    data.active = active;
    data.coefficients = recipe;
    data.reset = data.reset || reset;
}

} // namespace Tolvern::Korvane
