/*
 * Supplies a scripted USB transport for the tests. Each FakeAdapter keeps, under its mutex, the
 * reads submitted to it and the IN transfers pushed to it, and deliverLocked pairs them oldest
 * with oldest. It posts each result to the ReadCompletionQueue of the FakeDevice that claimed it.
 * FakeDevice forwards control, bulk and read calls to the adapter and takes completions from that
 * queue, while FakeReadWaiter counts blocked readers on the adapter so that a test can wait for
 * one.
 */
#include "fakeusbtransport.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "simusbtransport.h"

namespace gsusb {

namespace {

// The device's completion queue as a reader's waiter, telling the adapter while a reader waits.
class FakeReadWaiter : public IUsbReadWaiter {
public:
    FakeReadWaiter(std::shared_ptr<FakeAdapter> adapter, std::shared_ptr<ReadCompletionQueue> queue)
        : adapter_(std::move(adapter)), queue_(std::move(queue)) {}
    // The count is raised before the wait and lowered after it, so a successful
    // waitForWaitingReaders(1) means a reader is in the wait or about to enter it.
    bool waitForCompletedRead(unsigned timeoutMs) override {
        adapter_->readerWaits(+1);
        const bool ready = queue_->waitForCompletedRead(timeoutMs);
        adapter_->readerWaits(-1);
        return ready;
    }

private:
    std::shared_ptr<FakeAdapter> adapter_;
    std::shared_ptr<ReadCompletionQueue> queue_;
};

class FakeDevice : public IUsbDevice {
public:
    explicit FakeDevice(std::shared_ptr<FakeAdapter> adapter)
        : adapter_(std::move(adapter)),
          queue_(std::make_shared<ReadCompletionQueue>()),
          waiter_(std::make_shared<FakeReadWaiter>(adapter_, queue_)) {}
    // Closing first lets a waiting reader return. A device whose claim failed never owned the
    // adapter, so it must not cancel the reads of the device that does, or release it.
    ~FakeDevice() override {
        queue_->close();
        if (!owner_) return;
        cancelReads();
        adapter_->release();
    }

    bool claim() {
        owner_ = adapter_->claim(queue_.get());
        return owner_;
    }

    bool interfaceInfo(UsbInterfaceInfo* info) override {
        info->number = 0;
        info->endpoints = adapter_->script().endpoints;
        return true;
    }
    // value and index are not passed on; the adapter answers by request type and request alone.
    int controlTransfer(uint8_t requestType, uint8_t request, uint16_t, uint16_t, uint8_t* data,
                        uint16_t length) override {
        return adapter_->control(requestType, request, data, length);
    }
    int bulkWrite(uint8_t, const uint8_t* data, int length, unsigned) override {
        return adapter_->bulkWrite(data, length);
    }
    bool submitRead(int slot, uint8_t, uint8_t* buffer, int length) override {
        return adapter_->submitRead(slot, buffer, length);
    }
    UsbWaitResult nextCompletedRead(unsigned timeoutMs, UsbReadCompletion* done) override {
        return queue_->next(timeoutMs, done);
    }
    std::shared_ptr<IUsbReadWaiter> readWaiter() override { return waiter_; }
    // The adapter reports each held read as cancelled, bringing the outstanding count to zero;
    // without that, waitIdleAndClear would block for good. Completions already queued are then
    // dropped.
    void cancelReads() override {
        adapter_->cancelReads();
        queue_->waitIdleAndClear();
    }

private:
    std::shared_ptr<FakeAdapter> adapter_;
    std::shared_ptr<ReadCompletionQueue> queue_;
    std::shared_ptr<FakeReadWaiter> waiter_;
    bool owner_ = false;
};

}  // namespace

void FakeAdapter::setFailSubmissions(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    failSubmissions_ = count;
}

void FakeAdapter::pushIn(const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    pendingIn_.push_back(bytes);
    deliverLocked();
}

// Only the first bytes bytes of the frame are pushed, so a test can send a short transfer. The
// data runs upward from firstByte, so 0x10 gives 0x10 to 0x17.
void FakeAdapter::pushFrame(uint32_t canId, uint8_t dlc, uint8_t firstByte, int bytes) {
    GsUsbHostFrame frame{};
    frame.echoId = 0xFFFFFFFF;
    frame.canId = canId;
    frame.dlc = dlc;
    for (int i = 0; i < 8; ++i) frame.data[i] = static_cast<uint8_t>(firstByte + i);
    frame.timestampUs = 0xA5A5A5A5;
    const auto* raw = reinterpret_cast<const uint8_t*>(&frame);
    pushIn(std::vector<uint8_t>(raw, raw + bytes));
}

std::vector<GsUsbHostFrame> FakeAdapter::written() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return written_;
}

bool FakeAdapter::timingSet(GsUsbTiming* timing) const {
    std::lock_guard<std::mutex> lock(mutex_);
    *timing = timing_;
    // timing is filled even when none was set; the result says whether one was.
    return haveTiming_;
}

bool FakeAdapter::started() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
}

bool FakeAdapter::claimed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return claimed_;
}

void FakeAdapter::readerWaits(int change) {
    std::lock_guard<std::mutex> lock(mutex_);
    waitingReaders_ += change;
    changed_.notify_all();
}

bool FakeAdapter::waitForWaitingReaders(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10),
                             [&] { return waitingReaders_ == count; });
}

