/*
 * Sends numbered fence frames onto the simulated bus through its own peer and waits, under one
 * mutex and condition variable, until the library's receive callback reports a fence at least that
 * new. The static active pointer, set in the constructor and cleared in the destructor, lets the
 * library's plain-function callback reach the live fence.
 */
#include "heardfence.h"

namespace revadidatest {
namespace {

// The fence's 29-bit identifier: no frame of the simulated nodes or of the library has it.
constexpr uint32_t kFenceId = 0x1FFFFFA5;

}  // namespace

HeardFence* HeardFence::active = nullptr;

HeardFence::HeardFence(sim::Bus& bus) : peer_(bus, 0, false) {
    active = this;
    revadida_setReceiveDataCallBack(onReceived);
}

HeardFence::~HeardFence() {
    revadida_setReceiveDataCallBack(nullptr);
    active = nullptr;
}

bool HeardFence::pass(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Fences count up from 1, so a received_ of 0 means none yet; a newer fence also satisfies the
    // wait, because it was queued behind this one.
    const uint32_t fence = ++sent_;
    const bool sent = peer_.send(simkit::BusPeer::frame(
        kFenceId, {uint8_t(fence), uint8_t(fence >> 8), uint8_t(fence >> 16), uint8_t(fence >> 24)},
        true));
    return sent && heard_.wait_for(lock, timeout, [&] { return received_ >= fence; });
}

void HeardFence::onReceived(uint8_t, const _revadida_CanMsg* frame) {
    // Every other frame is ignored; the fence number is reassembled little-endian, as it was sent.
    if (!frame->extended || frame->id != kFenceId || frame->len != 4) return;
    {
        std::lock_guard<std::mutex> lock(active->mutex_);
        active->received_ = uint32_t(frame->data[0] | frame->data[1] << 8 | frame->data[2] << 16 |
                                     uint32_t(frame->data[3]) << 24);
    }
    active->heard_.notify_all();
}

}  // namespace revadidatest
