// Test doubles around a virtual gs_usb adapter: a host that records what the adapter answers, a
// bus port that records channel changes and sends and whose clock the test moves, and helpers
// that build the host's requests. The adapter may call the recorders from any thread, so each
// guards its records.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "gsusbbusport.h"
#include "gsusbwire.h"
#include "usbdevice.h"

namespace gsusb_sim::test {

struct ControlReply {
    int32_t result;
    std::vector<uint8_t> data;
};

class RecordingHost : public sim::UsbHost {
public:
    void controlReply(int32_t result, const std::vector<uint8_t>& inData) override {
        std::lock_guard<std::mutex> lock(mutex_);
        controls_.push_back({result, inData});
    }
    void bulkOutReply(uint32_t transferId, int32_t bytesTaken) override {
        std::lock_guard<std::mutex> lock(mutex_);
        bulkOuts_.emplace_back(transferId, bytesTaken);
    }
    void bulkIn(const std::vector<uint8_t>& bytes) override {
        std::lock_guard<std::mutex> lock(mutex_);
        bulkIns_.push_back(bytes);
    }

    // The replies so far, taken out of the record.
    std::vector<ControlReply> takeControls() { return take(controls_); }
    std::vector<std::pair<uint32_t, int32_t>> takeBulkOuts() { return take(bulkOuts_); }
    std::vector<std::vector<uint8_t>> takeBulkIns() { return take(bulkIns_); }

private:
    template <typename T>
    std::vector<T> take(std::vector<T>& records) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<T> out;
        out.swap(records);
        return out;
    }

    std::mutex mutex_;
    std::vector<ControlReply> controls_;
    std::vector<std::pair<uint32_t, int32_t>> bulkOuts_;
    std::vector<std::vector<uint8_t>> bulkIns_;
};

class RecordingPort : public GsUsbBusPort {
public:
    struct Sent {
        simbus::Frame frame;
        uint64_t tag;
    };

    void startChannel(uint32_t bitRate) override {
        std::lock_guard<std::mutex> lock(mutex_);
        rate_ = bitRate;
    }
    void stopChannel() override {
        std::lock_guard<std::mutex> lock(mutex_);
        rate_ = 0;
    }
    bool send(const simbus::Frame& frame, uint64_t tag) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (rate_ == 0) {
            return false;
        }
        sent_.push_back({frame, tag});
        return true;
    }
    uint64_t nowUs() const override { return nowUs_.load(); }
    // The bus clock moves only when the test moves it.
    void advanceUs(uint64_t us) { nowUs_ += us; }

    uint32_t rate() {
        std::lock_guard<std::mutex> lock(mutex_);
        return rate_;
    }
    std::vector<Sent> takeSent() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Sent> out;
        out.swap(sent_);
        return out;
    }

private:
    std::mutex mutex_;
    uint32_t rate_ = 0;  // 0: stopped
    std::vector<Sent> sent_;
    std::atomic<uint64_t> nowUs_{0x1'2345'6789};
};

// The host's side of each request, as the host layer sends it.
inline simbus::UsbSetup setupOf(Request request, uint16_t value, uint16_t length) {
    const bool in = request == Request::BitTimingConstants || request == Request::DeviceConfig ||
                    request == Request::Timestamp;
    simbus::UsbSetup setup;
    setup.requestType = in ? kRequestTypeIn : kRequestTypeOut;
    setup.request = static_cast<uint8_t>(request);
    setup.value = value;
    setup.index = 0;
    setup.length = length;
    return setup;
}

inline std::vector<uint8_t> u32s(std::initializer_list<uint32_t> values) {
    simbus::Writer w;
    for (uint32_t v : values) {
        w.u32(v);
    }
    return w.data();
}

inline std::vector<uint8_t> modePayload(uint32_t mode, uint32_t flags) {
    return u32s({mode, flags});
}

inline HostFrame hostFrame(uint32_t canId, std::vector<uint8_t> data) {
    HostFrame frame;
    frame.canId = canId;
    frame.dlc = static_cast<uint8_t>(data.size());
    std::copy(data.begin(), data.end(), frame.data.begin());
    return frame;
}

}  // namespace gsusb_sim::test
