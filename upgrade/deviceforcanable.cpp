/*
 * Drives a CANable adapter through the vk_canable functions. openDevice initialises the adapter at
 * the index and bit rate, marks the device opened and starts the receive thread. writeDataImp
 * converts a library frame to the adapter's frame and writes it. receiveThread polls with a short
 * wait until stopping() is set and hands each received frame to handleAfterReceive. closeDevice
 * goes through beginClose before freeing the adapter, and the destructor calls it.
 */
#include "deviceforcanable.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "canable.h"
#include "consoleline.h"

namespace upgrade {

namespace {

// Each read waits up to this long for a frame, so a close ends the receive thread within it.
constexpr uint32_t kReceiveWaitMs = 10;
// vk_canable's answer when it has no adapter of that index.
constexpr int kNoSuchDevice = 1;
// This pause follows the no-such-device answer; any other read failure is retried at once.
constexpr std::chrono::milliseconds kPauseAfterError{10};

}  // namespace

DeviceForCanable::~DeviceForCanable() { closeDevice(); }

int DeviceForCanable::openDevice(int devIndex, int, int baudKbps) {
    // The index is stored before the initialisation, so closeDevice and the receive thread use the
    // same index.
    m_devIndex = devIndex;
    const int result = canable_initDLL(devIndex, baudKbps);
    if (result != 0) {
        printLine("[vortel]open failed, error from canable:" + std::to_string(result));
        return kFailure;
    }
    markOpened();
    printLine("[vortel]open success!");
    startReceiving();
    return kSuccess;
}

int DeviceForCanable::closeDevice() {
    if (!beginClose()) return kFailure;
    const int result = canable_freeDLL(m_devIndex);
    if (result != 0) {
        printLine("[vortel]free dll failed, error from vk_canable.dll:" + std::to_string(result));
        return kFailure;
    }
    printLine("[vortel]free dll");
    return kSuccess;
}

int DeviceForCanable::writeDataImp(const _upgrade_CanMsg& msg) {
    _canable_CanMsg frame{};
    frame.id = msg.id;
    frame.len = msg.len;
    // At most the adapter frame's data size is copied, so a len larger than the buffer does not
    // overrun it; frame.len still carries msg.len unchanged.
    std::memcpy(frame.data, msg.data, std::min<size_t>(msg.len, sizeof frame.data));
    frame.timeStamp = msg.timeStamp;
    frame.remote = msg.remote;
    frame.extended = msg.extended;
    const int result = canable_writeMessage(m_devIndex, &frame);
    if (result != 0) {
        printLine("[vortel]write failed, error from vk_canable.dll:" + std::to_string(result));
        return kFailure;
    }
    return kSuccess;
}

void DeviceForCanable::receiveThread() {
    while (!stopping()) {
        _canable_CanMsg frame{};
        // A result of 0 means a frame arrived. Any other result but kNoSuchDevice loops straight
        // back to another read.
        const int result = canable_readMessage(m_devIndex, &frame, kReceiveWaitMs);
        if (result == 0) {
            _upgrade_CanMsg msg{};
            msg.id = frame.id;
            msg.timeStamp = frame.timeStamp;
            // Received frames carry sendType 0, whereas frames built by the Driver for sending use
            // 1.
            msg.sendType = 0;
            msg.remote = frame.remote;
            msg.extended = frame.extended;
            // The length is clamped to 8 so the copy never exceeds msg.data, even if the adapter
            // reports more.
            msg.len = std::min<uint8_t>(frame.len, 8);
            std::memcpy(msg.data, frame.data, msg.len);
            handleAfterReceive(msg);
        } else if (result == kNoSuchDevice) {  // the adapter is gone: ask again a little later
            pause(kPauseAfterError);
        }
    }
}

}  // namespace upgrade
