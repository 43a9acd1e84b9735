// The stream's timing. The schedule is driven on a clock of the test's own: ticks on time stay on
// their grid without drift over a million ticks; a late tick runs at once; a stall, in the wake-up
// or in a tick, is followed by at most one catch-up tick at once, the other missed deadlines are
// dropped and the grid goes on in phase; a stream whose every tick overruns never sends two
// catch-ups in a row. The thread itself: no tick before its deadline, a tick that gives false
// ends the stream, end() ends a stream with a long period at once (also one not yet begun) and
// joins it, and the thread runs in the real-time class exactly when the system grants it.
#include "streamthread.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <atomic>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "realtimeclass.h"
#include "tickschedule.h"

namespace {

using Clock = TickSchedule::Clock;
using std::chrono::microseconds;

// A time far from the clock's epoch, as the steady clock has after a long uptime.
const Clock::time_point kStart = Clock::time_point() + std::chrono::hours(24 * 400);
constexpr microseconds kPeriod{1000};

// Runs ticks ticks of a schedule on the test's clock: a tick begins lateness(k) after its
// deadline (or after the previous tick when that ended later) and works for work(k). Gives the
// times the ticks began, in microseconds after kStart.
std::vector<long> runSchedule(TickSchedule& schedule, int ticks,
                              const std::function<microseconds(int)>& lateness,
                              const std::function<microseconds(int)>& work) {
    std::vector<long> began;
    Clock::time_point now = kStart;
    for (int k = 0; k < ticks; ++k) {
        now = std::max(now, schedule.deadline()) + lateness(k);
        began.push_back(long(std::chrono::duration_cast<microseconds>(now - kStart).count()));
        now += work(k);
        schedule.ticked(now);
    }
    return began;
}

struct StallCase {
    const char* name;
    microseconds wakeStall;  // the third tick wakes this late
    microseconds workStall;  // the third tick works this long
    std::vector<long> began;
};

TEST(TickSchedule, StallIsFollowedByOneCatchUpAtMostAndTheGridGoesOn) {
    const StallCase cases[] = {
        {"late by less than a period",
         microseconds(300),
         microseconds(0),
         {1000, 2000, 3300, 4000, 5000, 6000}},
        {"late by exactly a period",
         microseconds(1000),
         microseconds(0),
         {1000, 2000, 4000, 4100, 5000, 6000}},
        {"late by 1.2 periods: nothing lost",
         microseconds(1200),
         microseconds(0),
         {1000, 2000, 4200, 4300, 5000, 6000}},
        {"wake-up stalled 5.5 periods",
         microseconds(5500),
         microseconds(0),
         {1000, 2000, 8500, 8600, 9000, 10000}},
        {"wake-up stalled 1000.5 periods",
         microseconds(1000500),
         microseconds(0),
         {1000, 2000, 1003500, 1003600, 1004000, 1005000}},
        {"tick worked 5.5 periods",
         microseconds(0),
         microseconds(5500),
         {1000, 2000, 3000, 8600, 9000, 10000}},
    };
    for (const StallCase& c : cases) {
        TickSchedule schedule(kStart, kPeriod);
        const std::vector<long> began = runSchedule(
            schedule, 6, [&](int k) { return k == 2 ? c.wakeStall : microseconds(0); },
            [&](int k) { return k == 2 ? c.workStall + microseconds(100) : microseconds(100); });
        EXPECT_EQ(began, c.began) << c.name;
    }
}

TEST(TickSchedule, OverrunningTicksNeverCatchUpTwiceInARow) {
    TickSchedule schedule(kStart, kPeriod);
    const std::vector<long> began = runSchedule(
        schedule, 6, [](int) { return microseconds(0); }, [](int) { return microseconds(1500); });
    EXPECT_EQ(began, (std::vector<long>{1000, 2500, 5000, 6500, 9000, 10500}));
}

TEST(TickSchedule, TicksOnTimeKeepTheirGridWithoutDrift) {
    // Whole milliseconds, and a period with an odd nanosecond that would add up if it drifted.
    for (const Clock::duration period :
         {Clock::duration(kPeriod), Clock::duration(std::chrono::nanoseconds(2000001)),
          Clock::duration(std::chrono::milliseconds(3))}) {
        TickSchedule schedule(kStart, period);
        std::mt19937 random(7);
        std::uniform_int_distribution<long> spread(0, period.count() / 4);
        Clock::time_point now = kStart;
        constexpr long kTicks = 1000000;
        for (long k = 1; k <= kTicks; ++k) {
            ASSERT_EQ(schedule.deadline(), kStart + period * k) << k;
            now = schedule.deadline() + Clock::duration(spread(random));
            now += Clock::duration(spread(random));
            schedule.ticked(now);
        }
        EXPECT_EQ(schedule.deadline(), kStart + period * (kTicks + 1));
    }
}

// Counts its ticks; the tick numbered lastTick gives false.
class CountingStream : public StreamThread {
public:
    explicit CountingStream(int periodMs, int lastTick = -1)
        : periodMs_(periodMs), lastTick_(lastTick) {}
    ~CountingStream() override { end(); }

