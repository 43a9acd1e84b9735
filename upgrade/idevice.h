// One CAN adapter behind one device index, as the protocol engine (Driver) uses it: frames out
// through writeData, frames in on the device's receive thread, which hands each one to the
// host's receive callback and decodes the replies the Driver waits for into the result map.
// DeviceForCanable and DeviceForChuangxin are the two adapters.
//
// Threads: openDevice and closeDevice come from the Driver, serialised by it; writeData from any
// thread (adapter sends of one device are serialised by m_sendMutex, which also guards m_opened,
// so no frame goes out once a close began); the receive thread runs receiveThread().
// m_resultMutex guards the result map (m_resultChanged signals each stored reply); it is never
// held while another lock is taken or a callback runs. The send and receive callbacks are
// process-wide slots (callbackslot.h), called with no lock of the device held. Lock order: the
// Driver's mutex, then m_sendMutex or m_resultMutex.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <mutex>
#include <thread>
#include <variant>

#include "callbackslot.h"
#include "upgrade.h"

namespace upgrade {

// Result codes of the layers below the exports.
enum Status : int {
    kSuccess = 0,
    kNotFound = 2,  // device index without an entry, unsupported device type
    kNoReply = 5,   // a value request got no reply in time
    kFailure = 100,
};

// What a result entry holds; the kinds of the keys (Driver's requests).
enum ResultKind : uint32_t {
    kNodeInfoKind = 0,  // boot-loader query reply (_NodeInfo), on the reply identifier
    kEraseKind = 1,     // status replies (bool: success) on the reply identifier
    kChecksumKind = 2,
    kPrepareKind = 4,
    kGuardingKind = 5,     // node-guarding answer (bool), on 0x700 + node
    kSdoInitKind = 6,      // SDO upload initiate reply (uint32: announced size), on 0x580 + node
    kSdoSegment1Kind = 7,  // SDO upload segment replies (7 bytes), on 0x580 + node
    kSdoSegment2Kind = 8,
};

// Node guarding answers on this base plus the node id.
constexpr uint32_t kGuardingBase = 0x700;

struct _DataKey {
    uint32_t canId;
    uint32_t kind;
    bool operator<(const _DataKey& other) const {
        return canId != other.canId ? canId < other.canId : kind < other.kind;
    }
};

// The decoded reply to the boot-loader query.
struct _NodeInfo {
    uint32_t version;
    uint32_t mode;
};

using SegmentBytes = std::array<uint8_t, 7>;

struct _DataValue {
    bool ready = false;
    std::variant<std::monostate, bool, uint32_t, SegmentBytes, _NodeInfo> value;
};

class IDevice {
public:
    using Clock = std::chrono::steady_clock;

    IDevice() = default;
    IDevice(const IDevice&) = delete;
    IDevice& operator=(const IDevice&) = delete;
    // The derived destructors close the device, so the receive thread has ended first.
    virtual ~IDevice() = default;

    // 0 opened at baudKbps kbit/s (receive thread running), 100 not.
    virtual int openDevice(int devIndex, int canIndex, int baudKbps) = 0;
    // 0 closed (receive thread joined), 100 not open or not closed. Not from the receive thread.
    virtual int closeDevice() = 0;

    // Return once a running callback of that kind has finished (see callbackslot.h).
    static int setSendCallFunction(upgrade_SendCallFunction fn);
    static int setReceiveCallFunction(upgrade_ReceiveCallFunction fn);
    // The host's send callback with msg, when one is set.
    static void reportSend(const _upgrade_CanMsg& msg);
    // True while the calling thread runs the send callback.
    static bool insideSendCallback();

    // One frame to the adapter: 0 sent, 100 not (also a frame longer than 8 bytes, or a device
    // that is not open, unsent).
    int writeData(const _upgrade_CanMsg& msg);
    // Before a request whose reply is awaited: its key is not ready (its old value stays).
    void handleBeforeWrite(uint32_t keyId, uint32_t keyKind);
    // Waits until the key is ready or the deadline has passed; true with the value in out.
    template <class T>
    bool waitResult(uint32_t keyId, uint32_t keyKind, T& out, Clock::time_point deadline);

    // True on this device's receive thread.
    bool onReceiveThread() const;

protected:
    virtual int writeDataImp(const _upgrade_CanMsg& msg) = 0;
    // The body of the receive thread: until stopping(), read frames and pass each to
    // handleAfterReceive.
    virtual void receiveThread() = 0;

    // The receive callback, then the decoding into the result map.
    void handleAfterReceive(const _upgrade_CanMsg& msg);
    template <class T>
    void saveResultImpl(uint32_t keyId, std::initializer_list<uint32_t> keyKinds, const T& value);

    // The adapter is open from here on (closeDevice has something to close).
    void markOpened();
    void startReceiving();
    // At the start of closeDevice: false when the device is not open; else it is marked closed
    // and its receive thread (if one runs) has ended.
    bool beginClose();
    bool stopping() const { return m_stop.load(); }
    // A pause of the receive thread that ends early on the stop.
    void pause(std::chrono::microseconds duration);

private:
    inline static CallbackSlot<upgrade_SendCallFunction, 0> m_sendFunc;
    inline static CallbackSlot<upgrade_ReceiveCallFunction, 1> m_receiveFunc;

    std::mutex m_resultMutex;
    std::condition_variable m_resultChanged;
    std::map<_DataKey, _DataValue> m_results;

    std::mutex m_sendMutex;
    bool m_opened = false;  // m_sendMutex
    std::atomic<bool> m_stop{true};
    std::thread m_receiveThread;
    std::mutex m_pauseMutex;
    std::condition_variable m_pauseChanged;
};

template <class T>
bool IDevice::waitResult(uint32_t keyId, uint32_t keyKind, T& out, Clock::time_point deadline) {
    const _DataKey key{keyId, keyKind};
    bool ready = false;
    {
        std::unique_lock<std::mutex> lock(m_resultMutex);
        ready = m_resultChanged.wait_until(lock, deadline, [&] {
            const auto it = m_results.find(key);
            return it != m_results.end() && it->second.ready &&
                   std::holds_alternative<T>(it->second.value);
        });
        if (ready) out = std::get<T>(m_results[key].value);
    }
    return ready;
}

template <class T>
void IDevice::saveResultImpl(uint32_t keyId, std::initializer_list<uint32_t> keyKinds,
                             const T& value) {
    {
        // All kinds at once: a request that clears its kind before it goes out never finds the
        // answer to the request before it.
        std::lock_guard<std::mutex> lock(m_resultMutex);
        for (const uint32_t keyKind : keyKinds) {
            _DataValue& entry = m_results[_DataKey{keyId, keyKind}];
            entry.value = value;
            entry.ready = true;
        }
    }
    m_resultChanged.notify_all();
}

}  // namespace upgrade
