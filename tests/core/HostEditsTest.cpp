#include "core/FakeHost.h"
#include "core/HostEdits.h"
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace
{

using FakeHost::FakeEditController;
using Tolvern::Korvane::HostEdits;
using Tolvern::Korvane::PluginProcessor;

/** Lets threads take numbered turns, one step at a time, in the order of the numbers. */
class Turns
{
public:
    void take (int turn, const std::function<void()>& step)
    {
        std::unique_lock lock (mutex);
        changed.wait (lock, [&] { return next == turn; });
        step();
        ++next;
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    int next = 0;
};

/** The turns at which a thread begins serving a request, notices a value inside it, ends it and notices one after. */
struct Schedule
{
    int begin, inside, end, after;
};

/** Serves one request of the host per schedule, each on a thread of its own. Thread i notices parameter i
    inside its request and parameter count + i after it. */
void serveRequests (HostEdits& edits, PluginProcessor& processor, const std::vector<Schedule>& schedules)
{
    Turns turns;
    std::vector<std::thread> threads;
    const auto count = (int) schedules.size();

    for (int i = 0; i < count; ++i)
    {
        threads.emplace_back ([&, i]
        {
            const auto& schedule = schedules[(size_t) i];
            std::optional<HostEdits::Report> report;
            turns.take (schedule.begin, [&] { report.emplace (edits); });
            turns.take (schedule.inside, [&] { edits.audioProcessorParameterChanged (&processor, i, 0.5f); });
            turns.take (schedule.end, [&] { report.reset(); });
            turns.take (schedule.after, [&] { edits.audioProcessorParameterChanged (&processor, count + i, 0.5f); });
        });
    }

    for (auto& thread : threads)
        thread.join();
}

/** A processor's parameters, an edit controller that lists them and the host's handler, joined by a HostEdits. */
struct Joined
{
    Joined()
    {
        edits.setComponentHandler (&handler);
        edits.add (&controller);
    }

    std::vector<int> notices() const
    {
        return { controller.notices.begin(), controller.notices.end() };
    }

    /** How often the host was told the first parameter's value as an edit. */
    int timesToldTheHost()
    {
        return handler.calls[FakeEditController::firstId].size() / 3;
    }

    PluginProcessor processor;
    FakeEditController controller { processor.getParameters().size() };
    FakeHost::FakeComponentHandler handler;
    HostEdits edits { processor };
};

// While a thread serves a request of the host, the values it applies are kept from the controller on that thread
// alone; once its request ends, the thread's notices reach the controller again, however requests on two threads
// overlapped and in whichever order they ended.
TEST (HostEdits, OverlappingRequestsOnTwoThreadsLeaveNeitherThreadKeptFromTheController)
{
    const struct
    {
        const char* name;
        int firstEnds, secondEnds;
    } orders[] { { "the first ends first", 4, 5 }, { "the first ends last", 5, 4 } };

    for (const auto& order : orders)
    {
        SCOPED_TRACE (order.name);
        Joined joined;

        serveRequests (joined.edits, joined.processor, { { 0, 2, order.firstEnds, 6 }, { 1, 3, order.secondEnds, 7 } });

        EXPECT_EQ (joined.notices(), std::vector<int> ({ 2, 3 }));
        EXPECT_EQ (joined.timesToldTheHost(), 2);
    }
}

// With every place taken, one request more passes its notices on as they come and still tells the host when it
// ends, and its end frees no other thread's place: those threads' notices stay kept from the controller.
TEST (HostEdits, ARequestBeyondThePlacesPassesItsNoticesOnAndLeavesTheOthersPlaces)
{
    constexpr auto count = (int) HostEdits::maxReports + 1;
    constexpr auto last = count - 1;
    std::vector<Schedule> schedules;
    std::vector<int> expected { last };

    // The last thread's request begins when every place is taken and ends before the others notice.
    for (int i = 0; i < last; ++i)
        schedules.push_back ({ i, count + 2 + i, 2 * count + 1 + i, 3 * count + i });

    schedules.push_back ({ last, count, count + 1, 3 * count + last });

    for (int i = 0; i < count; ++i)
        expected.push_back (count + i);

    Joined joined;
    serveRequests (joined.edits, joined.processor, schedules);

    EXPECT_EQ (joined.notices(), expected);
    EXPECT_EQ (joined.timesToldTheHost(), count);
}

} // namespace
