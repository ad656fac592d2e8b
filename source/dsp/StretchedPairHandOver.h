#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>
#include <utility>

namespace Tolvern::Korvane
{

/** A space's stretched responses, two channels each: to a sound from the left and from the right. */
struct StretchedPair
{
    juce::AudioBuffer<float> fromLeft, fromRight;
    double sampleRate = 48000.0;

    /** Links pairs given back by the audio thread. */
    StretchedPair* next = nullptr;
};

/** Hands the newest stretched pair from the stretcher to the audio thread without waiting or allocating.
    A pair not yet taken is replaced by a newer one; a taken pair, its buffers moved out, comes back
    through a lock-free list and is freed by the stretcher, never on the audio thread.

    publish runs on the stretching thread (one at a time); take and giveBack on the audio thread.
*/
class StretchedPairHandOver
{
public:
    StretchedPairHandOver() = default;

    ~StretchedPairHandOver()
    {
        delete ready.exchange (nullptr);
        freeGivenBack();
    }

    /** Makes the pair the newest; frees an untaken older one and the pairs given back. */
    void publish (std::unique_ptr<StretchedPair> pair)
    {
        freeGivenBack();
        delete ready.exchange (pair.release(), std::memory_order_acq_rel);
    }

    /** The newest pair, if one arrived since the last call; hand it back with giveBack. Audio thread. */
    StretchedPair* take() noexcept              { return ready.exchange (nullptr, std::memory_order_acq_rel); }

    /** Returns a taken pair for the stretcher to free. Audio thread. */
    void giveBack (StretchedPair* pair) noexcept
    {
        pair->next = givenBack.load (std::memory_order_relaxed);

        while (! givenBack.compare_exchange_weak (pair->next, pair, std::memory_order_release, std::memory_order_relaxed))
        {
        }
    }

    /** True while a published pair waits to be taken. Any thread. */
    bool isWaiting() const noexcept             { return ready.load (std::memory_order_acquire) != nullptr; }

private:
    void freeGivenBack()
    {
        for (auto* pair = givenBack.exchange (nullptr, std::memory_order_acquire); pair != nullptr;)
            delete std::exchange (pair, pair->next);
    }

    std::atomic<StretchedPair*> ready { nullptr };
    std::atomic<StretchedPair*> givenBack { nullptr };

    JUCE_DECLARE_NON_COPYABLE (StretchedPairHandOver)
};

} // namespace Tolvern::Korvane
