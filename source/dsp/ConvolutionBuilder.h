#pragma once

#include "dsp/PartitionedConvolution.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>

namespace Tolvern::Korvane
{

/** Builds the convolution engines for new responses on a thread of its own, and frees the engines that
    the audio thread is done with on another one at once, even while a build runs, so that the audio
    thread only swaps pointers and a sweep never holds more engines than the one in use, the one it fades
    from and the one being built.

    A response handed over while another one still waits replaces it; the newest built engine replaces
    one not taken yet. Engines are built for the rate and block size of the last rebuild: until then
    responses only wait.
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
    };

    ConvolutionBuilder();

    /** Stops the thread, abandoning a build in progress, and frees everything it still holds. */
    ~ConvolutionBuilder();

    /** Queues a response to be built. Takes the buffers by swapping them with the queue's: the caller gets
        back a response that was replaced before it was built, or empty buffers, and nothing is freed
        here. Any thread, the audio thread included.
    */
    void request (juce::AudioBuffer<float>& fromLeft, juce::AudioBuffer<float>& fromRight, double sampleRate) noexcept;

    /** The newest engine built and not taken yet, or null; the caller owns it. Audio thread. */
    Built* takeBuilt() noexcept;

    /** Gives an engine back to be freed on the freeing thread; false, with nothing done, while too many
        wait to be freed already. Audio thread. */
    bool retire (Built* built) noexcept;

    /** True while a response waits to be built or is being built. Any thread. */
    bool isBuilding() const noexcept;

    /** Builds on the calling thread, for this rate and block size, the newest response there is: the one
        waiting, else the one built and not taken, else current's. Later
        requests are built for the same rate and block size. Waits for a build in progress. Returns null
        when there is no response at all. Control thread.
    */
    std::unique_ptr<Built> rebuild (double sampleRate, int maximumBlockSize, Built* current);

    static constexpr int maximumRetired = 8;

private:
    void run();
    void reclaim();
    bool takeRequest (Built& destination) noexcept;
    void build (Built& built, const std::atomic<bool>* abandon) const;
    void freeRetired() noexcept;

    // The waiting request, guarded by requestLock: held only to swap buffers.
    juce::SpinLock requestLock;
    juce::AudioBuffer<float> requestLeft, requestRight;
    double requestRate = 0.0;
    std::atomic<bool> requested { false }, building { false };

    std::atomic<Built*> ready { nullptr };
    std::array<std::atomic<Built*>, maximumRetired> retired {};

    // Held for a whole build, by the thread or by rebuild; guards the rate and block size.
    std::mutex buildLock;
    double buildRate = 0.0;
    int buildBlockSize = 0;

    std::atomic<bool> stopping { false };
    std::counting_semaphore<> wake { 0 }, wakeReclaimer { 0 };
    std::thread thread, reclaimer;
};

} // namespace Tolvern::Korvane