int FakeAdapter::outstandingReads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(reads_.size());
}

bool FakeAdapter::claim(ReadCompletionQueue* queue) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A script marked in use can never be claimed.
    if (claimed_ || script_.inUse) return false;
    claimed_ = true;
    queue_ = queue;
    // A failure count therefore takes effect only when set after the claim.
    failSubmissions_ = 0;
    return true;
}

void FakeAdapter::release() {
    std::lock_guard<std::mutex> lock(mutex_);
    claimed_ = false;
    // With no queue, deliverLocked stops pairing, so pushed transfers wait until a later claim
    // submits reads.
    queue_ = nullptr;
    started_ = false;
}

int FakeAdapter::control(uint8_t requestType, uint8_t request, uint8_t* data, uint16_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (requestType == 0xC1 && request == 4) {
        GsUsbCapability capability{};
        capability.canClockHz = script_.canClockHz;
        // The reply is cut to the scripted size: with capabilityBytes 4 and length 40, four bytes
        // are copied and 4 is returned.
        const int n = std::min<int>(length, script_.capabilityBytes);
        std::memcpy(data, &capability, static_cast<size_t>(n));
        return n;
    }
    if (requestType == 0xC1 && request == 5) {
        GsUsbDeviceConfig config{};
        std::memcpy(data, &config, std::min<size_t>(length, sizeof(config)));
        return length;
    }
    if (requestType == 0x41 && request == 1) {
        std::memcpy(&timing_, data, sizeof(timing_));
        haveTiming_ = true;
    }
    if (requestType == 0x41 && request == 2) {
        uint32_t mode = 0;
        std::memcpy(&mode, data, sizeof(mode));
        // Any mode other than 1 counts as not started.
        started_ = mode == 1;
    }
    return length;
}

int FakeAdapter::bulkWrite(const uint8_t* data, int length) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A script that takes no writes records nothing and reports movedBeforeCancel as the count of
    // bytes moved.
    if (!script_.takeWrites) return script_.movedBeforeCancel;
    GsUsbHostFrame frame{};
    std::memcpy(&frame, data, std::min<size_t>(static_cast<size_t>(length), sizeof(frame)));
    written_.push_back(frame);
    if (script_.echoWrites) {
        // An echoed write comes back as the next IN transfer, queued behind any bytes already
        // pushed.
        pendingIn_.emplace_back(data, data + length);
        deliverLocked();
    }
    return length;
}

bool FakeAdapter::submitRead(int slot, uint8_t* buffer, int length) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A failed submission is refused before submitted(), so the queue's count never includes it.
    if (failSubmissions_ > 0) {
        --failSubmissions_;
        return false;
    }
    queue_->submitted();
    reads_.push_back({slot, buffer, length});
    deliverLocked();
    return true;
}

void FakeAdapter::cancelReads() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Marked as cancelled: the count falls but nothing is queued.
    for (const Read& read : reads_) queue_->finished({read.slot, false, 0}, true);
    reads_.clear();
}

void FakeAdapter::deliverLocked() {
    while (queue_ && !reads_.empty() && !pendingIn_.empty()) {
        const Read read = reads_.front();
        reads_.pop_front();
        const std::vector<uint8_t> bytes = pendingIn_.front();
        pendingIn_.pop_front();
        // A transfer longer than the read's buffer is cut to it and the rest is lost: 24 bytes
        // into a 20-byte read complete with 20.
        const int n = std::min(static_cast<int>(bytes.size()), read.length);
        std::memcpy(read.buffer, bytes.data(), static_cast<size_t>(n));
        queue_->finished({read.slot, true, n}, false);
    }
}

std::shared_ptr<FakeAdapter> FakeUsbTransport::add(FakeAdapterScript script) {
    std::lock_guard<std::mutex> lock(mutex_);
    adapters_.push_back(std::make_shared<FakeAdapter>(std::move(script)));
    return adapters_.back();
}

void FakeUsbTransport::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the transport's references go; a device still holding an adapter keeps it alive.
    adapters_.clear();
}

std::vector<std::string> FakeUsbTransport::enumerate() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> paths;
    for (const auto& adapter : adapters_) paths.push_back(adapter->script().path);
    return paths;
}

bool FakeUsbTransport::ownsPath(const std::string& path) const {
    return path.compare(0, 5, "fake:") == 0;
}

std::unique_ptr<IUsbDevice> FakeUsbTransport::claim(const std::string& path) {
    std::shared_ptr<FakeAdapter> adapter;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& candidate : adapters_) {
            // No break: with two adapters of the same path, the later one is claimed.
            if (candidate->script().path == path) adapter = candidate;
        }
    }
    if (!adapter) return nullptr;
    auto device = std::make_unique<FakeDevice>(adapter);
    // An adapter already claimed gives no device; the unowned device is destroyed without
    // releasing it.
    if (!device->claim()) return nullptr;
    return device;
}

FakeUsbTransport& fakeUsbTransport() {
    // One instance for the process, shared by the tests' set-up and the transport list.
    static FakeUsbTransport transport;
    return transport;
}

// The test binary's transports: the scripted one where the library has libusb, then the
// simulator's.
const std::vector<IUsbTransport*>& usbTransports() {
    static SimUsbTransport simulated;
    static const std::vector<IUsbTransport*> transports{&fakeUsbTransport(), &simulated};
    return transports;
}

}  // namespace gsusb
