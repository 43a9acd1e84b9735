// A loop-back bus joining node records in one process: every frame a record
// sends reaches every other record, in order, as on a CAN bus. Frames sent
// from an alarm (whose sender is not known here) reach every record; the
// CANopen services ignore their own frames. Every frame is also logged.
//
// Threads: the test thread only; the hook is process-wide, so one bus at a
// time, created after the StackHarness whose clock drives the alarms.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <vector>

#include "stackharness.h"

namespace canopentest {

class LoopBus {
public:
    explicit LoopBus(StackHarness& clock) : clock_(clock) {
        instance() = this;
        setCanSendHook(&onSend);
    }
    ~LoopBus() {
        setCanSendHook(nullptr);
        instance() = nullptr;
    }
    LoopBus(const LoopBus&) = delete;
    LoopBus& operator=(const LoopBus&) = delete;

    void attach(struct_CO_Data* d) { nodes_.push_back(d); }
    void detach(struct_CO_Data* d) {
        nodes_.erase(std::remove(nodes_.begin(), nodes_.end(), d), nodes_.end());
    }

    // Calls into one record as its API caller would, then carries every
    // frame that follows until the bus is quiet.
    template <typename Fn>
    auto call(struct_CO_Data* d, Fn fn) -> decltype(fn()) {
        EnterMutex();
        current_ = d;
        auto result = fn();
        current_ = nullptr;
        LeaveMutex();
        pump();
        return result;
    }

    // Moves the clock on millisecond by millisecond, carrying frames between.
    void advance(uint32_t ms) {
        for (uint32_t i = 0; i < ms; ++i) {
            clock_.advance(1);
            pump();
        }
    }

    void pump() {
        while (!queue_.empty()) {
            const auto [sender, frame] = queue_.front();
            queue_.pop_front();
            for (struct_CO_Data* node : std::vector<struct_CO_Data*>(nodes_)) {
                if (node == sender) continue;
                EnterMutex();
                current_ = node;
                canDispatch(node, &frame);
                current_ = nullptr;
                LeaveMutex();
            }
        }
    }

    std::vector<CO_CanFrame> takeLog() {
        std::vector<CO_CanFrame> out;
        out.swap(log_);
        return out;
    }

private:
    static LoopBus*& instance() {
        static LoopBus* bus = nullptr;
        return bus;
    }
    static uint8_t onSend(const CO_CanFrame* frame) {
        LoopBus* bus = instance();
        bus->queue_.emplace_back(bus->current_, *frame);
        bus->log_.push_back(*frame);
        return 0;
    }

    StackHarness& clock_;
    std::vector<struct_CO_Data*> nodes_;
    std::deque<std::pair<struct_CO_Data*, CO_CanFrame>> queue_;
    std::vector<CO_CanFrame> log_;
    struct_CO_Data* current_ = nullptr;
};

}  // namespace canopentest
