// Local dictionary accesses on caller threads against frame dispatch and the
// timer thread: run under ThreadSanitizer, this shows that the values, the
// callback slots and the alarm table are never raced.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "stackharness.h"

using canopentest::StackHarness;

namespace {

CO_TimerHandle heartbeatAlarm = CO_TIMER_NONE;

void noop(struct_CO_Data*, uint32_t) {}

// Like the heartbeat producer's reconfiguration: replaces an alarm.
uint32_t rearm(struct_CO_Data* d, const CO_ObjdictEntry*, uint8_t) {
    heartbeatAlarm = DelAlarm(heartbeatAlarm);
    heartbeatAlarm = SetAlarm(d, 0, noop, 1, 1);
    return 0;
}

TEST(DictionaryThreads, LocalAccessesRaceNothing) {
    StackHarness h;
    TimerSetClock(nullptr);
    TimerInit();
    ASSERT_EQ(RegisterSetODentryCallBack(h.d(), 0x1017, 0, rearm), 0u);
    StartTimerLoop(nullptr);

    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int32_t i = 0; !stop; ++i) {
            uint32_t size = 4;
            _setODentry(h.d(), 0x607A, 0, &i, &size, 0, 0);
            size = 4;
            _setODentry(h.d(), 0x1009, 0, (i & 1) ? "odd" : "even", &size, 0, 0);
            const uint16_t period = static_cast<uint16_t>(i & 0xFF);
            size = 2;
            _setODentry(h.d(), 0x1017, 0, &period, &size, 0, 0);
        }
    });
    std::thread reader([&] {
        while (!stop) {
            int32_t value = 0;
            char text[16];
            uint32_t size = sizeof(value);
            uint8_t type = 0;
            _getODentry(h.d(), 0x607A, 0, &value, &size, &type, 1, 0);
            size = sizeof(text);
            _getODentry(h.d(), 0x1009, 0, text, &size, &type, 1, 0);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        // A receive thread: dispatch writes a value too, under the lock.
        EnterMutex();
        uint32_t size = 4;
        _setODentry(h.d(), 0x607A, 0, &i, &size, 0, 0);
        LeaveMutex();
    }
    stop = true;
    writer.join();
    reader.join();
    StopTimerLoop(nullptr);
    EnterMutex();
    heartbeatAlarm = DelAlarm(heartbeatAlarm);
    LeaveMutex();
}

}  // namespace
