/*
 * Holds the shared half of every adapter: the process-wide send and receive callback slots, a send
 * path that refuses oversize frames and closed devices, the start and stop of the receive thread,
 * and the decoding of received replies into the result map. A request first clears its key with
 * handleBeforeWrite, then sends through writeData and waits in waitResult. The adapter's
 * receiveThread hands each frame to handleAfterReceive, which calls the host's receive callback
 * and then stores decoded values under (CAN id, kind) keys, waking every waiter.
 */
#include "idevice.h"

#include "bootprotocol.h"
#include "consoleline.h"

namespace upgrade {

namespace bp = bootprotocol;

namespace {

// Set only inside the thread that startReceiving creates, so onReceiveThread is false on every
// other thread.
thread_local const IDevice* tlReceivingDevice = nullptr;

constexpr uint32_t kSdoReplyFirst = 0x581;
constexpr uint32_t kSdoReplyLast = 0x6FF;
constexpr uint8_t kSdoUploadInitiated = 0x41;  // segmented upload, size indicated
constexpr uint8_t kSdoSegmentToggle0 = 0x00;   // 7 bytes, more follow
// Toggle 1: 0x11 is the last segment with 7 bytes, 0x13 to 0x1F carry 6 down to 0 bytes.
constexpr uint8_t kSdoLastToggle1Full = 0x11;
constexpr uint8_t kSdoLastToggle1First = 0x13;
constexpr uint8_t kSdoLastToggle1Last = 0x1F;

// Copies bytes 1 to 7, the payload after the command byte; callers pass only 8-byte frames, so the
// read stays inside data.
SegmentBytes segment(const uint8_t* data) {
    SegmentBytes bytes;
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = data[1 + i];
    return bytes;
}

}  // namespace

int IDevice::setSendCallFunction(upgrade_SendCallFunction fn) {
    m_sendFunc.set(fn);
    return kSuccess;
}

int IDevice::setReceiveCallFunction(upgrade_ReceiveCallFunction fn) {
    m_receiveFunc.set(fn);
    return kSuccess;
}

void IDevice::reportSend(const _upgrade_CanMsg& msg) { m_sendFunc.call(&msg); }

bool IDevice::insideSendCallback() { return decltype(m_sendFunc)::insideThisKind(); }

void IDevice::markOpened() {
    std::lock_guard<std::mutex> lock(m_sendMutex);
    m_opened = true;
}

int IDevice::writeData(const _upgrade_CanMsg& msg) {
    if (msg.len > 8) {
        printLine("[upgrade]frame refused, data length above 8:" + std::to_string(msg.len));
        return kFailure;
    }
    std::lock_guard<std::mutex> lock(m_sendMutex);
    // Tested under the mutex that beginClose clears it with, so once a close began no frame
    // reaches writeDataImp.
    if (!m_opened) {
        printLine("[upgrade]device not open");
        return kFailure;
    }
    return writeDataImp(msg);
}

void IDevice::handleBeforeWrite(uint32_t keyId, uint32_t keyKind) {
    std::lock_guard<std::mutex> lock(m_resultMutex);
    // Creates the entry when absent; the old value stays, but waitResult accepts it only once a
    // new reply sets ready again.
    m_results[_DataKey{keyId, keyKind}].ready = false;
}

bool IDevice::onReceiveThread() const { return tlReceivingDevice == this; }

void IDevice::handleAfterReceive(const _upgrade_CanMsg& msg) {
    m_receiveFunc.call(&msg);
    // Remote and 29-bit frames carry none of the replies.
    if (msg.remote || msg.extended) return;
    const uint8_t* d = msg.data;
    if (msg.len == 8 && msg.id == bp::kReplyId && d[0] == bp::kAddress &&
        d[1] == bp::kSingleLength) {
        if (d[2] == bp::kServiceQuery + bp::kReplyOffset) {
            // Bytes 4 to 7 hold the version with the first byte highest: 01 02 03 04 gives
            // 0x01020304, and byte 3 becomes the mode.
            const uint32_t version =
                uint32_t(d[4]) << 24 | uint32_t(d[5]) << 16 | uint32_t(d[6]) << 8 | d[7];
            saveResultImpl(bp::kReplyId, {kNodeInfoKind}, _NodeInfo{version, d[3]});
        } else if (d[2] == bp::kServiceFlash + bp::kReplyOffset) {
            // One status reply answers whichever of the three requests is waiting.
            const bool ok = d[3] == bp::kStatusOk;
            saveResultImpl(bp::kReplyId, {kEraseKind, kPrepareKind, kChecksumKind}, ok);
        }
    } else if (msg.len == 8 && msg.id >= kSdoReplyFirst && msg.id <= kSdoReplyLast) {
        if (d[0] == kSdoUploadInitiated) {
            const uint32_t size =
                d[4] | uint32_t(d[5]) << 8 | uint32_t(d[6]) << 16 | uint32_t(d[7]) << 24;
            saveResultImpl(msg.id, {kSdoInitKind}, size);
        } else if (d[0] == kSdoSegmentToggle0) {
            saveResultImpl(msg.id, {kSdoSegment1Kind}, segment(d));
        } else if (d[0] == kSdoLastToggle1Full ||
                   (d[0] >= kSdoLastToggle1First && d[0] <= kSdoLastToggle1Last)) {
            saveResultImpl(msg.id, {kSdoSegment2Kind}, segment(d));
        }
    } else if (msg.len == 1 && msg.id > kGuardingBase) {
        saveResultImpl(msg.id, {kGuardingKind}, true);
    }
}

void IDevice::startReceiving() {
    m_stop.store(false);
    m_receiveThread = std::thread([this] {
        tlReceivingDevice = this;
        receiveThread();
    });
}

bool IDevice::beginClose() {
    {
        std::lock_guard<std::mutex> lock(m_sendMutex);
        if (!m_opened) return false;
        m_opened = false;
    }
    {
        // Setting the flag under the pause mutex means a pause cannot test it and then miss the
        // wake-up.
        std::lock_guard<std::mutex> lock(m_pauseMutex);
        m_stop.store(true);
    }
    m_pauseChanged.notify_all();
    if (m_receiveThread.joinable()) m_receiveThread.join();
    return true;
}

void IDevice::pause(std::chrono::microseconds duration) {
    std::unique_lock<std::mutex> lock(m_pauseMutex);
    m_pauseChanged.wait_for(lock, duration, [this] { return m_stop.load(); });
}

}  // namespace upgrade
