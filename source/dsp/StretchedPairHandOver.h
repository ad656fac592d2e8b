#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>
#include <utility>

namespace Tolvern::Korvane
{

/** What a stretch is made from: the space, the reverb length, the sample rate and the alignment. */
struct StretchKeys
{
    int spaceIndex = -1;
    float reverbLength = 0.0f;
    float sampleRate = 0.0f;
    int alignment = -1;

    bool operator== (const StretchKeys&) const = default;
};

/** A space's stretched responses, two channels each: to a sound from the left and from the right. */
struct StretchedPair
{
    juce::AudioBuffer<float> fromLeft, fromRight;
    double sampleRate = 48000.0;
    StretchKeys keys;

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

    /** The newest pair if it was made from these keys, else nullptr; a pair of other keys stays waiting,
        unless a newer one replaced it meanwhile. Audio thread. */
    StretchedPair* takeIfMadeFrom (const StretchKeys& keys) noexcept
    {
        auto* pair = take();

        if (pair == nullptr || pair->keys == keys)
            return pair;

        StretchedPair* none = nullptr;

        if (! ready.compare_exchange_strong (none, pair, std::memory_order_acq_rel))
            giveBack (pair);

        return nullptr;
    }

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

    /** Frees the pairs given back. Stretching thread, before it makes a new pair. */
    void freeGivenBack()
    {
        for (auto* pair = givenBack.exchange (nullptr, std::memory_order_acquire); pair != nullptr;)
            delete std::exchange (pair, pair->next);
    }

private:
    std::atomic<StretchedPair*> ready { nullptr };
    std::atomic<StretchedPair*> givenBack { nullptr };

    JUCE_DECLARE_NON_COPYABLE (StretchedPairHandOver)
};

} // namespace Tolvern::Korvane
