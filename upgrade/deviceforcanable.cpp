#include "deviceforcanable.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "canable.h"
#include "consoleline.h"

namespace upgrade {

namespace {

// Reads that found nothing (or only an echo of an own frame) before the thread pauses.
constexpr int kReadsBeforePause = 4;
constexpr std::chrono::microseconds kPauseAwaitingReply{100};
constexpr std::chrono::microseconds kPauseIdle{2000};

}  // namespace

DeviceForCanable::~DeviceForCanable() { closeDevice(); }

int DeviceForCanable::openDevice(int devIndex, int, int baudKbps) {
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
    std::memcpy(frame.data, msg.data, std::min<size_t>(msg.len, sizeof frame.data));
    frame.timeStamp = msg.timeStamp;
    frame.remote = msg.remote;
    frame.extended = msg.extended;
    const int result = canable_writeMessage(m_devIndex, &frame);
    wakeUp();
    if (result != 0) {
        printLine("[vortel]write failed, error from vk_canable.dll:" + std::to_string(result));
        return kFailure;
    }
    return kSuccess;
}

void DeviceForCanable::receiveThread() {
    int emptyReads = 0;
    while (!stopping()) {
        _canable_CanMsg frame{};
        if (canable_readMessage(m_devIndex, &frame, 0) == 0) {
            emptyReads = 0;
            _upgrade_CanMsg msg{};
            msg.id = frame.id;
            msg.timeStamp = frame.timeStamp;
            msg.sendType = 0;
            msg.remote = frame.remote;
            msg.extended = frame.extended;
            msg.len = std::min<uint8_t>(frame.len, 8);
            std::memcpy(msg.data, frame.data, msg.len);
            handleAfterReceive(msg);
        } else if (++emptyReads >= kReadsBeforePause) {
            emptyReads = 0;
            pause(replyAwaited() ? kPauseAwaitingReply : kPauseIdle);
        }
    }
}

}  // namespace upgrade
