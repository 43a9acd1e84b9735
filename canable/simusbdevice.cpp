#include "simusbdevice.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace gsusb {

namespace {

constexpr uint8_t kBulkInEndpoint = 0x81;
constexpr uint8_t kBulkOutEndpoint = 0x02;
constexpr uint8_t kGsUsbInterface = 0;
// Longest wait for the simulator to let go of a closed adapter.
constexpr int kReleaseWaitMs = 500;

}  // namespace

// A read can complete while reads are submitted and a transfer is there or the adapter is gone:
// that is the client's to wait for. With none submitted nothing can complete, and only the
// device's end cuts the wait short. submitted_ is written by the layer's thread; mutex_ guards
// closed_.
class SimUsbDevice::ReadWaiter : public IUsbReadWaiter {
public:
    explicit ReadWaiter(std::shared_ptr<simbus::Client> client) : client_(std::move(client)) {}

    bool waitForCompletedRead(unsigned timeoutMs) override {
        const int waitMs = static_cast<int>(std::min<unsigned>(timeoutMs, INT32_MAX));
        if (submitted_.load() > 0)
            return client_->waitBulkIn(waitMs) != simbus::RecvResult::Timeout;
        std::unique_lock<std::mutex> lock(mutex_);
        return ended_.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return closed_; });
    }

    void setSubmitted(size_t count) { submitted_ = count; }

    void close() {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        ended_.notify_all();
    }

private:
    const std::shared_ptr<simbus::Client> client_;
    std::atomic<size_t> submitted_{0};
    std::mutex mutex_;
    std::condition_variable ended_;
    bool closed_ = false;
};

SimUsbDevice::SimUsbDevice(std::unique_ptr<simbus::Client> client, uint8_t bus)
    : client_(std::move(client)), bus_(bus), waiter_(std::make_shared<ReadWaiter>(client_)) {}

SimUsbDevice::~SimUsbDevice() {
    cancelReads();
    waiter_->close();
    const bool wasConnected = client_->connected();
    client_->close();  // a reader waiting on the client sees it gone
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

// The client cancels a transfer that outlives timeoutMs and reports what the adapter had taken
// by then. The virtual adapter fails a transfer only without taking any of it.
int SimUsbDevice::bulkWrite(uint8_t, const uint8_t* data, int length, unsigned timeoutMs) {
    const std::vector<uint8_t> bytes(data, data + length);
    const auto taken = client_->usbBulkOut(
        nextTransferId_++, bytes, static_cast<int>(std::min<unsigned>(timeoutMs, INT32_MAX)));
    if (!taken) return -1;
    return std::clamp(*taken, 0, length);
}

void SimUsbDevice::submittedChanged() { waiter_->setSubmitted(submitted_.size()); }

bool SimUsbDevice::submitRead(int slot, uint8_t, uint8_t* buffer, int length) {
    if (!adapterPresent()) return false;
    submitted_.push_back({slot, buffer, length});
    submittedChanged();
    return true;
}

UsbWaitResult SimUsbDevice::nextCompletedRead(unsigned timeoutMs, UsbReadCompletion* done) {
    if (submitted_.empty()) {
        waiter_->waitForCompletedRead(timeoutMs);
        return UsbWaitResult::TimedOut;
    }
    std::vector<uint8_t> bytes;
    // Once the adapter is gone every submitted read fails, as on a real device.
    const simbus::RecvResult result =
        adapterPresent() ? client_->receiveBulkIn(
                               bytes, static_cast<int>(std::min<unsigned>(timeoutMs, INT32_MAX)))
                         : simbus::RecvResult::Gone;
    if (result == simbus::RecvResult::Timeout) return UsbWaitResult::TimedOut;
    const PendingRead read = submitted_.front();
    submitted_.pop_front();
    submittedChanged();
    if (result == simbus::RecvResult::Gone) {
        *done = {read.slot, false, 0};
        return UsbWaitResult::Completed;
    }
    const int n = std::min(static_cast<int>(bytes.size()), read.length);
    std::memcpy(read.buffer, bytes.data(), static_cast<size_t>(n));
    *done = {read.slot, true, n};
    return UsbWaitResult::Completed;
}

std::shared_ptr<IUsbReadWaiter> SimUsbDevice::readWaiter() { return waiter_; }

void SimUsbDevice::cancelReads() {
    submitted_.clear();
    submittedChanged();
}

bool SimUsbDevice::adapterPresent() const {
    return client_->connected() && !client_->faults().unplugged;
}

}  // namespace gsusb
