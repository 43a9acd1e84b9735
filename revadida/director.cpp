#include "director.h"

#include <chrono>

#include "candrv.h"
#include "coprotocol.h"
#include "frameconversion.h"
#include "mastersdoclient.h"
#include "objectaccess.h"
#include "stackevents.h"
#include "stacklock.h"
#include "tarvo_log.h"

namespace revadida {

std::mutex _devMutex;

namespace {

constexpr uint8_t kMasterNodeId = 127;
// The receive thread blocks in the adapter's read: a frame ends the wait at once, so this bound
// only says how long close waits for the thread to notice (and how often an idle thread wakes),
// and how long a caller that named no moment ahead waits for the thread to catch up.
constexpr uint32_t kReadWaitMs = 20;
// Reads that may fail before their wait ran out within kReadWaitMs: more than a bus at 1 Mbit/s
// carries frames in that time (about 400 of the shortest).
constexpr int kQuickFailuresPerWindow = 512;

// The stack's current adapter: every frame of the stack leaves through it. Guarded by the stack
// critical section.
uint8_t _devIndex = 0;
candrv::Director* _devHandle = nullptr;
revadida_DeviceType _devType = REVADIDA_DEV_CONTROLCAN;

std::atomic<bool> stackStarted{false};

revadida_DataCallBack _sendCallback = nullptr;
std::mutex _sendCallbackMutex;
revadida_DataCallBack _receiveCallback = nullptr;
std::mutex _receiveCallbackMutex;
revadida_PDOCallback _receivePDOCallback = nullptr;
std::mutex _receivePDOCallbackMutex;

// Frames whose dispatch may end a transfer (SDO answers) or fill the node table (boot-up,
// heartbeat, node guarding): waiting callers are woken after them.
bool wakesWaiters(uint16_t cobId) {
    const auto fromNode = [cobId](uint16_t base, uint8_t firstNode) {
        return cobId >= base + firstNode && cobId <= base + CO_NODE_ID_MAX;
    };
    return fromNode(CO_COBID_SDO_TX, 1) || fromNode(CO_COBID_NMT_ERROR_CONTROL, 0);
}

// The stack's only way out.
uint8_t driverCanSend(const CO_CanFrame* frame) {
    const _revadida_CanMsg record = fromStackFrame(*frame);
    const _candrv_CanMsg message = toAdapterFrame(record);
    uint8_t devIndex;
    {
        StackLock lock;
        devIndex = _devIndex;
        const int result = candrv_writeMessage(_devHandle, &message);
        if (result != 0) {
            if (refusalMayHaveMoved(result, _devType)) noteRequestFrame(devIndex, *frame);
            return 0xFF;
        }
    }
    Director::notifySent(devIndex, record);
    // Taken after the send callback: a request's send time is never earlier than it saw it.
    StackLock lock;
    noteRequestFrame(devIndex, *frame);
    return 0;
}

// Every successful write into the master's dictionary.
void driverPdoReceiveCallback(struct_CO_Data*, const CO_ObjdictEntry* entry, uint8_t subIndex) {
    std::lock_guard<std::mutex> lock(_receivePDOCallbackMutex);
    if (_receivePDOCallback) {
        const CO_SubIndexEntry& sub = entry->subEntries[subIndex];
        _receivePDOCallback(entry->index, subIndex, revadida_DataType(sub.dataType), sub.data);
    }
}

// The hooks are in place from the library's load on: a local dictionary write made before the
// first adapter is opened still reaches the PDO callback.
struct InstallHooks {
    InstallHooks() {
        setCanSendHook(driverCanSend);
        setPdoReceiveHook(driverPdoReceiveCallback);
    }
} installHooks;

}  // namespace

bool refusalMayHaveMoved(int result, revadida_DeviceType type) {
    // The adapter facade's status for a frame the adapter refused (candrv.h).
    constexpr int kAdapterRefused = 2;
    return result == kAdapterRefused && type == REVADIDA_DEV_CANABLE;
}

Director::Director(uint8_t devIndex) : devIndex_(devIndex) {}

int Director::initDLL(revadida_DeviceType type, revadida_Baudrate baud, bool canfd,
                      revadida_DBaudrate dbaud) {
    std::lock_guard<std::mutex> lock(_devMutex);
    static std::once_flag timerInitFlag;
    static std::once_flag initDCFlag;
    std::call_once(timerInitFlag, [] { TimerInit(); });
    if (candrv_initDLL(&handle_, candrv_DevType(type), devIndex_, candrv_Baudrate(baud), canfd,
                       candrv_DBaudrate(dbaud)) != 0)
        return kFailed;
    type_ = type;
    running_ = true;
    try {
        thread_ = std::thread(&Director::handleCanMsg, this, &TestMaster_Data);
        horizon_.started(thread_.get_id());
    } catch (const std::system_error&) {
        running_ = false;
        candrv_freeDLL(handle_);
        handle_ = nullptr;
        return kFailed;
    }
    LOG_Helper("revadida", tarvo::LogLevel::INFO, __FILE__, __LINE__).getSS() << "open success";
    // The master comes up once per process, while the current adapter is still empty: its
    // boot-up message and the reset of all nodes reach no bus.
    std::call_once(initDCFlag, [] {
        StackLock stack;
        setNodeId(&TestMaster_Data, kMasterNodeId);
        setState(&TestMaster_Data, CO_STATE_INITIALISATION);
        setState(&TestMaster_Data, CO_STATE_PRE_OPERATIONAL);
        setState(&TestMaster_Data, CO_STATE_OPERATIONAL);
        StartTimerLoop(nullptr);
        stackStarted = true;
    });
    return kOk;
}

int Director::freeDLL(uint8_t) {
    std::lock_guard<std::mutex> lock(_devMutex);
    if (closed_) return kOk;
    {
        std::lock_guard<std::mutex> stop(stopMutex_);
        running_ = false;
    }
    stopCv_.notify_all();
    horizon_.stop();
    if (thread_.joinable()) thread_.join();
    std::unique_lock<std::shared_mutex> sends(sendGuard_);
    closed_ = true;
    {
        // Nothing of the stack may follow the handle once it is released. What its servers still
        // owe stays owed: their answers may come after the device index was opened again.
        StackLock stack;
        if (_devHandle == handle_) setDevDesc(0, nullptr, type_);
        adapterClosed(devIndex_);
    }
    candrv_freeDLL(handle_);
    handle_ = nullptr;
    return kOk;
}

void Director::handleCanMsg(struct_CO_Data* d) {
    using Clock = std::chrono::steady_clock;
    const auto window = std::chrono::milliseconds(kReadWaitMs);
    auto windowEnd = Clock::now() + window;
    int quickFailures = 0;  // reads of this window that failed before their wait ran out
    while (running_.load()) {
        _candrv_CanMsg message{};
        const uint32_t waitMs = horizon_.readWaitMs(kReadWaitMs);
        const auto readStart = StackEvents::instance().now();
        const auto readEnd = Clock::now() + std::chrono::milliseconds(waitMs);
        const bool read = candrv_readMessage(handle_, &message, waitMs) == 0;
        const auto now = Clock::now();
        if (now >= windowEnd) {
            windowEnd = now + window;
            quickFailures = 0;
        }
        if (!read) {
            // Every frame read before was handled before this read began.
            horizon_.readFoundNothing(readStart);
            // A read may end early without a frame (the adapter's echo of a frame sent, a bus
            // error report), at most as often as the bus carries frames. An adapter that fails
            // every read at once (unplugged, a device error) fails far more often: beyond that
            // many in one window the rest of the window is slept, and close ends that sleep.
            if (now < readEnd && ++quickFailures > kQuickFailuresPerWindow) {
                std::unique_lock<std::mutex> stop(stopMutex_);
                stopCv_.wait_until(stop, windowEnd, [this] { return !running_.load(); });
            }
            continue;
        }
        const _revadida_CanMsg record = fromAdapterFrame(message);
        {
            std::lock_guard<std::mutex> lock(_receiveCallbackMutex);
            if (_receiveCallback) _receiveCallback(devIndex_, &record);
        }
        // A 29-bit identifier is no CANopen frame: its low bits would pass for another node's.
        if (record.extended) continue;
        const CO_CanFrame frame = toStackFrame(record);
        {
            StackLock stack;
            if (const CO_CanFrame* dispatched = sdoFrameForStack(devIndex_, frame))
                canDispatch(d, dispatched);
        }
        if (wakesWaiters(frame.cobId)) StackEvents::instance().notify();
    }
}

bool Director::address() {
    if (closed_) return false;
    setDevDesc(devIndex_, handle_, type_);
    return true;
}

void Director::stopStack() {
    if (stackStarted) StopTimerLoop(nullptr);
}

void Director::setDevDesc(uint8_t devIndex, candrv::Director* handle, revadida_DeviceType type) {
    StackLock stack;
    _devIndex = devIndex;
    _devHandle = handle;
    _devType = type;
}

int Director::setSendDataCallBack(revadida_DataCallBack callback) {
    std::lock_guard<std::mutex> lock(_sendCallbackMutex);
    _sendCallback = callback;
    return kOk;
}

int Director::setReceiveDataCallBack(revadida_DataCallBack callback) {
    std::lock_guard<std::mutex> lock(_receiveCallbackMutex);
    _receiveCallback = callback;
    return kOk;
}

int Director::setReceivePDOCallback(revadida_PDOCallback callback) {
    std::lock_guard<std::mutex> lock(_receivePDOCallbackMutex);
    _receivePDOCallback = callback;
    return kOk;
}

void Director::notifySent(uint8_t devIndex, const _revadida_CanMsg& frame) {
    std::lock_guard<std::mutex> lock(_sendCallbackMutex);
    if (_sendCallback) _sendCallback(devIndex, &frame);
}

bool Director::isSuccess(int result, const std::string& text) {
    if (result == kOk) return true;
    LOG_Helper("revadida", tarvo::LogLevel::ERROR, __FILE__, __LINE__).getSS() << text;
    return false;
}

}  // namespace revadida
