#include "simusbdevice.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace gsusb {

namespace {

// How often the pump looks at its stop flag and the adapter's presence while no data comes.
constexpr int kPumpPollMs = 20;
constexpr uint8_t kBulkInEndpoint = 0x81;
constexpr uint8_t kBulkOutEndpoint = 0x02;
constexpr uint8_t kGsUsbInterface = 0;
// Longest wait for the simulator to let go of a closed adapter.
constexpr int kReleaseWaitMs = 500;

}  // namespace

SimUsbDevice::SimUsbDevice(std::unique_ptr<simbus::Client> client, uint8_t bus)
    : client_(std::move(client)), bus_(bus), pump_([this] { pump(); }) {}

SimUsbDevice::~SimUsbDevice() {
    cancelReads();
    const bool wasConnected = client_->connected();
    client_->close();
    if (wasConnected) waitUntilReleased();
}

// The simulator releases the adapter when it has read the end of the connection; until then a
// new claim would find it busy.
void SimUsbDevice::waitUntilReleased() const {
    simbus::Client probe;
    if (!probe.connect()) return;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kReleaseWaitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        const auto buses = probe.list(kReleaseWaitMs);
        if (!buses || bus_ >= buses->size() || (*buses)[bus_].gsUsb != simbus::GsUsbState::InUse)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    probe.close();
}

bool SimUsbDevice::interfaceInfo(UsbInterfaceInfo* info) {
    info->number = kGsUsbInterface;
    info->endpoints = {{kBulkInEndpoint, UsbEndpointType::Bulk},
                       {kBulkOutEndpoint, UsbEndpointType::Bulk}};
    return true;
}

int SimUsbDevice::controlTransfer(uint8_t requestType, uint8_t request, uint16_t value,
                                  uint16_t index, uint8_t* data, uint16_t length) {
    const bool in = (requestType & 0x80) != 0;
    simbus::UsbSetup setup;
    setup.requestType = requestType;
    setup.request = request;
    setup.value = value;
    setup.index = index;
    setup.length = length;
    std::vector<uint8_t> out;
    if (!in && data) out.assign(data, data + length);
    const auto reply = client_->usbControl(setup, out);
    if (!reply || reply->result < 0) return -1;
    if (!in) return reply->result;
    const size_t n = std::min<size_t>(
        {static_cast<size_t>(reply->result), reply->data.size(), static_cast<size_t>(length)});
    if (n > 0) std::memcpy(data, reply->data.data(), n);
    return static_cast<int>(n);
}

int SimUsbDevice::bulkWrite(uint8_t, const uint8_t* data, int length, unsigned timeoutMs) {
    const std::vector<uint8_t> bytes(data, data + length);
    const auto taken = client_->usbBulkOut(nextTransferId_++, bytes, static_cast<int>(timeoutMs));
    return taken && *taken >= 0 ? *taken : -1;
}

bool SimUsbDevice::submitRead(int slot, uint8_t, uint8_t* buffer, int length) {
    if (!adapterPresent()) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_) return false;
    completions_.submitted();
    submitted_.push_back({slot, buffer, length});
    readSubmitted_.notify_all();
    return true;
}

UsbWaitResult SimUsbDevice::nextCompletedRead(unsigned timeoutMs, UsbReadCompletion* done) {
    return completions_.next(timeoutMs, done);
}

void SimUsbDevice::cancelReads() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        readSubmitted_.notify_all();
    }
    if (pump_.joinable()) pump_.join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const PendingRead& read : submitted_)
            completions_.finished({read.slot, false, 0}, true);
        submitted_.clear();
    }
    completions_.waitIdleAndClear();
}

bool SimUsbDevice::adapterPresent() const {
    return client_->connected() && !client_->faults().unplugged;
}

void SimUsbDevice::failSubmittedReads() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const PendingRead& read : submitted_) completions_.finished({read.slot, false, 0}, false);
    submitted_.clear();
}

// Bulk IN transfers stay with the client (as on a real device, which holds them until the host
// reads) until a read is submitted; each then fills the oldest submitted read.
void SimUsbDevice::pump() {
    std::vector<uint8_t> bytes;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            readSubmitted_.wait(lock, [this] { return stop_ || !submitted_.empty(); });
            if (stop_) return;
        }
        if (!adapterPresent()) {
            failSubmittedReads();
            continue;
        }
        if (client_->receiveBulkIn(bytes, kPumpPollMs) != simbus::RecvResult::Ok) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        if (submitted_.empty()) continue;
        const PendingRead read = submitted_.front();
        submitted_.pop_front();
        const int n = std::min(static_cast<int>(bytes.size()), read.length);
        std::memcpy(read.buffer, bytes.data(), static_cast<size_t>(n));
        completions_.finished({read.slot, true, n}, false);
    }
}

}  // namespace gsusb
