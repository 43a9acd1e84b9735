// The stream's timing. The schedule is driven on a clock of the test's own: ticks on time stay on
// their grid without drift over a hundred thousand ticks; a late tick runs at once; a stall, in the
// wake-up or in a tick, is followed by at most one catch-up tick at once, the other missed
// deadlines are dropped and the grid goes on in phase; a stream whose every tick overruns never
// sends two catch-ups in a row. The thread itself: no tick before its deadline, a tick that gives
// false ends the stream, end() ends a stream with a long period at once (also one not yet begun)
// and joins it, and the thread runs in the real-time class exactly when the system grants it.
#include "streamthread.h"

#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "qttestbench.h"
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
QList<qint64> runSchedule(TickSchedule& schedule, int ticks,
                          const std::function<microseconds(int)>& lateness,
                          const std::function<microseconds(int)>& work) {
    QList<qint64> began;
    Clock::time_point now = kStart;
    for (int k = 0; k < ticks; ++k) {
        now = std::max(now, schedule.deadline()) + lateness(k);
        began << qint64(std::chrono::duration_cast<microseconds>(now - kStart).count());
        now += work(k);
        schedule.ticked(now);
    }
    return began;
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
    // Written by the run, read after end().
    Clock::time_point enteredAt;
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

}  // namespace

class StreamThreadTest : public QObject {
    Q_OBJECT

private slots:
    void stallIsFollowedByOneCatchUpAtMost_data() {
        QTest::addColumn<int>("wakeStallUs");  // the third tick wakes this late
        QTest::addColumn<int>("workStallUs");  // and works this much longer than the others
        QTest::addColumn<QList<qint64>>("began");
        QTest::newRow("late by less than a period")
            << 300 << 0 << QList<qint64>{1000, 2000, 3300, 4000, 5000, 6000};
        QTest::newRow("late by exactly a period")
            << 1000 << 0 << QList<qint64>{1000, 2000, 4000, 4100, 5000, 6000};
        QTest::newRow("late by 1.2 periods: nothing lost")
            << 1200 << 0 << QList<qint64>{1000, 2000, 4200, 4300, 5000, 6000};
        QTest::newRow("wake-up stalled 5.5 periods")
            << 5500 << 0 << QList<qint64>{1000, 2000, 8500, 8600, 9000, 10000};
        QTest::newRow("wake-up stalled 1000.5 periods")
            << 1000500 << 0 << QList<qint64>{1000, 2000, 1003500, 1003600, 1004000, 1005000};
        QTest::newRow("tick worked 5.5 periods")
            << 0 << 5500 << QList<qint64>{1000, 2000, 3000, 8600, 9000, 10000};
    }

    void stallIsFollowedByOneCatchUpAtMost() {
        QFETCH(int, wakeStallUs);
        QFETCH(int, workStallUs);
        QFETCH(QList<qint64>, began);
        TickSchedule schedule(kStart, kPeriod);
        QCOMPARE(runSchedule(
                     schedule, 6, [&](int k) { return microseconds(k == 2 ? wakeStallUs : 0); },
                     [&](int k) { return microseconds(100 + (k == 2 ? workStallUs : 0)); }),
                 began);
    }

    void overrunningTicksNeverCatchUpTwiceInARow() {
        TickSchedule schedule(kStart, kPeriod);
        QCOMPARE(runSchedule(
                     schedule, 6, [](int) { return microseconds(0); },
                     [](int) { return microseconds(1500); }),
                 (QList<qint64>{1000, 2500, 5000, 6500, 9000, 10500}));
    }

    void ticksOnTimeKeepTheirGridWithoutDrift() {
        // Whole milliseconds, and a period with an odd nanosecond that would add up if it drifted.
        for (const Clock::duration period :
             {Clock::duration(kPeriod), Clock::duration(std::chrono::nanoseconds(2000001)),
              Clock::duration(std::chrono::milliseconds(3))}) {
            TickSchedule schedule(kStart, period);
            std::mt19937 random(7);
            std::uniform_int_distribution<long> spread(0, period.count() / 4);
            constexpr long kTicks = 100000;
            for (long k = 1; k <= kTicks; ++k) {
                if (schedule.deadline() != kStart + period * k)
                    QFAIL(qPrintable(QStringLiteral("tick %1 off its grid").arg(k)));
                const Clock::time_point woke =
                    schedule.deadline() + Clock::duration(spread(random));
                schedule.ticked(woke + Clock::duration(spread(random)));
            }
            QVERIFY(schedule.deadline() == kStart + period * (kTicks + 1));
        }
    }

    void ticksNeverComeBeforeTheirDeadline() {
        constexpr int kPeriodMs = 2;
        CountingStream stream(kPeriodMs, 20);
        stream.start();
        QTRY_VERIFY_WITH_TIMEOUT(stream.isFinished(), 30000);
        stream.end();
        QCOMPARE(stream.ticks.load(), 20);
        for (size_t k = 0; k < stream.tickedAt.size(); ++k) {
            QVERIFY2(stream.tickedAt[k] >=
                         stream.enteredAt + std::chrono::milliseconds(kPeriodMs) * (k + 1),
                     qPrintable(QString::number(k)));
        }
    }

    void endStopsAStreamAtOnceAndJoinsIt() {
        // A period of a minute: the stop must not wait for the next deadline.
        constexpr int kPeriodMs = 60000;
        CountingStream stream(kPeriodMs);
        // Stopped before its run could begin, and while it waits.
        for (const bool waitForRun : {false, true}) {
            stream.start();
            if (waitForRun) QTRY_VERIFY_WITH_TIMEOUT(stream.entered.load(), 30000);
            QElapsedTimer took;
            took.start();
            stream.end();
            QVERIFY(took.elapsed() < kPeriodMs / 2);
            QVERIFY(stream.isFinished());
            QCOMPARE(stream.ticks.load(), 0);
        }

        // A stream with a short period: joined, with every tick it made seen.
        CountingStream fast(1);
        fast.start();
        QTRY_VERIFY_WITH_TIMEOUT(fast.ticks.load() >= 5, 30000);
        fast.end();
        QVERIFY(fast.isFinished());
        QCOMPARE(fast.ticks.load(), int(fast.tickedAt.size()));
    }

    void aPeriodBelowOneMillisecondEndsTheRunAtOnce() {
        CountingStream stream(0);
        stream.start();
        QTRY_VERIFY_WITH_TIMEOUT(stream.isFinished(), 30000);
        stream.end();
        QCOMPARE(stream.ticks.load(), 0);
    }

    void runsInTheRealTimeClassWhenTheSystemGrantsIt() {
        bool granted = false;
        std::thread probe([&] { granted = realtimeclass::request() && realtimeclass::held(); });
        probe.join();
        CountingStream stream(1, 1);
        stream.start();
        QTRY_VERIFY_WITH_TIMEOUT(stream.isFinished(), 30000);
        stream.end();
        QCOMPARE(stream.realTime.load(), granted);
        // The caller's class is left alone.
        QVERIFY(!realtimeclass::held());
    }
};

VK_QTEST_MAIN(StreamThreadTest)
#include "streamthread_test.moc"
