/*
 * Implements the simulated gs_usb device declared in loopbackusbdevice.h. The sim::UsbDevice
 * members answer through the host that claimed the device, and the test-facing members read or
 * push under the same mutex_. claim must come first: while no host holds the device, control,
 * bulkOut and pushIn do nothing. release clears the mode and the held-back transfers, but it keeps
 * the written frames and the timing for the test to inspect.
 */
#include "loopbackusbdevice.h"

#include <algorithm>
#include <cstring>

namespace gsusb {

// Only one holder at a time. A second claim gets AdapterBusy, even when it comes from the same
// host.
simbus::HelloStatus LoopbackUsbDevice::claim(sim::UsbHost* host) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (host_) return simbus::HelloStatus::AdapterBusy;
    host_ = host;
    return simbus::HelloStatus::Ok;
}

void LoopbackUsbDevice::release(sim::UsbHost* host) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A release from a host that does not hold the device is ignored, so it cannot drop another
    // holder's state.
    if (host_ == host) {
        host_ = nullptr;
        started_ = false;
        untaken_.clear();
    }
}

void LoopbackUsbDevice::control(const simbus::UsbSetup& setup, const std::vector<uint8_t>& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!host_) return;
    std::vector<uint8_t> in;
    // 0xC1 is a vendor request to the interface with the data going to the host. Only canClockHz
    // is filled in the capability; the rest stays zero.
    if (setup.requestType == 0xC1 && setup.request == 4) {
        GsUsbCapability capability{};
        capability.canClockHz = canClockHz_;
        const auto* raw = reinterpret_cast<const uint8_t*>(&capability);
        in.assign(raw, raw + sizeof(capability));
    } else if (setup.requestType == 0xC1 && setup.request == 5) {
        in.assign(sizeof(GsUsbDeviceConfig), 0);
    } else if (setup.request == 1 && out.size() >= sizeof(GsUsbTiming)) {
        std::memcpy(&timing_, out.data(), sizeof(timing_));
        haveTiming_ = true;
    } else if (setup.request == 2 && out.size() >= 4) {
        started_ = out[0] == 1;
    }
    // The reply is cut to the host's wLength. A request that asked for 0 bytes gets an empty
    // reply, and the count then falls back to out.size().
    in.resize(std::min<size_t>(in.size(), setup.length));
    host_->controlReply(static_cast<int32_t>(in.empty() ? out.size() : in.size()), in);
}

void LoopbackUsbDevice::bulkOut(uint32_t transferId, const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!host_) return;
    // A held-back transfer gets no reply at all until bulkOutCancel answers it with 0 bytes moved.
    if (!takeWrites_) {
        untaken_.insert(transferId);
        return;
    }
    GsUsbHostFrame frame{};
    // A transfer shorter than a frame leaves the remaining fields zero.
    std::memcpy(&frame, bytes.data(), std::min(bytes.size(), sizeof(frame)));
    written_.push_back(frame);
    // The OUT transfer is completed before the same bytes are echoed as bulk IN, as the firmware
    // does.
    host_->bulkOutReply(transferId, static_cast<int32_t>(bytes.size()));
    host_->bulkIn(bytes);
}

void LoopbackUsbDevice::bulkOutCancel(uint32_t transferId) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only a held-back transfer is answered. Unknown or already completed ids get no second reply.
    if (host_ && untaken_.erase(transferId) != 0) host_->bulkOutReply(transferId, 0);
}

simbus::GsUsbState LoopbackUsbDevice::state() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return host_ ? simbus::GsUsbState::InUse : simbus::GsUsbState::Free;
}

void LoopbackUsbDevice::setTakeWrites(bool take) {
    std::lock_guard<std::mutex> lock(mutex_);
    takeWrites_ = take;
}

bool LoopbackUsbDevice::pushIn(const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!host_) return false;
    host_->bulkIn(bytes);
    return true;
}

bool LoopbackUsbDevice::pushFrame(uint32_t canId, uint8_t dlc, uint8_t firstByte) {
    GsUsbHostFrame frame{};
    // An echoId of 0xFFFFFFFF marks a frame received from the bus rather than an echo. The data
    // bytes count up from firstByte and wrap modulo 256.
    frame.echoId = 0xFFFFFFFF;
    frame.canId = canId;
    frame.dlc = dlc;
    for (int i = 0; i < 8; ++i) frame.data[i] = static_cast<uint8_t>(firstByte + i);
    const auto* raw = reinterpret_cast<const uint8_t*>(&frame);
    return pushIn(std::vector<uint8_t>(raw, raw + sizeof(frame)));
}

bool LoopbackUsbDevice::timing(GsUsbTiming* timing) const {
    // The stored timing is copied even when none was ever set, so the caller must check the return
    // value.
    std::lock_guard<std::mutex> lock(mutex_);
    *timing = timing_;
    return haveTiming_;
}

bool LoopbackUsbDevice::started() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
}

std::vector<GsUsbHostFrame> LoopbackUsbDevice::written() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return written_;
}

}  // namespace gsusb
