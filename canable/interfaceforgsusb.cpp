#include "interfaceforgsusb.h"

#include <algorithm>
#include <cstring>

#include "canablelog.h"
#include "gsusb.h"
#include "gsusbtiming.h"

namespace canable {

namespace {

constexpr uint8_t kChannel = 0;
constexpr uint8_t kMaxDlc = 8;

}  // namespace

InterfaceForGsUsb::InterfaceForGsUsb(GsUsbDevice* device) : device_(device) {}

InterfaceForGsUsb::~InterfaceForGsUsb() {
    close();
    gsusb_devFree(device_);
}

bool InterfaceForGsUsb::open(unsigned bitrateBps) {
    opened_ = false;
    if (!gsusb_devOpen(device_)) return false;
    GsUsbCapability capability;
    if (!gsusb_channelCapabilities(device_, kChannel, &capability)) {
        CANABLE_LOG(ERROR) << "get capabilities failed";
        gsusb_devClose(device_);
        return false;
    }
    // Starting the channel at whatever timing the adapter holds would report success at an
    // unknown rate, so a rate without a timing for this clock refuses the open.
    GsUsbTiming timing;
    if (!gsusb::selectTiming(capability.canClockHz, bitrateBps, &timing)) {
        CANABLE_LOG(ERROR) << "no bit timing for " << bitrateBps << " bit/s at CAN clock "
                           << capability.canClockHz << " Hz";
        gsusb_devClose(device_);
        return false;
    }
    if (!gsusb_channelSetTiming(device_, kChannel, &timing)) {
        CANABLE_LOG(ERROR) << "channel set timming failed";
        gsusb_devClose(device_);
        return false;
    }
    if (!gsusb_channelStart(device_, kChannel, 0)) {
        CANABLE_LOG(ERROR) << "channel start failed";
        gsusb_devClose(device_);
        return false;
    }
    opened_ = true;
    return true;
}

bool InterfaceForGsUsb::close() {
    const bool wasOpen = opened_;
    if (opened_) {
        gsusb_channelStop(device_, kChannel);
        gsusb_devClose(device_);
        opened_ = false;
    }
    return wasOpen;
}

bool InterfaceForGsUsb::isOpen() { return opened_; }

bool InterfaceForGsUsb::receive(_canable_CanMsg* msg, unsigned timeoutMs) {
    GsUsbHostFrame frame;
    if (!gsusb_frameRead(device_, &frame, timeoutMs)) return false;
    // An echo or an error frame with more already come behind it is passed over: a read without a
    // frame then means that none was waiting, not that one waits behind an echo.
    while (gsusb_frameType(&frame) != GSUSB_FRAME_RECEIVED) {
        if (!gsusb_frameRead(device_, &frame, 0)) return false;
    }
    msg->id = gsusb_frameId(&frame);
    msg->extended = gsusb_frameIsExtended(&frame) ? 1 : 0;
    msg->remote = gsusb_frameIsRemote(&frame) ? 1 : 0;
    msg->len = std::min(gsusb_frameDlc(&frame), kMaxDlc);
    std::memcpy(msg->data, gsusb_frameData(&frame), msg->len);
    return true;
}

std::shared_ptr<gsusb::IUsbReadWaiter> InterfaceForGsUsb::readWaiter() {
    return opened_ ? gsusb_frameReadWaiter(device_) : nullptr;
}

bool InterfaceForGsUsb::send(const _canable_CanMsg* msg) {
    GsUsbHostFrame frame{};
    frame.canId =
        msg->id | (msg->extended ? kGsUsbCanIdExtended : 0) | (msg->remote ? kGsUsbCanIdRemote : 0);
    frame.dlc = std::min(msg->len, kMaxDlc);
    std::memcpy(frame.data, msg->data, sizeof(frame.data));
    return gsusb_frameSend(device_, kChannel, &frame);
}

std::string InterfaceForGsUsb::name() { return std::string(); }

std::wstring InterfaceForGsUsb::devicePath() const { return std::wstring(gsusb_devPath(device_)); }

}  // namespace canable
