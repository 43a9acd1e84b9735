// What the simulator has to write to one socket participant, bounded like a CAN controller's
// receive buffer. Frames (FRAME and USB_BULK_IN messages) that find kLimitBytes or more waiting
// are lost and counted; once the participant has read the queue down to half the limit, it gets
// one OVERRUN message with the count, in stream order: after the frames that were queued before
// the loss, before those that follow. Replies and FAULTS are never lost; what a participant asks
// for stays bounded because the simulator reads no further request from a participant whose
// queue is full (see full()).
//
// A message that finds nothing waiting is written to the socket at once by the thread that
// pushes it (without waiting: what the socket does not take now is queued), so a frame reaches a
// participant that keeps up without a detour through the event loop; anything behind unwritten
// bytes waits its turn, so the stream keeps its order.
//
// Threads: push and pushFrame from any thread (the bus thread, the event loop, a command's
// thread); flush, full and empty on the event loop only. mutex_ guards queued_, bytes_, lost_,
// overrunning_ and the writes made by push and pushFrame; sending_ and sent_ belong to the event
// loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "simbusprotocol.h"

namespace sim {

class SendQueue {
public:
    // About 38,000 FRAME messages: a participant that reads keeps up with any burst the bus can
    // carry, one that has stopped costs a bounded amount of memory.
    static constexpr size_t kLimitBytes = size_t(1) << 20;

    // fd: the participant's non-blocking socket (owned by the caller; -1: written by flush alone).
    explicit SendQueue(int fd = -1) : fd_(fd) {}

    // Both return true when something is left queued that was not before: the event loop must be
    // asked to flush.
    bool push(simbus::MsgType type, const uint8_t* payload, size_t n);
    bool push(simbus::MsgType type, const std::vector<uint8_t>& payload) {
        return push(type, payload.data(), payload.size());
    }
    // A frame: lost (and counted) while the queue is full or still draining after a loss.
    bool pushFrame(simbus::MsgType type, const uint8_t* payload, size_t n);

    enum class Flush { Empty, Blocked, Failed };
    // Writes what is queued to the socket until all is written (Empty), the socket takes no more
    // (Blocked: wait until it is writable) or the peer is gone (Failed).
    Flush flush();
    // The participant must read before it may ask for more.
    bool full() const;
    bool empty() const;

private:
    // Caller holds mutex_. True when the queue was empty before and still holds a part of this
    // message.
    bool appendLocked(simbus::MsgType type, const uint8_t* payload, size_t n);
    void appendOverrunLocked();

    const int fd_;
    mutable std::mutex mutex_;
    std::vector<uint8_t> queued_;
    size_t bytes_ = 0;  // not yet written: the unsent part of sending_ and all of queued_
    uint64_t lost_ = 0;
    bool overrunning_ = false;

    std::vector<uint8_t> sending_;  // event loop only
    size_t sent_ = 0;               // event loop only: bytes of sending_ written
};

}  // namespace sim
