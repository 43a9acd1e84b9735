/*
 * Drives a USB-CAN adapter through ControlCAN. openDevice rejects any bit rate missing from the
 * timing table, opens the device, marks it opened, clears its buffer, initialises and starts the
 * CAN channel, and only then starts the receive thread. writeDataImp transmits one frame per call.
 * receiveThread drains up to kReceiveCapacity frames per receive call into m_buffer and passes
 * each, converted, to handleAfterReceive until stopping() is set. closeDevice goes through
 * beginClose and then closes the device.
 */
#include "deviceforchuangxin.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "consoleline.h"

namespace upgrade {

namespace {

// This is the size of m_buffer and the limit passed to each receive call; a count above it is
// taken as an error.
constexpr uint32_t kReceiveCapacity = 2500;
constexpr int32_t kReceiveWaitMs = 10;
constexpr std::chrono::milliseconds kPauseAfterError{10};
// ControlCAN's calls return 1 on success, and VCI_Transmit's count of sent frames is also 1 for
// the one frame.
constexpr uint32_t kVciOk = 1;

// The controller's two bus timing registers for each bit rate.
struct Timing {
    int baudKbps;
    uint8_t timing0;
    uint8_t timing1;
};
// Only these eight bit rates are accepted; any other makes openDevice fail before the device is
// touched.
constexpr Timing kTimings[] = {
    {UPGRADE_BAUD_10K, 0x31, 0x1C},  {UPGRADE_BAUD_20K, 0x18, 0x1C},
    {UPGRADE_BAUD_50K, 0x09, 0x1C},  {UPGRADE_BAUD_100K, 0x04, 0x1C},
    {UPGRADE_BAUD_125K, 0x03, 0x1C}, {UPGRADE_BAUD_250K, 0x01, 0x1C},
    {UPGRADE_BAUD_500K, 0x00, 0x1C}, {UPGRADE_BAUD_1000K, 0x00, 0x14},
};

// Linear search of the table; returns nullptr when baudKbps is not listed.
const Timing* timingFor(int baudKbps) {
    for (const Timing& t : kTimings)
        if (t.baudKbps == baudKbps) return &t;
    return nullptr;
}

std::string failure(const char* step, uint32_t result) {
    return std::string("[vortel]") + step +
           " failed, error from ControlCAN.dll:" + std::to_string(result);
}

}  // namespace

// The buffer is sized once here and reused by every receive call.
DeviceForChuangxin::DeviceForChuangxin() : m_buffer(kReceiveCapacity) {}

DeviceForChuangxin::~DeviceForChuangxin() { closeDevice(); }

int DeviceForChuangxin::openDevice(int devIndex, int canIndex, int baudKbps) {
    const Timing* timing = timingFor(baudKbps);
    if (!timing) {
        printLine("[vortel]unsupported baud rate:" + std::to_string(baudKbps));
        return kFailure;
    }
    m_devIndex = uint32_t(devIndex);
    m_canIndex = uint32_t(canIndex);
    uint32_t result = VCI_OpenDevice(m_devType, m_devIndex, m_canIndex);
    if (result != kVciOk) {
        printLine(failure("open", result));
        return kFailure;
    }
    printLine("[vortel]open success");
    // The device is marked opened right after the open, before the initialisation, so a failure
    // below still leaves it for closeDevice.
    markOpened();
    // Its result is not checked; a failure here does not stop the open.
    VCI_ClearBuffer(m_devType, m_devIndex, m_canIndex);
    VciInitConfig init{};
    // Acceptance code and mask for the controller's filter, with every mask bit set.
    init.accCode = 0x80000008;
    init.accMask = 0xFFFFFFFF;
    init.filter = 1;
    init.timing0 = timing->timing0;
    init.timing1 = timing->timing1;
    init.mode = 0;
    // After a failed initialisation or start the device stays open, so closeDevice closes it.
    result = VCI_InitCAN(m_devType, m_devIndex, m_canIndex, &init);
    if (result != kVciOk) {
        printLine(failure("init", result));
        return kFailure;
    }
    result = VCI_StartCAN(m_devType, m_devIndex, m_canIndex);
    if (result != kVciOk) {
        printLine(failure("start CAN", result));
        return kFailure;
    }
    startReceiving();
    return kSuccess;
}

int DeviceForChuangxin::closeDevice() {
    if (!beginClose()) return kFailure;
    // The close result is not checked: after beginClose succeeds, closeDevice always returns
    // kSuccess.
    VCI_CloseDevice(m_devType, m_devIndex);
    printLine("[vortel]free dll");
    return kSuccess;
}

int DeviceForChuangxin::writeDataImp(const _upgrade_CanMsg& msg) {
    VciCanFrame record{};
    record.id = msg.id;
    record.timeStamp = msg.timeStamp;
    record.timeFlag = 0;
    record.sendType = msg.sendType;
    record.remoteFlag = msg.remote;
    record.externFlag = msg.extended;
    record.dataLen = msg.len;
    std::memcpy(record.data, msg.data, std::min<size_t>(msg.len, sizeof record.data));
    // Sends a single frame; anything but a count of 1 is reported as a failure.
    const uint32_t result = VCI_Transmit(m_devType, m_devIndex, m_canIndex, &record, 1);
    if (result != kVciOk) {
        printLine(failure("write", result));
        return kFailure;
    }
    return kSuccess;
}

void DeviceForChuangxin::receiveThread() {
    while (!stopping()) {
        const uint32_t count = VCI_Receive(m_devType, m_devIndex, m_canIndex, m_buffer.data(),
                                           kReceiveCapacity, kReceiveWaitMs);
        // A count above the buffer's size cannot be a number of frames. For example, an all-ones
        // error value lands here.
        if (count > kReceiveCapacity) {  // the device is gone: ask again a little later
            pause(kPauseAfterError);
            continue;
        }
        for (uint32_t i = 0; i < count; ++i) {
            const VciCanFrame& in = m_buffer[i];
            _upgrade_CanMsg msg{};
            msg.id = in.id;
            msg.timeStamp = in.timeStamp;
            msg.sendType = 0;
            msg.remote = in.remoteFlag != 0;
            msg.extended = in.externFlag != 0;
            // The length is clamped to 8 so the copy never exceeds msg.data.
            msg.len = std::min<uint8_t>(in.dataLen, 8);
            std::memcpy(msg.data, in.data, msg.len);
            handleAfterReceive(msg);
        }
    }
}

}  // namespace upgrade
