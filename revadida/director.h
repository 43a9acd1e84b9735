// director.h - one open CAN adapter of the joint library, and the library-wide state around it.
//
// A Director owns its adapter handle and a receive thread that hands every frame to the receive
// callback and then to the one shared CANopen master stack. The receive thread sleeps in the
// adapter's read until a frame comes (or a short bound passes, when it looks whether close asked
// it to stop), and wakes the callers that wait for an answer. Its horizon (receivehorizon.h) tells
// a caller when everything the adapter had received by a moment has been handled, so that an
// answer window ends on what was received, not on when the thread last ran. Every Director shares
// the stack, its node table and its single SDO client. Held only through shared pointers: the map
// of open adapters owns one, each export copies it for the length of the call.
//
// Locks, always taken in this order:
//   map mutex (revadida.cpp) -> _devMutex -> sendGuard_ of a Director -> stack critical section
//   (EnterMutex) -> a callback mutex / the stack-event mutex.
// _devMutex serialises every operation that makes the stack send on behalf of a caller (open,
// close, SDO transfer, NMT command and request, writeCanMsg, profile sequence) across all
// adapters. The stack's current adapter (_devIndex, _devHandle) is written and read only inside
// the stack critical section, so the timer and receive threads never see a released handle.
// sendGuard_ (shared) is held while a raw frame is sent without _devMutex; close takes it
// exclusively before it releases the handle. closed_ is written under _devMutex and sendGuard_.
// The horizon's lock is a leaf: callers wait for it holding none of the others.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>

#include "objectaccess.h"
#include "receivehorizon.h"
#include "revadida.h"

struct struct_CO_Data;

namespace candrv {
class Director;
}

namespace revadida {

// A ControlCAN or ZLG adapter that refuses a frame took none of it: the frame never left. The
// CANable adapter refuses a frame whose USB transfer failed or timed out (status 2 of the adapter
// facade), which may have moved its bytes all the same: the frame may still reach the bus.
bool refusalMayHaveMoved(int result, revadida_DeviceType type);

extern std::mutex _devMutex;

class Director {
public:
    explicit Director(uint8_t devIndex);
    Director(const Director&) = delete;
    Director& operator=(const Director&) = delete;

    uint8_t devIndex() const { return devIndex_; }

    // Opens the adapter and starts the receive thread; the first success of the process also
    // starts the master and the stack's timer thread. 0 or 100.
    int initDLL(revadida_DeviceType type, revadida_Baudrate baud, bool canfd,
                revadida_DBaudrate dbaud);
    // Stops and joins the receive thread and closes the adapter; later calls on this Director
    // return 1. Always 0.
    int freeDLL(uint8_t devIndex);

    // Synchronous SDO transfer of size bytes under _devMutex (status codes of objectaccess.h;
    // 1 once this Director is closed).
    int readObject(uint8_t nodeId, uint16_t index, uint8_t subIndex, uint8_t dataType, void* value,
                   uint32_t size, uint32_t timeoutMs);
    int writeObject(uint8_t nodeId, uint16_t index, uint8_t subIndex, uint8_t dataType,
                    const void* value, uint32_t size, uint32_t timeoutMs);

    template <class T>
    int readSDO(uint8_t nodeId, uint16_t index, uint8_t subIndex, T* value, uint32_t timeoutMs) {
        return readObject(nodeId, index, subIndex, TypeCode<T>::value, value, sizeof(T), timeoutMs);
    }
    template <class T>
    int writeSDO(uint8_t nodeId, uint16_t index, uint8_t subIndex, T value, uint32_t timeoutMs) {
        return writeObject(nodeId, index, subIndex, TypeCode<T>::value, &value, sizeof(T),
                           timeoutMs);
    }

    // NMT, node state, raw frames.
    int setNodeState(uint8_t nodeId, revadida_NMTState command);
    int _requestNodeState(uint8_t nodeId);
    // Waits timeoutMs for the node's answer; when none was handled by then, waits until the
    // receive thread has handled everything the adapter had received by the window's end, and
    // counts an answer handled before that.
    int getNodeState(uint8_t nodeId, revadida_NodeState* state, uint32_t timeoutMs);
    // Returns once every frame this adapter had received at the call has been handled: 0. 1 when
    // the adapter was closed before that (or the call came from a callback on its receive thread).
    int drainReceived();
    static int _queryNodeState(uint8_t nodeId, revadida_NodeState* state);
    static int setLocalNodeState(revadida_NodeState state);
    int writeCanData(uint16_t cobId, const uint8_t* data, uint8_t len);
    int writeCanMsg(const _revadida_CanMsg* msg);

    // CiA 402 profile sequences, each under _devMutex for its whole length.
    int profilePositionControl(uint8_t nodeId, int32_t targetPos, uint32_t profileVelocity,
                               uint32_t profileAcceleration, uint32_t profileDeceleration,
                               bool relative, bool immediately, bool enabled);
    int profileVelocityControl(uint8_t nodeId, int32_t targetVelocity, uint32_t profileAcceleration,
                               uint32_t profileDeceleration, bool enabled);
    int profileTorqueControl(uint8_t nodeId, uint16_t torqueSlope, int16_t targetTorque,
                             bool enabled);
    int stopControl(uint8_t nodeId);

    // At library unload, after every Director was closed: stops the stack's timer thread.
    static void stopStack();

    // Makes the pair the stack's current adapter (takes the stack critical section); type says
    // whether a frame the adapter refused may still have reached the bus.
    static void setDevDesc(uint8_t devIndex, candrv::Director* handle, revadida_DeviceType type);
    static int setSendDataCallBack(revadida_DataCallBack callback);
    static int setReceiveDataCallBack(revadida_DataCallBack callback);
    static int setReceivePDOCallback(revadida_PDOCallback callback);
    // Reports a frame handed to an adapter to the send callback.
    static void notifySent(uint8_t devIndex, const _revadida_CanMsg& frame);

    // false (and one error line with text) unless result is 0.
    static bool isSuccess(int result, const std::string& text);

private:
    void handleCanMsg(struct_CO_Data* d);
    // Sends record on this adapter's handle (the caller holds what keeps it open); a request to
    // a node's SDO server is noted as another client's (mastersdoclient.h) before any answer to
    // it can be taken. 0, or kFrameRefused.
    int sendOnOwnHandle(const _revadida_CanMsg& record);
    // Caller holds _devMutex: false when this Director has been closed, else it becomes the
    // stack's current adapter.
    bool address();
    // Runs sequence() under _devMutex with this adapter addressed; 1 when closed.
    template <class Sequence>
    int runSequence(Sequence sequence);

    const uint8_t devIndex_;
    candrv::Director* handle_ = nullptr;  // written under _devMutex (and sendGuard_ at close)
    revadida_DeviceType type_ = REVADIDA_DEV_CONTROLCAN;  // written under _devMutex at open
    // Cleared under stopMutex_ (and read without it by the loop); stopCv_ ends the receive
    // thread's sleep after a failed read. stopMutex_ is a leaf lock.
    std::atomic<bool> running_{false};
    std::mutex stopMutex_;
    std::condition_variable stopCv_;
    std::thread thread_;
    ReceiveHorizon horizon_;
    bool closed_ = false;  // guarded by _devMutex and sendGuard_
    std::shared_mutex sendGuard_;
};

}  // namespace revadida
