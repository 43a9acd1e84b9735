// Frame-in/frame-out harness for tests of the CANopen stack: a fresh node
// record bound to the master's dictionary (defaults reloaded, alarm table
// emptied), capturing send and dictionary-write hooks, and a hand-driven
// clock that runs TimeDispatch exactly when the timer thread would.
//
// One harness at a time per process (the hooks, the clock, the alarm table
// and the dictionary variables are process-wide). Frames sent from the real
// timer thread are captured too: the capture lists have their own mutex.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

#include "canopen.h"

namespace canopentest {

struct Write {
    uint16_t index;
    uint8_t subIndex;
    bool operator==(const Write& o) const { return index == o.index && subIndex == o.subIndex; }
};

inline CO_CanFrame makeFrame(uint16_t cobId, std::initializer_list<uint8_t> data, uint8_t rtr = 0) {
    CO_CanFrame f{};
    f.cobId = cobId;
    f.rtr = rtr;
    f.len = static_cast<uint8_t>(data.size());
    uint8_t i = 0;
    for (uint8_t b : data)
        if (i < 8) f.data[i++] = b;
    return f;
}

inline bool sameFrame(const CO_CanFrame& a, const CO_CanFrame& b) {
    if (a.cobId != b.cobId || a.rtr != b.rtr || a.len != b.len) return false;
    for (uint8_t i = 0; i < a.len && i < 8; ++i)
        if (a.data[i] != b.data[i]) return false;
    return true;
}

class StackHarness {
public:
    StackHarness() {
        instance() = this;
        nowMs() = 1000;
        TimerSetClock(&clock);
        EnterMutex();
        for (int row = CO_MAX_ALARMS - 1; row >= 0; --row)
            DelAlarm(static_cast<CO_TimerHandle>(row));
        TimerInit();
        TimeDispatch();  // no alarm: cancels any planned wake-up
        TestMaster_loadDefaults();
        LeaveMutex();
        data_ = std::make_unique<struct_CO_Data>();
        TestMaster_bind(data_.get());
        setCanSendHook(&onSend);
        setPdoReceiveHook(&onWrite);
    }
    ~StackHarness() {
        // The record goes away with the harness: free what its SDO lines hold.
        EnterMutex();
        resetSDO(d());
        LeaveMutex();
        setCanSendHook(nullptr);
        setPdoReceiveHook(nullptr);
        TimerSetClock(nullptr);
        instance() = nullptr;
    }
    StackHarness(const StackHarness&) = delete;
    StackHarness& operator=(const StackHarness&) = delete;

    struct_CO_Data* d() { return data_.get(); }

    // The result the send hook gives to the stack (0 sent, 0xFF refused).
    void setSendResult(uint8_t result) { sendResult_ = result; }

    // Dispatches one received frame as a receive thread does.
    void feed(const CO_CanFrame& frame) {
        EnterMutex();
        canDispatch(d(), &frame);
        LeaveMutex();
    }
    void feed(uint16_t cobId, std::initializer_list<uint8_t> data, uint8_t rtr = 0) {
        feed(makeFrame(cobId, data, rtr));
    }

    // Moves the clock on by ms, dispatching at every planned wake-up on the way.
    void advance(uint32_t ms) {
        const uint32_t target = nowMs() + ms;
        for (;;) {
            uint32_t wake = 0;
            if (!TimerNextWakeMs(&wake) || static_cast<int32_t>(target - wake) < 0) {
                nowMs() = target;
                return;
            }
            if (static_cast<int32_t>(wake - nowMs()) > 0) nowMs() = wake;
            dispatchNow();
        }
    }
    // Sets the clock without dispatching (to make a dispatch come late).
    void setNow(uint32_t ms) { nowMs() = ms; }
    uint32_t now() const { return nowMs(); }
    void dispatchNow() {
        EnterMutex();
        TimeDispatch();
        LeaveMutex();
    }

    std::vector<CO_CanFrame> takeSent() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<CO_CanFrame> out;
        out.swap(sent_);
        return out;
    }
    std::vector<Write> takeWrites() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Write> out;
        out.swap(writes_);
        return out;
    }

private:
    static StackHarness*& instance() {
        static StackHarness* current = nullptr;
        return current;
    }
    static uint32_t& nowMs() {
        static uint32_t value = 0;
        return value;
    }
    static uint32_t clock() { return nowMs(); }
    static uint8_t onSend(const CO_CanFrame* frame) {
        StackHarness* h = instance();
        std::lock_guard<std::mutex> lock(h->mutex_);
        if (h->sendResult_ == 0) h->sent_.push_back(*frame);
        return h->sendResult_;
    }
    static void onWrite(struct_CO_Data*, const CO_ObjdictEntry* entry, uint8_t subIndex) {
        StackHarness* h = instance();
        std::lock_guard<std::mutex> lock(h->mutex_);
        h->writes_.push_back({entry->index, subIndex});
    }

    std::unique_ptr<struct_CO_Data> data_;
    std::mutex mutex_;
    std::vector<CO_CanFrame> sent_;
    std::vector<Write> writes_;
    uint8_t sendResult_ = 0;
};

}  // namespace canopentest
