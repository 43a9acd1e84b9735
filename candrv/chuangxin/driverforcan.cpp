/*
 * Drives a controlcan adapter through the VCI calls. canOpen refuses CAN FD and any rate without
 * timing registers, stores the registers, opens the device, clears its buffer and has
 * configureChannel set up channel kCanIndex, closing the device again if a step fails. canSend and
 * canReceive move one classic frame at a time, capped at 8 data bytes. A device error on receive
 * passes to recover, which repeats close, open, clear and set-up, rate-limited through recovering_
 * and lastReopen_. Sends and receives rely on the device type, channel and timing that canOpen
 * stored, so canOpen must succeed first.
 */
#include "driverforcan.h"

#include <algorithm>
#include <cstring>

#include "candrvlog.h"
#include "controlcan.h"

namespace candrv {

namespace {

constexpr uint32_t kDeviceType = 4;
constexpr uint32_t kCanIndex = 0;
constexpr uint8_t kMaxLen = 8;
// Smallest gap between two reopens in recover while the device error lasts.
constexpr auto kReopenInterval = std::chrono::milliseconds(100);

struct RateRow {
    uint32_t kbps;
    uint8_t timing0;
    uint8_t timing1;
};

// Timing registers of the adapter's controller per rate.
constexpr RateRow kRates[] = {
    {10, 0x31, 0x1C},  {20, 0x18, 0x1C},   {33, 0x09, 0x6F},  {40, 0x87, 0xFF},  {50, 0x09, 0x1C},
    {66, 0x04, 0x6F},  {80, 0x83, 0xFF},   {83, 0x03, 0x6F},  {100, 0x04, 0x1C}, {125, 0x03, 0x1C},
    {200, 0x81, 0xFA}, {250, 0x01, 0x1C},  {400, 0x80, 0xFA}, {500, 0x00, 0x1C}, {666, 0x80, 0xB6},
    {800, 0x00, 0x16}, {1000, 0x00, 0x14},
};

// Looks for an exact kbps match, so a rate missing from kRates, such as 300, gives nullptr and
// canOpen fails.
const RateRow* rateRow(uint32_t kbps) {
    const auto* const it = std::find_if(std::begin(kRates), std::end(kRates),
                                        [kbps](const RateRow& row) { return row.kbps == kbps; });
    return it == std::end(kRates) ? nullptr : it;
}

}  // namespace

int DriverForCan::canOpen(unsigned devIndex, candrv_Baudrate baud, bool canfd, candrv_DBaudrate) {
    if (canfd) {
        CANDRV_LOG(ERROR) << "open failed, No Support CanFD:";
        return 1;
    }
    // Without timing registers for the rate the channel would start at an undefined rate.
    const RateRow* rate = rateRow(baud);
    if (!rate) {
        CANDRV_LOG(ERROR) << "open failed, no timing for baud rate:" << static_cast<uint32_t>(baud);
        return 1;
    }
    timing0_ = rate->timing0;
    timing1_ = rate->timing1;
    deviceType_ = kDeviceType;
    canIndex_ = kCanIndex;

    // Only a result of 1 counts as opened.
    const uint32_t opened = VCI_OpenDevice(deviceType_, devIndex, 0);
    if (opened != 1) {
        CANDRV_LOG(ERROR) << "open failed, error from controlcan:" << opened;
        return 1;
    }
    // Set before the set-up so that canClose in the failure branches really closes the device.
    opened_ = true;
    VCI_ClearBuffer(deviceType_, devIndex, canIndex_);

    uint32_t result = 0;
    // The failed step and its VCI result decide the log line; every failure closes the device
    // before returning 1.
    switch (configureChannel(devIndex, &result)) {
        case SetupStep::Done:
            // A fresh open ends any earlier recovery, so the next device error logs and reopens at
            // once.
            recovering_ = false;
            return 0;
        case SetupStep::Init:
            canClose(devIndex);
            CANDRV_LOG(ERROR) << "init fail, error from controlcan:" << result;
            return 1;
        case SetupStep::BoardInfo:
            canClose(devIndex);
            CANDRV_LOG(ERROR) << "read board info failed, error from controlcan:" << result;
            return 1;
        case SetupStep::Start:
            canClose(devIndex);
            CANDRV_LOG(ERROR) << "start" << canIndex_ << "failed, error from controlcan:" << result;
            return 1;
    }
    // Reached only if configureChannel returns a value outside the four cases.
    return 1;
}

// Runs init, board info and start in that order, stopping at the first call that does not return
// 1; canOpen and recover share it.
DriverForCan::SetupStep DriverForCan::configureChannel(unsigned devIndex, uint32_t* result) {
    VciInitConfig config{};
    config.accCode = 0x80000008;
    config.accMask = 0xFFFFFFFF;
    config.reserved = 0;
    config.filter = 1;
    config.timing0 = timing0_;
    config.timing1 = timing1_;
    config.mode = 0;
    *result = VCI_InitCAN(deviceType_, devIndex, canIndex_, &config);
    if (*result != 1) return SetupStep::Init;
    VciBoardInfo info{};
    *result = VCI_ReadBoardInfo(deviceType_, devIndex, &info);
    if (*result != 1) return SetupStep::BoardInfo;
    *result = VCI_StartCAN(deviceType_, devIndex, canIndex_);
    if (*result != 1) return SetupStep::Start;
    return SetupStep::Done;
}

// Closing when not open, or a second time, only logs: opened_ guards the VCI close.
int DriverForCan::canClose(unsigned devIndex) {
    CANDRV_LOG(INFO) << "free dll";
    if (opened_) {
        VCI_CloseDevice(deviceType_, devIndex);
        opened_ = false;
    }
    return 0;
}

int DriverForCan::canSend(unsigned devIndex, const _candrv_CanMsg* msg) {
    VciCanFrame frame{};
    frame.id = msg->id;
    frame.remoteFlag = msg->remote;
    frame.externFlag = msg->extended;
    // Longer data is cut, e.g. len 10 sends the first 8 bytes.
    frame.dataLen = std::min(msg->len, kMaxLen);
    std::memcpy(frame.data, msg->data, frame.dataLen);
    // Only exactly one frame taken counts as success.
    return VCI_Transmit(deviceType_, devIndex, canIndex_, &frame, 1) == 1 ? 0 : 2;
}

int DriverForCan::canReceive(unsigned devIndex, _candrv_CanMsg* msg, unsigned waitTime) {
    VciCanFrame frame{};
    // Clamped so a wait such as UINT_MAX does not turn negative in the int32 parameter.
    const int32_t waitMs = static_cast<int32_t>(std::min<unsigned>(waitTime, INT32_MAX));
    const uint32_t count = VCI_Receive(deviceType_, devIndex, canIndex_, &frame, 1, waitMs);
    if (count == VCI_DEVICE_ERROR) {
        recover(devIndex);
        return 3;
    }
    // Any read that reaches the device ends a recovery, so a later device error logs and reopens
    // at once.
    recovering_ = false;
    // Zero frames means nothing arrived within waitMs.
    if (count != 1) return 3;
    msg->id = frame.id;
    msg->remote = frame.remoteFlag ? 1 : 0;
    msg->extended = frame.externFlag ? 1 : 0;
    msg->len = std::min(frame.dataLen, kMaxLen);
    std::memcpy(msg->data, frame.data, msg->len);
    return 0;
}

// A device error leaves the channel unconfigured: reopening alone would keep reception silent,
// so the whole channel set-up is repeated.
// While the device stays away, it is reopened at most once per kReopenInterval: every reopen
// is a new connection to the device, and the receive thread reads again as soon as a read fails.
void DriverForCan::recover(unsigned devIndex) {
    const auto now = std::chrono::steady_clock::now();
    // The first error after a good read logs and reopens at once; later ones reopen only after
    // kReopenInterval, e.g. errors at 0, 30, 60, 90 and 120 ms reopen at 0 and 120.
    if (!recovering_.exchange(true))
        CANDRV_LOG(ERROR) << "receive failed, device error from controlcan, reopening device";
    else if (now - lastReopen_ < kReopenInterval)
        return;
    lastReopen_ = now;
    VCI_CloseDevice(deviceType_, devIndex);
    // If the device stays away the channel remains unconfigured and the next device error tries
    // again after the interval.
    if (VCI_OpenDevice(deviceType_, devIndex, canIndex_) != 1) return;
    VCI_ClearBuffer(deviceType_, devIndex, canIndex_);
    uint32_t result = 0;
    // The set-up result is not checked here.
    configureChannel(devIndex, &result);
}

}  // namespace candrv
