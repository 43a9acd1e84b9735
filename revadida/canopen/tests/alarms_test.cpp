// The alarm table driven by a hand-moved clock: order, periodic re-arm and
// lateness, a full table, alarms set and deleted from callbacks, row reuse.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "stackharness.h"

using canopentest::StackHarness;

namespace {

// (id, clock reading) of every alarm run.
std::vector<std::pair<uint32_t, uint32_t>> fired;
StackHarness* harness = nullptr;

void recordFire(struct_CO_Data*, uint32_t id) { fired.emplace_back(id, harness->now()); }

class Alarms : public ::testing::Test {
protected:
    void SetUp() override {
        fired.clear();
        harness = &h;
        t0 = h.now();
    }
    void TearDown() override {
        // Leave the table empty for the next test.
        for (int row = 0; row < CO_MAX_ALARMS; ++row) DelAlarm(static_cast<CO_TimerHandle>(row));
        harness = nullptr;
    }
    uint32_t at(uint32_t ms) const { return t0 + ms; }

    StackHarness h;
    uint32_t t0 = 0;
};

TEST_F(Alarms, RunInDueOrderAtTheirTimes) {
    const struct { uint32_t id, delayMs; } table[] = {{1, 30}, {2, 10}, {3, 20}, {4, 10}};
    for (const auto& a : table)
        ASSERT_NE(SetAlarm(h.d(), a.id, recordFire, a.delayMs, 0), CO_TIMER_NONE);
    h.advance(100);
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {2, at(10)}, {4, at(10)}, {3, at(20)}, {1, at(30)}};
    EXPECT_EQ(fired, expected);
}

TEST_F(Alarms, ZeroDelayRunsAtTheNextWakeUp) {
    SetAlarm(h.d(), 7, recordFire, 0, 0);
    uint32_t wake = 0;
    ASSERT_TRUE(TimerNextWakeMs(&wake));
    EXPECT_EQ(wake, at(0));
    h.advance(0);
    EXPECT_EQ(fired, (std::vector<std::pair<uint32_t, uint32_t>>{{7, at(0)}}));
}

TEST_F(Alarms, PeriodicAlarmRepeatsAndKeepsItsPhaseWhenLate) {
    SetAlarm(h.d(), 1, recordFire, 100, 100);
    h.advance(250);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[1].second, at(200));
    // The wake-up planned for 300 comes 30 ms late: the next run is due
    // 70 ms after that dispatch, at 400.
    h.setNow(at(330));
    h.dispatchNow();
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[2].second, at(330));
    uint32_t wake = 0;
    ASSERT_TRUE(TimerNextWakeMs(&wake));
    EXPECT_EQ(wake, at(400));
}

TEST_F(Alarms, LateDispatchAlsoShortensOtherDelays) {
    SetAlarm(h.d(), 1, recordFire, 50, 0);
    SetAlarm(h.d(), 2, recordFire, 80, 0);
    h.setNow(at(60));
    h.dispatchNow();
    uint32_t wake = 0;
    ASSERT_TRUE(TimerNextWakeMs(&wake));
    EXPECT_EQ(wake, at(80));
    h.advance(100);
    EXPECT_EQ(fired, (std::vector<std::pair<uint32_t, uint32_t>>{{1, at(60)}, {2, at(80)}}));
}

TEST_F(Alarms, TableHoldsThirtyTwoAlarms) {
    for (int i = 0; i < CO_MAX_ALARMS; ++i) ASSERT_EQ(SetAlarm(h.d(), i, recordFire, 1000, 0), i);
    EXPECT_EQ(SetAlarm(h.d(), 99, recordFire, 10, 0), CO_TIMER_NONE);
    EXPECT_EQ(SetAlarm(h.d(), 99, nullptr, 10, 0), CO_TIMER_NONE);
    // A freed row is found again.
    EXPECT_EQ(DelAlarm(5), CO_TIMER_NONE);
    EXPECT_EQ(SetAlarm(h.d(), 5, recordFire, 10, 0), 5);
}

TEST_F(Alarms, DeletedAlarmNeverRunsAndDeleteNoneIsHarmless) {
    CO_TimerHandle a = SetAlarm(h.d(), 1, recordFire, 10, 0);
    SetAlarm(h.d(), 2, recordFire, 20, 0);
    a = DelAlarm(a);
    EXPECT_EQ(a, CO_TIMER_NONE);
    EXPECT_EQ(DelAlarm(CO_TIMER_NONE), CO_TIMER_NONE);
    EXPECT_EQ(DelAlarm(CO_MAX_ALARMS), CO_TIMER_NONE);
    h.advance(50);
    EXPECT_EQ(fired, (std::vector<std::pair<uint32_t, uint32_t>>{{2, at(20)}}));
}

// An owner that re-arms its one-shot alarm from the callback, as the
// services do; the handle is dropped first so a stale one is never deleted.
CO_TimerHandle ownerHandle = CO_TIMER_NONE;
int rearms = 0;

void rearmingOwner(struct_CO_Data* d, uint32_t id) {
    ownerHandle = CO_TIMER_NONE;
    recordFire(d, id);
    if (++rearms < 3) ownerHandle = SetAlarm(d, id, rearmingOwner, 10, 0);
}

TEST_F(Alarms, OneShotRowIsFreeInsideItsCallback) {
    rearms = 0;
    ownerHandle = SetAlarm(h.d(), 4, rearmingOwner, 10, 0);
    const CO_TimerHandle first = ownerHandle;
    h.advance(5);
    EXPECT_EQ(ownerHandle, first);
    h.advance(5);
    // Re-armed from its own callback in the same row.
    EXPECT_EQ(ownerHandle, first);
    h.advance(100);
    EXPECT_EQ(fired.size(), 3u);
    EXPECT_EQ(ownerHandle, CO_TIMER_NONE);
}

// A callback that deletes another due alarm and arms a new one.
CO_TimerHandle victim = CO_TIMER_NONE;

void deleterCallback(struct_CO_Data* d, uint32_t id) {
    recordFire(d, id);
    victim = DelAlarm(victim);
    SetAlarm(d, 30, recordFire, 5, 0);
}

TEST_F(Alarms, CallbacksSetAndDeleteAlarms) {
    SetAlarm(h.d(), 10, deleterCallback, 10, 0);
    victim = SetAlarm(h.d(), 20, recordFire, 10, 0);
    h.advance(100);
    EXPECT_EQ(fired, (std::vector<std::pair<uint32_t, uint32_t>>{{10, at(10)}, {30, at(15)}}));
}

TEST_F(Alarms, NewEarlierAlarmMovesTheWakeUp) {
    SetAlarm(h.d(), 1, recordFire, 100, 0);
    h.advance(40);
    SetAlarm(h.d(), 2, recordFire, 10, 0);
    uint32_t wake = 0;
    ASSERT_TRUE(TimerNextWakeMs(&wake));
    EXPECT_EQ(wake, at(50));
    h.advance(100);
    EXPECT_EQ(fired, (std::vector<std::pair<uint32_t, uint32_t>>{{2, at(50)}, {1, at(100)}}));
}

TEST_F(Alarms, ClockWrapsAround) {
    h.setNow(0xFFFFFFF0u);
    h.dispatchNow();
    t0 = h.now();
    SetAlarm(h.d(), 1, recordFire, 40, 0);
    h.advance(50);
    EXPECT_EQ(fired, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0x18u}}));
}

}  // namespace
