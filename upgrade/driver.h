// The protocol engine of one device index: builds the boot-loader requests and the few CANopen
// requests an upgrade needs (node guarding, the SDO upload of two strings, the guard write),
// sends them through its device, waits for the decoded replies, and runs the upgrade of one
// firmware image on a thread of its own, reporting through the upgrade callback.
//
// Threads: the exports call it from the host's threads (and from inside callbacks); the upgrade
// thread runs upgradeThread(). m_mutex (the driver mutex) makes each step one: a plain send, a
// request's send and the whole wait for its reply, or a whole node check, so no other frame of
// this index goes out and no other request clears a reply key in between. No callback runs
// while it is held: the frames of a step are reported after it, in bus order (sendreports.h).
// Every wait under it ends by its deadline. It is handed over in turn (fairmutex.h), so another
// thread's send during an upgrade goes out after the step in progress. m_lifeMutex serialises
// opening and closing the device; m_threadMutex guards the upgrade thread object and is held while
// that thread is joined (the upgrade thread never takes it). m_stop is atomic; m_sleepMutex only
// pairs it with m_sleepChanged. Lock order: the index's lifecycle lock (upgradeapi.cpp), then
// m_threadMutex (then m_sleepMutex) or m_lifeMutex (then the device's locks); m_mutex before the
// device's locks and the ticket mutex of m_reports. m_mutex is never taken with m_threadMutex or
// m_lifeMutex.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fairmutex.h"
#include "idevice.h"
#include "sendreports.h"
#include "upgrade.h"

namespace upgrade {

class Driver {
public:
    explicit Driver(std::shared_ptr<IDevice> device);
    // Stops and joins the upgrade thread and closes the device.
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // The enumerations of the interface arrive as plain ints: a host may pass any value.
    int initDLL(int devIndex, int canIndex, int baudKbps);
    // Stops and joins the upgrade thread, then closes the device: its result.
    int freeDLL();
    // A plain frame: the send, then its report to the send callback (also when the send failed).
    // 0 or 100.
    int writeData(const _upgrade_CanMsg& msg);
    int nodeCheck(unsigned nodeId, char* text, upgrade_FMType* fmType, upgrade_MotorType* motorType,
                  unsigned timeoutMs);
    int execute(unsigned nodeId, int target);
    // Ends an upgrade still running, then starts a new upgrade thread; 0. Not from inside a
    // callback (the exports refuse that).
    int upgrade(unsigned nodeId, int motorType, const std::wstring& firmwareFile, int frameDelayUs);
    // Raises the stop flag and joins the upgrade thread; 0. Not from inside a callback.
    int stopUpgrade();
    // Raises the stop flag only: the run ends with state 3 at its next test of the flag.
    void raiseStop();
    // Returns once a running upgrade callback has finished (see callbackslot.h).
    static int setUpgradeCallFunction(upgrade_UpgradeCallFunction fn);

    // True on this driver's receive thread, which delivers the replies its requests wait for.
    bool onReceiveThread() const { return m_device->onReceiveThread(); }

    // The protocol's steps (Algorithms of the upgrade): statuses 0, 5 (no reply in time) or 100.
    int getHeartBeat(unsigned nodeId, bool* alive, unsigned timeoutMs);
    // The device name (0x1008) and hardware version (0x1009): 14 bytes into out, only when the
    // initiate and both segments were answered.
    int getDeviceName(unsigned nodeId, char* out, unsigned timeoutMs);
    int getHardwareVersion(unsigned nodeId, char* out, unsigned timeoutMs);
    int getSDOUploadInit(unsigned nodeId, uint16_t index, uint32_t* size, unsigned timeoutMs);
    int getSDOUploadSegment1(unsigned nodeId, uint8_t* out, unsigned timeoutMs);
    int getSDOUploadSegment2(unsigned nodeId, uint8_t* out, unsigned timeoutMs);
    int enterApp(unsigned nodeId);
    // The guard write, then the switch frame: the switch frame's status.
    int enterBoot(unsigned nodeId);
    // The guard write alone.
    int enterBootMode(unsigned nodeId);
    int erase(unsigned nodeId, uint32_t size, unsigned timeoutMs);
    int prepareToWrite(unsigned nodeId, uint32_t offset, unsigned timeoutMs);
    // One chunk at offset: prepare, data frames, checksum. 0 also when the stop flag cut the
    // chunk short (the caller tests the flag).
    int write(unsigned nodeId, uint32_t offset, const uint8_t* data, unsigned len, int frameDelayUs,
              unsigned timeoutMs);

    static _upgrade_CanMsg generateMsg(uint32_t id, const uint8_t* data, int len);

    // A plain frame on id with len bytes of data, sent as writeData sends it.
    int writeDataHelper(uint32_t id, const uint8_t* data, int len);
    // The same frame with key (keyId, keyKind) marked not ready before it goes out; reported
    // only when it went out. The caller waits for the key within the same step.
    int writeDataHelper(uint32_t keyId, uint32_t keyKind, uint32_t id, const uint8_t* data,
                        int len);

private:
    // The frames a step sent, with their tickets, to be reported once it ended.
    using SentFrames = std::vector<std::pair<uint64_t, _upgrade_CanMsg>>;
    // Runs body as one step under m_mutex, then reports the frames it sent. A step inside a step
    // of the same driver on the same thread becomes part of it.
    int exclusive(const std::function<int()>& body);
    // Inside a step: sends msg and notes it for the report (a failed send too when reportFailure).
    int sendInStep(const _upgrade_CanMsg& msg, bool reportFailure);
    int sendKeyed(uint32_t keyId, uint32_t keyKind, const _upgrade_CanMsg& msg);
    // A request whose key is marked not ready before it goes out; then the wait for its value.
    template <class T>
    int requestGetResult(uint32_t keyId, uint32_t keyKind, const _upgrade_CanMsg& msg, T& out,
                         unsigned timeoutMs);
    // The same for a status reply: 0 success, 100 refused or no reply in time.
    int requestSetResult(uint32_t keyId, uint32_t keyKind, const _upgrade_CanMsg& msg,
                         unsigned timeoutMs);
    int uploadSegment(unsigned nodeId, uint8_t request, uint32_t kind, uint8_t* out,
                      unsigned timeoutMs);
    int uploadString(unsigned nodeId, uint16_t index, char* out, unsigned timeoutMs);

    void upgradeThread(unsigned nodeId, int motorType, const std::wstring& path, int frameDelayUs);
    static void report(upgrade_UpgradeState state, int progress, const char* text);
    // False when the stop flag was raised before the time was up.
    bool sleepUnlessStopped(std::chrono::milliseconds duration);
    bool stopRaised() const { return m_stop.load(); }

    std::shared_ptr<IDevice> m_device;
    FairMutex m_mutex;
    SendReports m_reports;
    std::mutex m_lifeMutex;
    std::mutex m_threadMutex;
    std::thread m_upgradeThread;
    std::atomic<bool> m_stop{false};
    std::mutex m_sleepMutex;
    std::condition_variable m_sleepChanged;

    inline static CallbackSlot<upgrade_UpgradeCallFunction, 2> m_func;
};

}  // namespace upgrade
