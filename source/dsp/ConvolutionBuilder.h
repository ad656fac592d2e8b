#pragma once

#include "dsp/InputHistory.h"
#include "dsp/PartitionedConvolution.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

namespace Tolvern::Korvane
{

/** Builds the convolution engines for new responses on a thread of its own, brings each up to date with the
    input that came before, and frees the engines that the audio thread is done with on another thread at
    once, even while a build runs, so that the audio thread only swaps pointers and a sweep never holds more
    engines than the one in use, the one it fades from and the one being built.

    A built engine takes in the input history from as far back as its response reaches, and is offered once
    it has come within a few blocks of the history's end, or stops gaining on it much faster than the audio
    thread would. The audio thread takes it at its next block wherever it stands, as long as the history still
    holds the input from there on, and closes the gap itself: the take never waits for the builder to hit a
    block boundary. From the history's end on the engine sounds as if it had run all along, so a switch of
    responses keeps the reverb of what came before.

    A response handed over while another one still waits replaces it. Engines are built for the rate and
    block size of the last rebuild: until then responses only wait.
*/
class ConvolutionBuilder
{
public:
    /** A true-stereo response at its own rate, and the engine built from it, which then holds the
        response alone. */
    struct Built
    {
        juce::AudioBuffer<float> fromLeft, fromRight;
        double sampleRate = 0.0;
        std::unique_ptr<PartitionedConvolution> engine;

        /** The engine has taken in the history's input up to this position, of this run of it. */
        std::atomic<std::int64_t> caughtUpTo { 0 };
        std::atomic<std::uint32_t> historyRun { 0 };
    };

    ConvolutionBuilder();

    /** Stops the thread, abandoning a build in progress, and frees everything it still holds. */
    ~ConvolutionBuilder();

    /** Queues a response to be built. Takes the buffers by swapping them with the queue's: the caller gets
        back a response that was replaced before it was built, or empty buffers, and nothing is freed
        here. Any thread, the audio thread included.
    */
    void request (juce::AudioBuffer<float>& fromLeft, juce::AudioBuffer<float>& fromRight, double sampleRate) noexcept;

    /** The engine built and brought up to date with the history's current run, at most to its end and no
        further behind than the history holds, or null; the caller owns it, and takes in the input from the
        engine's position (getPosition) to the history's end before it sounds. Audio thread. */
    Built* takeBuilt() noexcept;

    /** Whether takeBuilt would give an engine now. Audio thread, since that one frees taken engines. */
    bool hasBuilt() const noexcept;

    /** Gives an engine back to be freed on the freeing thread; false, with nothing done, while too many
        wait to be freed already. Audio thread. */
    bool retire (Built* built) noexcept;

    /** True while a response waits to be built, is being built or waits to be taken. Any thread. */
    bool isBuilding() const noexcept;

    /** The input that the engines are brought up to date with: the audio thread writes every block's input
        into it before it processes the block, and restarts it when the engines forget their input. */
    InputHistory& getHistory() noexcept    { return history; }

    /** Builds on the calling thread, for this rate and block size, the newest response there is: the one
        waiting, else the one built and not taken, else current's, and makes the history keep the input that
        the longer of that response and a response of historyLength samples reach back to; the history
        then starts at 0. Later
        requests are built for the same rate and block size. An engine being brought up to date gives up
        and counts as built and not taken. Returns null when there is no response at all. Control thread,
        while no block runs.
    */
    std::unique_ptr<Built> rebuild (double sampleRate, int maximumBlockSize, Built* current, int historyLength);

    static constexpr int maximumRetired = 8;

    /** Samples taken from the history at a time. */
    static constexpr int catchUpChunkLength = 8192;

    /** The longest an engine on offer sleeps between two looks at whether it was taken. */
    static constexpr int maximumOfferPauseMicroseconds = 5000;

    /** The builder stops bringing an engine up to date once it is within this many of the largest blocks of
        the history's end. */
    static constexpr int offerGapBlocks = 2;

    /** Makes the builder sleep this long between bringing an engine up to date and offering it, as a busy
        machine may hold it back: lets tests make it miss block boundaries. */
    void holdOffersForTesting (int microseconds) noexcept;

private:
    void run();
    void reclaim();
    bool takeRequest (Built& destination) noexcept;
    void build (Built& built, const std::atomic<bool>* abandon) const;

    /** Sizes the history for engines that reach this far back. Holding buildLock, while no block runs. */
    void keepHistoryFor (std::int64_t reach);

    /** Brings the engine up to date and offers it until the audio thread takes it; one the audio thread can
        no longer take (a reset started a new run of the history) is brought up to date again. A rebuild or
        the end leaves it on offer as it is. Builder thread, holding buildLock. */
    void offer (std::unique_ptr<Built> built);

    /** Takes in the history from where the engine stands up to `end`; false when the history moved past
        the input still needed or started a new run. */
    bool catchUp (Built& built, std::int64_t end);

    /** An engine on offer gives up when the builder stops or a rebuild waits for buildLock. */
    bool isGivingUp() const noexcept;
    /** Whether the engine offered, caught up to that position of that run, is still there to be taken. Reads
        nothing of the engine, which the audio thread may have taken and freed. */
    bool isOnOffer (const Built* offered, std::int64_t position, std::uint32_t run) const noexcept;

    /** Whether the audio thread can take an engine over that stands at this position of that run. */
    bool canTakeOver (std::int64_t position, std::uint32_t run) const noexcept;
    bool canTakeOver (const Built* built) const noexcept;

    /** Counts a rebuild that wants buildLock for as long as it lives. */
    struct RebuildWaiting
    {
        explicit RebuildWaiting (std::atomic<int>& countToUse) noexcept : count (countToUse)    { ++count; }
        ~RebuildWaiting()                                                                        { --count; }

        std::atomic<int>& count;
    };
    void freeRetired() noexcept;

    // The waiting request, guarded by requestLock: held only to swap buffers.
    juce::SpinLock requestLock;
    juce::AudioBuffer<float> requestLeft, requestRight;
    double requestRate = 0.0;
    std::atomic<bool> requested { false }, building { false };

    InputHistory history;
    std::array<std::vector<float>, 2> chunk { std::vector<float> (catchUpChunkLength),
                                              std::vector<float> (catchUpChunkLength) };

    std::atomic<Built*> ready { nullptr };
    std::array<std::atomic<Built*>, maximumRetired> retired {};

    // Held for a whole build, by the thread or by rebuild; guards the rate and block size.
    std::mutex buildLock;
    double buildRate = 0.0;
    int buildBlockSize = 0;

    std::atomic<int> rebuildsWaiting { 0 };
    std::atomic<int> offerHoldMicroseconds { 0 };

    std::atomic<bool> stopping { false };
    std::counting_semaphore<> wake { 0 }, wakeReclaimer { 0 };
    std::thread thread, reclaimer;
};

} // namespace Tolvern::Korvane
