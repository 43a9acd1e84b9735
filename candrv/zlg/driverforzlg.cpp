/*
 * Drives ZLG adapters through the zlgcan library. Open creates the device and stores its handle in
 * the process-wide map before configuring the channel, so a failed step can undo the open through
 * canClose, which removes the entry and closes the device. Send and receive look the handle up
 * under the mutex and call the vendor library without holding it. They translate between the
 * facade's flag bytes and the ZCAN identifier flag bits.
 */
#include "driverforzlg.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "candrvlog.h"
#include "zlgcan.h"

namespace candrv {

namespace {

constexpr uint32_t kDeviceType = 42;
constexpr uint32_t kChannel = 0;
constexpr uint8_t kMaxLen = 8;
// The longest wait ZCAN_Receive takes (an int32_t of milliseconds).
constexpr unsigned kMaxWaitMs = INT32_MAX;

// Device handles by device index, shared by every DriverForZlg; DevmapMutex guards it.
// Released without closing the devices when the library is unloaded.
std::map<int, void*> Devmap;
std::mutex DevmapMutex;

// Returns null for an index that was never opened or is already closed; send then reports 2 and
// receive reports 3.
void* deviceHandle(unsigned devIndex) {
    std::lock_guard<std::mutex> lock(DevmapMutex);
    const auto it = Devmap.find(static_cast<int>(devIndex));
    return it == Devmap.end() ? nullptr : it->second;
}

// Whole milliseconds left until deadline, rounded up; 0 once it has passed.
int32_t msUntil(std::chrono::steady_clock::time_point deadline) {
    // Rounding up means a deadline 0.3 ms away yields 1, not 0, so a remaining fraction still
    // waits. The clamp turns a past deadline into 0 and caps the wait at INT32_MAX.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    return static_cast<int32_t>(std::clamp<decltype(left)>(left, 0, kMaxWaitMs));
}

// The property path is prefixed with the device index, so device 2 with "canfd_standard" gives
// "2/canfd_standard". Only a vendor result of 1 counts as success.
bool setProperty(void* device, unsigned devIndex, const char* name, const std::string& value) {
    const std::string path = std::to_string(devIndex) + "/" + name;
    return ZCAN_SetValue(device, path.c_str(), value.c_str()) == 1;
}

}  // namespace

int DriverForZlg::canOpen(unsigned devIndex, candrv_Baudrate baud, bool canfd,
                          candrv_DBaudrate dbaud) {
    // CAN FD is refused before any device is opened, so there is nothing to close.
    if (canfd) {
        CANDRV_LOG(ERROR) << "open failed, No Support CanFD:";
        return 1;
    }
    void* device = ZCAN_OpenDevice(kDeviceType, devIndex, 0);
    if (!device) {
        CANDRV_LOG(ERROR) << "open failed!";
        return 1;
    }
    {
        std::lock_guard<std::mutex> lock(DevmapMutex);
        // The handle is registered before configuration, so canClose can find and undo a partial
        // open.
        Devmap[static_cast<int>(devIndex)] = device;
    }
    // kbit/s to bit/s: 500 becomes "500000". The value is widened to 64 bits before multiplying,
    // so the product cannot overflow.
    const std::string nominalBps = std::to_string(static_cast<uint64_t>(baud) * 1000);
    const std::string dataBps = std::to_string(static_cast<uint64_t>(dbaud) * 1000);

    // The steps run in order and stop at the first failure. failure holds that step's message and
    // stays null only when every step succeeded.
    const char* failure = nullptr;
    if (!setProperty(device, devIndex, "canfd_standard", nominalBps)) {
        failure = "failed to set canfd_standard!";
    } else if (!setProperty(device, devIndex, "canfd_abit_baud_rate", nominalBps)) {
        failure = "failed to set canfd_abit_baud_rate!";
    } else if (!setProperty(device, devIndex, "canfd_dbit_baud_rate", dataBps)) {
        failure = "failed to set canfd_dbit_baud_rate!";
    } else {
        ZcanChannelConfig config{};
        config.canType = 1;
        config.accMask = 0xFFFFFFFF;
        void* channel = ZCAN_InitCAN(device, kChannel, &config);
        if (!channel)
            failure = "failed to init can!";
        else if (ZCAN_StartCAN(channel) != 1)
            failure = "failed to start can!";
        else if (!setProperty(device, devIndex, "initenal_resistance", "1"))
            failure = "failed to set initenal_resistance!";
    }
    if (!failure) return 0;
    CANDRV_LOG(ERROR) << failure;
    // Each failure after the device opened goes through canClose, so the same index can be opened
    // again later.
    canClose(devIndex);
    return 1;
}

int DriverForZlg::canClose(unsigned devIndex) {
    void* device = nullptr;
    {
        std::lock_guard<std::mutex> lock(DevmapMutex);
        const auto it = Devmap.find(static_cast<int>(devIndex));
        // Closing an index that is not open returns 0 and does nothing.
        if (it == Devmap.end()) return 0;
        device = it->second;
        Devmap.erase(it);
    }
    // The vendor close runs after the lock is released, so other indexes' calls are not held up by
    // it.
    ZCAN_CloseDevice(device);
    return 0;
}

int DriverForZlg::canSend(unsigned devIndex, const _candrv_CanMsg* msg) {
    void* device = deviceHandle(devIndex);
    if (!device) return 2;
    ZcanTransmitRecord record{};
    record.frame.id =
        msg->id | (msg->extended ? ZCAN_ID_EXTENDED : 0u) | (msg->remote ? ZCAN_ID_REMOTE : 0u);
    // len is clamped to 8, but all eight data bytes are copied either way.
    record.frame.len = std::min(msg->len, kMaxLen);
    std::memcpy(record.frame.data, msg->data, sizeof(record.frame.data));
    record.transmitType = 1;
    // One record is handed over, and only a result of exactly 1 counts as taken.
    return ZCAN_Transmit(device, &record, 1) == 1 ? 0 : 2;
}

int DriverForZlg::canReceive(unsigned devIndex, _candrv_CanMsg* msg, unsigned waitTime) {
    void* device = deviceHandle(devIndex);
    if (!device) return 3;
    ZcanReceiveRecord record{};
    // The wait is capped so that it fits the vendor's int32_t timeout.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(std::min(waitTime, kMaxWaitMs));
    // An error frame carries no data for the caller: the read goes on for what is left of its
    // wait, so that no frame means none came, not that one waits behind an error frame.
    do {
        // Each retry waits only the time that is left, so an error frame followed by nothing still
        // ends at the original deadline.
        if (ZCAN_Receive(device, &record, 1, msUntil(deadline)) != 1) return 3;
    } while (record.frame.id & ZCAN_ID_ERROR);
    // The mask strips the flag bits, leaving the plain identifier that the facade record carries.
    msg->id = record.frame.id & ZCAN_ID_MASK;
    msg->extended = (record.frame.id & ZCAN_ID_EXTENDED) ? 1 : 0;
    msg->remote = (record.frame.id & ZCAN_ID_REMOTE) ? 1 : 0;
    msg->len = std::min(record.frame.len, kMaxLen);
    std::memcpy(msg->data, record.frame.data, msg->len);
    return 0;
}

}  // namespace candrv
