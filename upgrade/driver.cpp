/*
 * Driver carries out the requests of one device index over its IDevice: plain and keyed sends,
 * request/reply exchanges with timeouts, the SDO reads of a node check, the boot-loader flash
 * requests, and a whole firmware upgrade on its own thread. Every send runs inside exclusive(). It
 * holds m_mutex for the step, records the step in tlStep so nested calls on this thread run
 * directly, and delivers one report ticket per sent frame after the lock is released. Keyed sends
 * let the device prepare the reply key before the frame goes out, and waitResult then waits for
 * that key up to a deadline. m_lifeMutex serialises open and close, and m_threadMutex guards the
 * upgrade thread, which m_stop and the sleep condition stop.
 */
#include "driver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bootframes.h"
#include "bootprotocol.h"
#include "consoleline.h"
#include "firmwarefile.h"
#include "utilitytool.h"

namespace upgrade {

namespace bp = bootprotocol;

namespace {

// The step in progress on this thread (no callback runs inside a step, so at most one).
struct Step {
    // Marks the driver whose step runs on this thread, so a nested exclusive() on the same driver
    // runs its body without locking again.
    const Driver* driver = nullptr;
    // Points at the outermost exclusive() call's local list; sendInStep appends each reported
    // frame and its ticket there.
    std::vector<std::pair<uint64_t, _upgrade_CanMsg>>* frames = nullptr;
};
thread_local Step tlStep;

// These are the CANopen SDO identifiers: requests go to 0x600 + node and replies come on 0x580 +
// node, so node 5 uses 0x605 and 0x585.
constexpr uint32_t kSdoRequestBase = 0x600;
constexpr uint32_t kSdoReplyBase = 0x580;
constexpr uint8_t kSdoUploadRequest = 0x40;
// Segment requests alternate the toggle bit; the first segment uses 0x60 and the second 0x70.
constexpr uint8_t kSdoSegmentRequestToggle0 = 0x60;
constexpr uint8_t kSdoSegmentRequestToggle1 = 0x70;
constexpr uint8_t kSdoDownload4Bytes = 0x23;
constexpr uint16_t kDeviceNameIndex = 0x1008;
constexpr uint16_t kHardwareVersionIndex = 0x1009;

// This is the short wait for the guarding reply that nodeCheck uses to tell the application from
// the boot loader.
constexpr unsigned kGuardingWaitMs = 100;
constexpr unsigned kNodeCheckWaitMs = 100;
// This wait is for the replies to erase, prepare and checksum, which can take long on the node's
// flash.
constexpr unsigned kFlashReplyWaitMs = 3000;
constexpr std::chrono::milliseconds kSwitchPause{500};
constexpr std::chrono::milliseconds kStartPause{500};
constexpr size_t kTextBytes = 29;   // the host's text buffer: 28 characters and the zero
constexpr size_t kStringPart = 14;  // bytes of a string read in two SDO segments
// The erase request holds 32 bits, so larger images are rejected before the uint32_t cast.
constexpr uint64_t kMaxImageBytes = 0xFFFFFFFFu;

}  // namespace

Driver::Driver(std::shared_ptr<IDevice> device) : m_device(std::move(device)) {}

// The upgrade thread is stopped and joined before the members it uses go away.
Driver::~Driver() { stopUpgrade(); }

int Driver::setUpgradeCallFunction(upgrade_UpgradeCallFunction fn) {
    m_func.set(fn);
    return kSuccess;
}

int Driver::exclusive(const std::function<int()>& body) {
    // This thread is already inside a step of this driver, so the body runs at once. Its frames
    // join the outer step's list and are reported when that step ends.
    if (tlStep.driver == this) return body();
    SentFrames frames;
    // Every ticket taken is reported, also when the step fails with an exception: a ticket left
    // behind would hold up every later report of this index.
    const auto reportAll = [&] {
        for (const auto& [ticket, msg] : frames) m_reports.deliver(ticket, msg);
    };
    int status = kFailure;
    try {
        std::lock_guard<FairMutex> lock(m_mutex);
        struct Enter {
            Enter(const Driver* driver, SentFrames* frames) { tlStep = {driver, frames}; }
            ~Enter() { tlStep = {}; }
            Enter(const Enter&) = delete;
            Enter& operator=(const Enter&) = delete;
        } enter(this, &frames);
        // When this block is left, the lock is released, so every report below runs after m_mutex
        // is free.
        status = body();
    } catch (...) {
        reportAll();
        throw;
    }
    reportAll();
    return status;
}

// Call this only from inside exclusive(), because tlStep.frames must point at the running step's
// list.
int Driver::sendInStep(const _upgrade_CanMsg& msg, bool reportFailure) {
    const int status = m_device->writeData(msg) == kSuccess ? kSuccess : kFailure;
    // Tickets are taken in send order, one per reported frame. Keyed requests pass false, so a
    // request that failed to go out is not reported.
    if (status == kSuccess || reportFailure) tlStep.frames->emplace_back(m_reports.take(), msg);
    return status;
}

int Driver::initDLL(int devIndex, int canIndex, int baudKbps) {
    // The lock keeps an open from overlapping a close of the same device.
    std::lock_guard<std::mutex> lock(m_lifeMutex);
    return m_device->openDevice(devIndex, canIndex, baudKbps) == kSuccess ? kSuccess : kFailure;
}

int Driver::freeDLL() {
    // The upgrade thread is stopped first, so it no longer sends while the device closes.
    stopUpgrade();
    std::lock_guard<std::mutex> lock(m_lifeMutex);
    return m_device->closeDevice();
}

// Builds a data frame with sendType 1. len must be 0 to the size of msg.data; the bytes are copied
// without a check, and data may be null only when len is 0.
_upgrade_CanMsg Driver::generateMsg(uint32_t id, const uint8_t* data, int len) {
    _upgrade_CanMsg msg{};
    msg.id = id;
    msg.timeStamp = 0;
    msg.sendType = 1;
    msg.remote = 0;
    msg.extended = 0;
    msg.len = uint8_t(len);
    if (len > 0) std::memcpy(msg.data, data, size_t(len));
    return msg;
}

int Driver::writeData(const _upgrade_CanMsg& msg) {
    // A plain frame is reported also when its send failed.
    return exclusive([&] { return sendInStep(msg, true); });
}

int Driver::writeDataHelper(uint32_t id, const uint8_t* data, int len) {
    return writeData(generateMsg(id, data, len));
}

int Driver::writeDataHelper(uint32_t keyId, uint32_t keyKind, uint32_t id, const uint8_t* data,
                            int len) {
    return sendKeyed(keyId, keyKind, generateMsg(id, data, len));
}

int Driver::sendKeyed(uint32_t keyId, uint32_t keyKind, const _upgrade_CanMsg& msg) {
    return exclusive([&] {
        // The device prepares its slot for the reply under this key before the request goes out,
        // so the reply cannot arrive ahead of it.
        m_device->handleBeforeWrite(keyId, keyKind);
        return sendInStep(msg, false);
    });
}

template <class T>
int Driver::requestGetResult(uint32_t keyId, uint32_t keyKind, const _upgrade_CanMsg& msg, T& out,
                             unsigned timeoutMs) {
    // The send and the whole wait are one step: no other request of this index can clear the
    // key and take the reply in between.
    return exclusive([&] {
        const int status = sendKeyed(keyId, keyKind, msg);
        if (status != kSuccess) return status;
        // The deadline counts from after the send, not from the call.
        const auto deadline = IDevice::Clock::now() + std::chrono::milliseconds(timeoutMs);
        // A timeout gives kNoReply; other statuses come only from the failed send.
        return m_device->waitResult(keyId, keyKind, out, deadline) ? int(kSuccess) : int(kNoReply);
    });
}

int Driver::requestSetResult(uint32_t keyId, uint32_t keyKind, const _upgrade_CanMsg& msg,
                             unsigned timeoutMs) {
    bool ok = false;
    const int status = requestGetResult(keyId, keyKind, msg, ok, timeoutMs);
    // For set-type requests, both a missing reply and a refused one (ok false) become kFailure.
    if (status == kNoReply) return kFailure;
    if (status != kSuccess) return status;
    return ok ? kSuccess : kFailure;
}

// Sends a remote frame of length 1 on the guarding identifier. Any reply under the key counts as
// alive, and *alive is left untouched otherwise.
int Driver::getHeartBeat(unsigned nodeId, bool* alive, unsigned timeoutMs) {
    _upgrade_CanMsg msg = generateMsg(kGuardingBase + nodeId, nullptr, 0);
    msg.remote = 1;
    msg.len = 1;
    bool answered = false;
    const int status =
        requestGetResult(kGuardingBase + nodeId, kGuardingKind, msg, answered, timeoutMs);
    if (status == kSuccess) *alive = true;
    return status;
}

int Driver::getSDOUploadInit(unsigned nodeId, uint16_t index, uint32_t* size, unsigned timeoutMs) {
    // The upload initiate request carries the command byte, the index low byte first, and
    // sub-index 0; the size announced in the reply goes to *size.
    const uint8_t data[8] = {kSdoUploadRequest, uint8_t(index), uint8_t(index >> 8), 0, 0, 0, 0, 0};
    return requestGetResult(kSdoReplyBase + nodeId, kSdoInitKind,
                            generateMsg(kSdoRequestBase + nodeId, data, 8), *size, timeoutMs);
}

int Driver::uploadSegment(unsigned nodeId, uint8_t request, uint32_t kind, uint8_t* out,
                          unsigned timeoutMs) {
    const uint8_t data[8] = {request, 0, 0, 0, 0, 0, 0, 0};
    SegmentBytes bytes{};
    const int status =
        requestGetResult(kSdoReplyBase + nodeId, kind,
                         generateMsg(kSdoRequestBase + nodeId, data, 8), bytes, timeoutMs);
    // out is written only on success.
    if (status == kSuccess) std::memcpy(out, bytes.data(), bytes.size());
    return status;
}

int Driver::getSDOUploadSegment1(unsigned nodeId, uint8_t* out, unsigned timeoutMs) {
    return uploadSegment(nodeId, kSdoSegmentRequestToggle0, kSdoSegment1Kind, out, timeoutMs);
}

int Driver::getSDOUploadSegment2(unsigned nodeId, uint8_t* out, unsigned timeoutMs) {
    return uploadSegment(nodeId, kSdoSegmentRequestToggle1, kSdoSegment2Kind, out, timeoutMs);
}

int Driver::uploadString(unsigned nodeId, uint16_t index, char* out, unsigned timeoutMs) {
    return exclusive([&] {
        uint32_t announced = 0;
        uint8_t bytes[2 * std::tuple_size<SegmentBytes>::value];
        int status = getSDOUploadInit(nodeId, index, &announced, timeoutMs);
        if (status == kSuccess) status = getSDOUploadSegment1(nodeId, bytes, timeoutMs);
        // The second segment is placed 7 bytes into the buffer, after the first segment's data.
        if (status == kSuccess) status = getSDOUploadSegment2(nodeId, bytes + 7, timeoutMs);
        // out must hold the whole buffer; nothing is copied unless all three exchanges succeeded.
        if (status == kSuccess) std::memcpy(out, bytes, sizeof bytes);
        return status;
    });
}

int Driver::getDeviceName(unsigned nodeId, char* out, unsigned timeoutMs) {
    return uploadString(nodeId, kDeviceNameIndex, out, timeoutMs);
}

int Driver::getHardwareVersion(unsigned nodeId, char* out, unsigned timeoutMs) {
    return uploadString(nodeId, kHardwareVersionIndex, out, timeoutMs);
}

int Driver::nodeCheck(unsigned nodeId, char* text, upgrade_FMType* fmType,
                      upgrade_MotorType* motorType, unsigned timeoutMs) {
    // One step: the SDO uploads of two threads checking the same node would mix their segments,
    // and the boot loader answers every node's query under one key.
    return exclusive([&] {
        bool alive = false;
        // The result is not checked: only alive decides which branch follows, and a node with no
        // guarding reply is queried as a boot loader.
        getHeartBeat(nodeId, &alive, kGuardingWaitMs);
        if (alive) {
            // The name and version stay "----" when their reads fail, so a node that answers
            // guarding but not SDO still passes.
            char name[64] = "----";
            char version[64] = "----";
            getDeviceName(nodeId, name, timeoutMs);
            getHardwareVersion(nodeId, version, timeoutMs);
            // Each part is cut to 14 bytes, so the joined text is at most 28 characters plus the
            // zero and fits the host's 29-byte buffer.
            std::string joined(name, strnlen(name, kStringPart));
            joined.append(version, strnlen(version, kStringPart));
            std::memcpy(text, joined.c_str(), joined.size() + 1);
            *fmType = UPGRADE_FM_APPLICATION;
            *motorType = UPGRADE_MOTOR_REVADIDA;
            return kSuccess;
        }
        _NodeInfo info{};
        const FrameBytes query = bootframes::query();
        // The query goes to the node's own identifier, and the reply is awaited under kReplyId and
        // the node-info key.
        if (requestGetResult(bp::kReplyId, kNodeInfoKind, generateMsg(nodeId, query.data(), 8),
                             info, timeoutMs) != kSuccess)
            return kFailure;
        std::snprintf(text, kTextBytes, "rl.v%02X.%02X.%02X.%02X", unsigned(info.version >> 24),
                      unsigned((info.version >> 16) & 0xFF), unsigned((info.version >> 8) & 0xFF),
                      unsigned(info.version & 0xFF));
        *fmType = info.mode == bp::kModeBootLoader ? UPGRADE_FM_BOOTLOADER : UPGRADE_FM_APPLICATION;
        *motorType = UPGRADE_MOTOR_BOOTLOADER;
        return kSuccess;
    });
}

int Driver::enterBootMode(unsigned nodeId) {
    const uint32_t guard = bp::kGuardValue;
    // This is an expedited 4-byte SDO download to the guard object. The index is sent low byte
    // first, then the sub-index, then the guard value little-endian in bytes 4 to 7.
    const uint8_t data[8] = {
        kSdoDownload4Bytes,   uint8_t(bp::kGuardIndex), uint8_t(bp::kGuardIndex >> 8),
        bp::kGuardSubIndex,   uint8_t(guard),           uint8_t(guard >> 8),
        uint8_t(guard >> 16), uint8_t(guard >> 24)};
    return writeDataHelper(kSdoRequestBase + nodeId, data, 8);
}

int Driver::enterBoot(unsigned nodeId) {
    return exclusive([&] {
        // The result is not checked. Both frames go out in one step, so no other frame of this
        // index comes between the guard and the switch.
        enterBootMode(nodeId);
        return writeDataHelper(nodeId, bootframes::switchToBootLoader().data(), 8);
    });
}

int Driver::enterApp(unsigned nodeId) {
    // This is a plain frame; no reply is awaited.
    return writeDataHelper(nodeId, bootframes::startApplication().data(), 8);
}

int Driver::execute(unsigned nodeId, int target) {
    switch (target) {
        case UPGRADE_FM_BOOTLOADER:
            return enterBoot(nodeId);
        case UPGRADE_FM_APPLICATION:
            return enterApp(nodeId);
    }
    printLine("[upgrade]execute: unknown target:" + std::to_string(target));
    return kFailure;
}

int Driver::erase(unsigned nodeId, uint32_t size, unsigned timeoutMs) {
    return requestSetResult(bp::kReplyId, kEraseKind,
                            generateMsg(nodeId, bootframes::erase(size).data(), 8), timeoutMs);
}

int Driver::prepareToWrite(unsigned nodeId, uint32_t offset, unsigned timeoutMs) {
    return requestSetResult(bp::kReplyId, kPrepareKind,
                            generateMsg(nodeId, bootframes::prepare(offset).data(), 8), timeoutMs);
}

int Driver::write(unsigned nodeId, uint32_t offset, const uint8_t* data, unsigned len,
                  int frameDelayUs, unsigned timeoutMs) {
    // Every chunk is preceded by a prepare request for its offset, which the node must accept.
    int status = prepareToWrite(nodeId, offset, timeoutMs);
    if (status != kSuccess) {
        printLine("[upgrade]prepare to write failed");
        return status;
    }
    const unsigned frames = bootframes::dataFrameCount(len);
    for (unsigned i = 0; i < frames; ++i) {
        status = writeDataHelper(nodeId, bootframes::dataFrame(data, len, i).data(), 8);
        // The stop check and the pause come only after full consecutive frames, so single, first
        // and last frames go out without delay.
        if (bootframes::isFullConsecutiveFrame(len, i)) {
            // The upgrade thread checks stopRaised right after write() returns, so it still
            // reports the stop.
            if (stopRaised()) return kSuccess;  // the chunk stays unfinished, no checksum
            if (frameDelayUs > 0)
                std::this_thread::sleep_for(std::chrono::microseconds(frameDelayUs));
        }
        // A failed send is noticed only after the pause above.
        if (status != kSuccess) {
            printLine("[upgrade]write failed");
            return status;
        }
    }
    // The CRC covers the chunk's bytes only. The node answers the checksum request with its
    // status, and kStatusRefused gives kFailure.
    const uint16_t crc = UtilityTool::xModemCrc16(data, len);
    return requestSetResult(bp::kReplyId, kChecksumKind,
                            generateMsg(nodeId, bootframes::checksum(crc).data(), 8), timeoutMs);
}

void Driver::report(upgrade_UpgradeState state, int progress, const char* text) {
    // Runs the host's upgrade callback; nothing happens while none is set.
    m_func.call(state, progress, text);
}

void Driver::raiseStop() {
    {
        std::lock_guard<std::mutex> lock(m_sleepMutex);
        // The flag is set under m_sleepMutex, so a sleeper that has just checked it cannot miss
        // the notification.
        m_stop.store(true);
    }
    m_sleepChanged.notify_all();
}

bool Driver::sleepUnlessStopped(std::chrono::milliseconds duration) {
    std::unique_lock<std::mutex> lock(m_sleepMutex);
    // Returns true when the whole duration passed and false as soon as a stop is raised.
    return !m_sleepChanged.wait_for(lock, duration, [this] { return m_stop.load(); });
}

int Driver::upgrade(unsigned nodeId, int motorType, const std::wstring& firmwareFile,
                    int frameDelayUs) {
    std::lock_guard<std::mutex> lock(m_threadMutex);
    // A running upgrade is stopped and joined before the new one starts, and m_stop is cleared
    // only after the join.
    raiseStop();
    if (m_upgradeThread.joinable()) m_upgradeThread.join();
    m_stop.store(false);
    // std::thread copies the arguments, so the thread's path refers to its own copy of
    // firmwareFile.
    m_upgradeThread =
        std::thread(&Driver::upgradeThread, this, nodeId, motorType, firmwareFile, frameDelayUs);
    return kSuccess;
}

int Driver::stopUpgrade() {
    // The stop is raised before taking m_threadMutex, so a running thread ends while this call
    // waits for the lock.
    raiseStop();
    std::lock_guard<std::mutex> lock(m_threadMutex);
    if (m_upgradeThread.joinable()) m_upgradeThread.join();
    return kSuccess;
}

void Driver::upgradeThread(unsigned nodeId, int motorType, const std::wstring& path,
                           int frameDelayUs) {
    const auto fail = [](const char* text) { report(UPGRADE_STATE_FAILED, 0, text); };
    const auto stopped = [] { report(UPGRADE_STATE_STOPPED, 0, "Manual stop!"); };

    report(UPGRADE_STATE_STARTED, 0, "");
    report(UPGRADE_STATE_PROGRESS, 0, "revadida enter boot mode");
    // For this motor type the guard value is written first, and the pause that follows can be cut
    // short by a stop.
    if (motorType == UPGRADE_MOTOR_REVADIDA) {
        if (enterBootMode(nodeId) != kSuccess)
            return fail("Revadida motor fails to enter boot mode!");
        if (!sleepUnlessStopped(kSwitchPause)) return stopped();
    }
    char text[kTextBytes] = {};
    upgrade_FMType fm = UPGRADE_FM_APPLICATION;
    upgrade_MotorType motor = UPGRADE_MOTOR_BOOTLOADER;
    printLine("[upgrade]check node...");
    // The first check tells whether the node already runs the boot loader.
    if (nodeCheck(nodeId, text, &fm, &motor, kNodeCheckWaitMs) != kSuccess)
        return fail("Node checked failed!");
    if (stopRaised()) return stopped();
    if (fm != UPGRADE_FM_BOOTLOADER) {
        report(UPGRADE_STATE_PROGRESS, 0, "switch from app mode to boot mode");
        if (enterBoot(nodeId) != kSuccess)
            return fail("Failed to switch from app mode to boot mode!");
    }
    // The pause comes after the switch, and also when no switch was needed.
    if (!sleepUnlessStopped(kSwitchPause)) return stopped();

    FirmwareFile file;
    if (!file.open(path)) return fail("Failed to open the firmware file!");
    const uint64_t size = file.size();
    printLine("[upgrade]file open success, file size:" + std::to_string(size));
    // The erase request carries 32 bits, and an empty image would erase the application.
    if (size == 0 || size > kMaxImageBytes) return fail("Firmware file is empty or too large!");

    printLine("[upgrade]check node...");
    // The second check must see the boot loader, or the upgrade fails before erasing.
    if (nodeCheck(nodeId, text, &fm, &motor, kNodeCheckWaitMs) != kSuccess)
        return fail("Node check failed!");
    if (fm != UPGRADE_FM_BOOTLOADER) return fail("Not in boot mode!");
    if (stopRaised()) return stopped();
    if (erase(nodeId, uint32_t(size), kFlashReplyWaitMs) != kSuccess)
        return fail("Failed to erase data!");
    report(UPGRADE_STATE_PROGRESS, 0, "");

    std::vector<uint8_t> chunk(bp::kChunkBytes);
    for (uint64_t offset = 0; offset < size;) {
        if (stopRaised()) return stopped();
        // Offsets are multiples of the chunk size, and only the last chunk is shorter; for 2500
        // bytes the chunks are 1024, 1024 and 452.
        const size_t wanted = size_t(std::min<uint64_t>(bp::kChunkBytes, size - offset));
        const long count = file.read(chunk.data(), wanted);
        // A file that shrank or cannot be read any more must not pass for a whole image.
        if (count != long(wanted)) return fail("Failed to read the firmware file!");
        if (write(nodeId, uint32_t(offset), chunk.data(), unsigned(count), frameDelayUs,
                  kFlashReplyWaitMs) != kSuccess)
            return fail("Failed to write flash data!");
        if (stopRaised()) return stopped();
        // Progress uses the offset before this chunk is added; for 2500 bytes it reports 0, 40 and
        // 81, then 100 at the end.
        report(UPGRADE_STATE_PROGRESS, int(offset * 100 / size), "");
        offset += uint64_t(count);
    }
    // The result is not checked, and the pause that follows cannot be cut short by a stop.
    enterApp(nodeId);
    std::this_thread::sleep_for(kStartPause);
    report(UPGRADE_STATE_PROGRESS, 100, "upgrade success!");
    report(UPGRADE_STATE_SUCCESS, 100, "upgrade success!");
}

}  // namespace upgrade