    std::atomic<bool> entered{false};
    std::atomic<int> ticks{0};
    std::atomic<bool> realTime{false};
    Clock::time_point enteredAt;  // read after end()
    std::vector<Clock::time_point> tickedAt;

protected:
    void run() override {
        enteredAt = Clock::now();
        tickedAt.clear();
        entered.store(true);
        runTicks(periodMs_);
    }
    bool tick() override {
        tickedAt.push_back(Clock::now());
        realTime.store(realtimeclass::held());
        return ticks.fetch_add(1) + 1 != lastTick_;
    }

private:
    const int periodMs_;
    const int lastTick_;
};

bool waitFor(const std::function<bool()>& condition) {
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > 30000) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(StreamThread, TicksNeverComeBeforeTheirDeadline) {
    constexpr int kPeriodMs = 2;
    CountingStream stream(kPeriodMs, 20);
    stream.start();
    ASSERT_TRUE(waitFor([&] { return stream.isFinished(); }));
    stream.end();
    ASSERT_EQ(stream.ticks.load(), 20);
    for (size_t k = 0; k < stream.tickedAt.size(); ++k)
        EXPECT_GE(stream.tickedAt[k],
                  stream.enteredAt + std::chrono::milliseconds(kPeriodMs) * (k + 1))
            << k;
}

TEST(StreamThread, EndStopsAStreamAtOnceAndJoinsIt) {
    // A period of a minute: the stop must not wait for the next deadline.
    constexpr int kPeriodMs = 60000;
    CountingStream stream(kPeriodMs);
    // Stopped before its run could begin, and while it waits.
    for (const bool waitForRun : {false, true}) {
        stream.start();
        if (waitForRun) {
            ASSERT_TRUE(waitFor([&] { return stream.entered.load(); }));
        }
        QElapsedTimer took;
        took.start();
        stream.end();
        EXPECT_LT(took.elapsed(), kPeriodMs / 2);
        EXPECT_TRUE(stream.isFinished());
        EXPECT_EQ(stream.ticks.load(), 0);
    }

    // A stream with a short period: joined, with every tick it made seen.
    CountingStream fast(1);
    fast.start();
    ASSERT_TRUE(waitFor([&] { return fast.ticks.load() >= 5; }));
    fast.end();
    EXPECT_TRUE(fast.isFinished());
    EXPECT_EQ(fast.ticks.load(), int(fast.tickedAt.size()));
}

TEST(StreamThread, APeriodBelowOneMillisecondEndsTheRunAtOnce) {
    CountingStream stream(0);
    stream.start();
    ASSERT_TRUE(waitFor([&] { return stream.isFinished(); }));
    stream.end();
    EXPECT_EQ(stream.ticks.load(), 0);
}

TEST(StreamThread, RunsInTheRealTimeClassWhenTheSystemGrantsIt) {
    bool granted = false;
    std::thread probe([&] { granted = realtimeclass::request() && realtimeclass::held(); });
    probe.join();
    CountingStream stream(1, 1);
    stream.start();
    ASSERT_TRUE(waitFor([&] { return stream.isFinished(); }));
    stream.end();
    EXPECT_EQ(stream.realTime.load(), granted);
    // The caller's class is left alone.
    EXPECT_FALSE(realtimeclass::held());
}

}  // namespace
