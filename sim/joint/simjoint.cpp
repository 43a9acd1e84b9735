/*
 * Simulates one CANopen joint drive on a frame bus. Frames come in through receive, time moves
 * through tick, and every outgoing frame passes through send to the sink given at construction.
 * The object dictionary od_ is shared by the SDO server, the PDO engine and the drive controller,
 * and hooks set in the constructor route its write checks and write notices back here. From here
 * they are forwarded to the PDO engine, the drive and the set-point record. The boot loader sees
 * incoming frames before the application does. Fault settings in faults_, changed through control,
 * drop, delay, repeat or flood frames and alter SDO answers.
 */
#include "simjoint.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bootprotocol.h"
#include "jointobjects.h"
#include "jointprotocol.h"
#include "mitframes.h"

namespace simjoint {

namespace {

constexpr uint32_t kSaveSignature = 0x65766173;     // "save"
constexpr uint32_t kRestoreSignature = 0x64616F6C;  // "load"

// Prints 0x followed by at least digits upper-case hex digits, so hex(0x81, 4) gives 0x0081.
std::string hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, unsigned(value));
    return text;
}

}  // namespace

SimJoint::SimJoint(const JointConfig& config, FrameSink sink)
    : nodeId_(config.nodeId),
      preset_(config.preset),
      strictReset_(config.strictReset),
      sink_(std::move(sink)),
      sdo_(od_),
      pdo_(od_),
      faults_(config.faults),
      boot_(config.nodeId),
      random_(config.randomSeed) {
    buildJointDictionary(od_, preset_, nodeId_);
    // The dictionary is filled before the drive is built on it.
    drive_ = std::make_unique<DriveControl>(od_, preset_, nodeId_, Micros(0));
    drive_->setEmergency([this](uint16_t code) { emergency(code); });
    // checkWrite can refuse a write with an abort code, and written reacts to a write that was
    // accepted.
    od_.setWriteCheck(
        [this](const ObjectEntry& e, const std::vector<uint8_t>& b) { return checkWrite(e, b); });
    od_.setWriteNotice([this](const ObjectEntry& e) { written(e); });
    // The error history holds as many entries as 0x1003:0 counts; the others have no data.
    od_.setReadCheck([this](const ObjectEntry& e) {
        const bool pastHistory =
            e.index == obj::kErrorHistory && e.subIndex > od_.getUInt(obj::kErrorHistory, 0);
        return pastHistory ? abort_code::kNoData : 0u;
    });
    // Fault settings reach the SDO server this way, forcing an abort code or one extra byte on
    // chosen objects.
    sdo_.setAbortOverride(
        [this](uint16_t index, uint8_t sub) { return faults_.abortFor(index, sub); });
    sdo_.setLengthOverride(
        [this](uint16_t index, uint8_t sub) { return faults_.wrongLengthFor(index, sub); });
}

void SimJoint::log(const std::string& text) const {
    if (log_) log_("joint " + std::to_string(nodeId_) + ": " + text);
}

void SimJoint::powerOn(Micros now) {
    now_ = now;
    drive_->advance(now);
    bootUp();
}

// Power-on and both kinds of reset share this step. It clears SDO, heartbeat-consumer and guarding
// state, restarts PDO timing and NMT, then sends the boot-up message carrying state Initialising
// on the node's error-control id.
void SimJoint::bootUp() {
    sdo_.reset();
    heartbeats_.reset();
    guarded_ = false;
    pdo_.reset(now_);
    nmt_.bootUp(now_);
    JointFrame frame;
    frame.id = cob::kErrorControl + nodeId_;
    frame.length = 1;
    frame.data[0] = uint8_t(NmtState::Initialising);
    send(frame);
    log("boot-up");
}

uint32_t SimJoint::checkWrite(const ObjectEntry& entry, const std::vector<uint8_t>& bytes) {
    // The bytes are read as an unsigned 32-bit value for the signature and guard checks below.
    const uint32_t value = uint32_t(decodeInt(ValueType::UInt32, bytes));
    // Storing and restoring only accept their own signature on sub-index 1.
    if (entry.index == obj::kStoreParameters && entry.subIndex == 1 && value != kSaveSignature)
        return abort_code::kCannotStore;
    if (entry.index == obj::kRestoreDefaults && entry.subIndex == 1 && value != kRestoreSignature)
        return abort_code::kCannotStore;
    // The sync counter overflow can only change while the cycle period is 0, and its value must be
    // 0 or lie between 2 and 240.
    if (entry.index == obj::kSyncCounterOverflow && od_.getUInt(obj::kCyclePeriod, 0) != 0)
        return abort_code::kDeviceState;
    if (entry.index == obj::kSyncCounterOverflow && (bytes[0] == 1 || bytes[0] > 240))
        return abort_code::kValueRange;
    if (entry.index == bootprotocol::kGuardIndex && value != bootprotocol::kGuardValue)
        return abort_code::kValueRange;
    // The PDO checks run before the drive's, and the first nonzero code is returned.
    if (uint32_t code = pdo_.checkWrite(entry, bytes)) return code;
    return drive_->checkWrite(entry, bytes);
}

void SimJoint::written(const ObjectEntry& entry) {
    switch (entry.index) {
        case obj::kStoreParameters:
            od_.saveAll();
            // After a valid signature write, sub-index 1 reads back 1.
            od_.setInt(obj::kStoreParameters, 1, 1);
            log("parameters stored");
            return;
        case obj::kRestoreDefaults:
            od_.restoreFactory();
            od_.setInt(obj::kRestoreDefaults, 1, 1);
            // The restored defaults only take effect when the next full reset or power cycle loads
            // them.
            restorePending_ = true;
            log("factory parameters restored (valid after reset)");
            return;
        case obj::kProducerHeartbeat:
            nmt_.restartHeartbeat(now_);
            return;
        case bootprotocol::kGuardIndex:
            boot_.arm();
            log("boot-loader switch armed");
            return;
        default:
            break;
    }
    // Each mode starts with its mode of operation: its set-points are a new stream.
    if (entry.index == obj::kModesOfOperation) setpoints_.reset();
    setpoints_.heard(entry.index, entry.subIndex, decodeInt(entry.type, entry.value));
    // Indices from the first RPDO communication object to the end of the TPDO mapping block go to
    // the PDO engine only, not to the drive.
    if (entry.index >= obj::kRpdoCommunication &&
        entry.index < obj::kTpdoMapping + obj::kPdoCount) {
        pdo_.parameterWritten(entry, now_);
        return;
    }
    const DriveState before = drive_->state();
    drive_->written(entry, now_);
    if (drive_->state() != before) {
        log(std::string("drive ") + driveStateName(before) + " -> " +
            driveStateName(drive_->state()));
    }
    // A write of the second impedance word completes a command built from both words.
    if (entry.index == obj::kImpedanceCommand2) mitFromWords();
}

// Packs both 32-bit words little-endian into one 8-byte payload, word 1 first, and decodes it
// exactly as a received frame would be.
void SimJoint::mitFromWords() {
    uint8_t data[8];
    const uint32_t w1 = uint32_t(od_.getUInt(obj::kImpedanceCommand1, 0));
    const uint32_t w2 = uint32_t(od_.getUInt(obj::kImpedanceCommand2, 0));
    for (int i = 0; i < 4; ++i) {
        data[i] = uint8_t(w1 >> (8 * i));
        data[4 + i] = uint8_t(w2 >> (8 * i));
    }
    mitReceived(decodeCanopenCommand(data, drive_->mitLimits()), false);
}

void SimJoint::mitReceived(const MitSetpoint& setpoint, bool customLayout) {
    setpoints_.heardImpedancePosition(setpoint.posField);
    // The position is recorded and a reply produced in every mode, but the command itself reaches
    // the drive only in mode 11.
    if (drive_->mode() == 11) drive_->mitCommand(setpoint, now_);
    drive_->advance(now_);
    if (customLayout) {
        send(encodeCustomReply(nodeId_, drive_->mitFeedback(), drive_->mitLimits()));
    } else {
        // The standard layout answers through a PDO event for the reply object, and the PDO engine
        // is told whether NMT is operational.
        pdo_.event(obj::kImpedanceReply1, now_, nmt_.state() == NmtState::Operational,
                   [this](const JointFrame& f) { send(f); });
    }
}

void SimJoint::emergency(uint16_t code) {
    // Code 0 is not logged but is still sent.
    if (code != 0) log("fault " + hex(code, 4));
    const uint32_t cobId = uint32_t(od_.getUInt(obj::kCobIdEmcy, 0));
    // No frame goes out when the emergency COB-ID is marked invalid or the node is stopped, but
    // the log entry above is still written.
    if ((cobId & cob::kInvalid) || nmt_.state() == NmtState::Stopped) return;
    JointFrame frame;
    frame.id = cobId & cob::kIdMask;
    frame.length = 8;
    frame.data[0] = uint8_t(code);
    frame.data[1] = uint8_t(code >> 8);
    frame.data[2] = uint8_t(od_.getUInt(obj::kErrorRegister, 0));
    send(frame);
}

void SimJoint::resetNode(bool communicationOnly) {
    if (communicationOnly) {
        // A communication reset reloads stored values only under strictReset_, passing true to
        // loadStored, whereas the full reset passes false.
        if (strictReset_) od_.loadStored(true);
    } else {
        // A full reset also reloads when factory defaults are pending, and it always resets the
        // drive.
        if (strictReset_ || restorePending_) od_.loadStored(false);
        restorePending_ = false;
        drive_->resetDrive(now_);
    }
    bootUp();
}

void SimJoint::powerCycle() {
    // The shaft keeps only its place within one turn: the raw position modulo the counts per turn,
    // kept non-negative. Sub-index 2 of the gear ratio gives the counts per turn, and 0 falls back
    // to 65536.
    if (preset_.forgetsTurnsAtPowerOn) {
        // Computed before the stored home offset comes back.
        const int64_t raw = od_.getInt(obj::kPositionActual, 0) - od_.getInt(obj::kHomeOffset, 0);
        const uint64_t resolution = od_.getUInt(obj::kGearRatio, 2);
        const int64_t perTurn = resolution > 0 ? int64_t(resolution) : 65536;
        // For example, raw -10 with 65536 counts per turn gives (-10 + 65536) % 65536 = 65526.
        drive_->placeShaft(double((raw % perTurn + perTurn) % perTurn), now_);
    }
    // Unlike resetNode, a power cycle always reloads the stored values.
    od_.loadStored(false);
    drive_->resetDrive(now_);
    restorePending_ = false;
    boot_.powerUp();
    bootUp();
}

void SimJoint::nmtCommand(uint8_t command) {
    switch (command) {
        case nmt::kStart:
            nmt_.setState(NmtState::Operational);
            // PDO timing restarts on entering operational.
            pdo_.reset(now_);
            log("NMT operational");
            break;
        case nmt::kStop:
            nmt_.setState(NmtState::Stopped);
            // A stopped node drops any SDO transfer in progress.
            sdo_.reset();
            log("NMT stopped");
            break;
        case nmt::kEnterPreOperational:
            nmt_.setState(NmtState::PreOperational);
            log("NMT pre-operational");
            break;
        case nmt::kResetNode:
            log("NMT reset node");
            resetNode(false);
            break;
        case nmt::kResetCommunication:
            log("NMT reset communication");
            resetNode(true);
            break;
        default:
            break;
    }
}

bool SimJoint::dropped() {
    // dropShare is the chance, between 0 and 1, that a frame is lost. Each call draws one number
    // from random_, for incoming and outgoing frames alike.
    if (faults_.dropShare <= 0) return false;
    return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < faults_.dropShare;
}

void SimJoint::send(const JointFrame& frame) {
    // Every outgoing frame passes through here, so vanishing, silence and random loss apply to all
    // of them.
    if (vanished_ || faults_.silent || dropped()) return;
    sink_(frame);
}

void SimJoint::sendLater(Micros due, const JointFrame& frame, bool sdo) {
    // upper_bound keeps delayed_ sorted by due time, with frames of equal due time left in
    // insertion order.
    const auto at = std::upper_bound(delayed_.begin(), delayed_.end(), due,
                                     [](Micros t, const Delayed& d) { return t < d.due; });
    delayed_.insert(at, {due, frame, sdo});
}

void SimJoint::sendSdo(const JointFrame& frame) {
    // A server answers in the order it was asked: an answer never leaves before one still held
    // back, also when the delay was lowered meanwhile.
    uint32_t delayMs = faults_.sdoDelayMs;
    // When the upper limit is larger, the delay in milliseconds is drawn uniformly between the two
    // limits.
    if (faults_.sdoDelayMostMs > delayMs)
        delayMs = std::uniform_int_distribution<uint32_t>(delayMs, faults_.sdoDelayMostMs)(random_);
    // An answer goes out at once only when nothing is held back; otherwise it queues even with
    // zero delay, so the order is kept.
    if (delayMs == 0 && heldSdo_ == 0) {
        emitSdo(frame);
        return;
    }
    // For example, now at 10 ms with a 2 ms delay and the previous answer due at 15 ms gives a due
    // time of 15 ms.
    const Micros due = std::max(now_ + Micros(int64_t(delayMs) * 1000), lastSdoDue_);
    sendLater(due, frame, true);
    lastSdoDue_ = due;
    ++heldSdo_;
}

void SimJoint::emitSdo(const JointFrame& frame) {
    // The stale fault sends the previous answer before the current one, and the duplicate fault
    // sends the current one twice.
    if (faults_.stale && haveLastSdo_) send(lastSdo_);
    lastSdo_ = frame;
    haveLastSdo_ = true;
    send(frame);
    if (faults_.duplicate) send(frame);
}

void SimJoint::handleSdo(const JointFrame& frame) {
    JointFrame answer;
    answer.id = cob::kSdoResponse + nodeId_;
    answer.length = 8;
    uint8_t request[8];
    std::copy(frame.data, frame.data + 8, request);
    const uint8_t command = request[0] >> 5;
    const auto index = uint16_t(request[1] | request[2] << 8);
    // A device that ignores the sub-index of single values reads sub-index 0 whatever is asked.
    if (command == sdo_command::kInitiateUpload && faults_.subZeroData && request[3] != 0 &&
        od_.isSingleValue(index))
        request[3] = 0;
    const bool initiate =
        command == sdo_command::kInitiateDownload || command == sdo_command::kInitiateUpload;
    // The reason an initiate names a missing object is worked out before handle runs, so it can be
    // compared with the abort code afterwards.
    const uint32_t lackingCode = initiate ? od_.locate(index, request[3]) : 0;
    if (!sdo_.handle(request, answer.data)) return;
    const uint32_t code = uint32_t(answer.data[4] | answer.data[5] << 8 | answer.data[6] << 16 |
                                   uint32_t(answer.data[7]) << 24);
    // An abort for a missing object gets no answer at all unless answerLacking accepts that
    // answer.
    if (answer.data[0] == 0x80 && lackingCode != 0 && code == lackingCode &&
        !faults_.answerLacking(answer.data))
        return;
    if (answer.data[0] == 0x80 && faults_.abortSubZero) answer.data[3] = 0;
    if (answer.data[0] == 0x80) {
        log("SDO abort " + hex(uint32_t(answer.data[1] | answer.data[2] << 8), 4) + ":" +
            std::to_string(answer.data[3]) + " " + hex(code, 8));
    }
    sendSdo(answer);
}

void SimJoint::receive(const JointFrame& frame, Micros now) {
    if (vanished_ || dropped()) return;
    now_ = now;
    // The boot loader sees every frame first, and only the Application result lets the frame reach
    // the application code below.
    switch (boot_.receive(frame, now, faults_.boot, [this](const JointFrame& f) { send(f); })) {
        case BootLoader::Result::Application:
            break;
        case BootLoader::Result::Handled:
            return;
        case BootLoader::Result::StartApplication:
            log("boot loader: starting the application");
            // Starting the application behaves like a power cycle.
            powerCycle();
            return;
    }
    drive_->advance(now);
    const NmtState state = nmt_.state();
    // An NMT frame holds a command byte, then a node id where 0 addresses every node. It is
    // handled in any NMT state.
    if (!frame.extended && !frame.remote && frame.id == cob::kNmt && frame.length == 2) {
        if (frame.data[1] == 0 || frame.data[1] == nodeId_) nmtCommand(frame.data[0]);
        return;
    }
    const uint32_t syncId = uint32_t(od_.getUInt(obj::kCobIdSync, 0)) & cob::kIdMask;
    // A SYNC frame without data passes -1 as its counter.
    if (!frame.extended && !frame.remote && frame.id == syncId && frame.length <= 1) {
        pdo_.sync(frame.length == 1 ? frame.data[0] : -1, now, state == NmtState::Operational,
                  [this](const JointFrame& f) { send(f); });
        return;
    }
    // A remote request on the node's own error-control id is a guard request, and answering it
    // starts or renews life guarding.
    if (!frame.extended && frame.remote && frame.id == cob::kErrorControl + nodeId_) {
        JointFrame answer;
        answer.id = cob::kErrorControl + nodeId_;
        answer.length = 1;
        answer.data[0] = nmt_.guardAnswer();
        if (faults_.guardDelayMs > 0)
            sendLater(now_ + Micros(int64_t(faults_.guardDelayMs) * 1000), answer, false);
        else
            send(answer);
        guarded_ = true;
        lifeLost_ = false;
        lastGuard_ = now;
        return;
    }
    // One-byte error-control frames from other nodes are heartbeats to be consumed.
    if (!frame.extended && !frame.remote && frame.length == 1 && frame.id > cob::kErrorControl &&
        frame.id <= cob::kErrorControl + cob::kNodeIdMask &&
        frame.id != cob::kErrorControl + nodeId_) {
        heartbeats_.heard(uint8_t(frame.id - cob::kErrorControl), now);
        return;
    }
    // From here on, frames are ignored while the node is stopped or initialising; NMT, SYNC,
    // guarding and heartbeats above still get through.
    if (state == NmtState::Stopped || state == NmtState::Initialising) return;
    if (!frame.extended && !frame.remote && frame.id == cob::kSdoRequest + nodeId_) {
        // SDO requests of any other length are dropped without an answer.
        if (frame.length == 8) handleSdo(frame);
        return;
    }
    if (isCustomCommand(frame, nodeId_)) {
        mitReceived(decodeCustomCommand(frame, drive_->mitLimits()), true);
        return;
    }
    // If RPDO1 is valid, maps the second impedance word and uses the default id, the PDO engine
    // takes the frame and the command is rebuilt when the word is written. Otherwise, in mode 11
    // an 8-byte RPDO1 frame is decoded directly.
    const bool rpdo1Carries =
        pdo_.rpdoValid(0) && pdo_.rpdoMaps(0, obj::kImpedanceCommand2) &&
        (od_.getUInt(obj::kRpdoCommunication, 1) & cob::kIdMask) == cob::kRpdo1 + nodeId_;
    if (!frame.extended && !frame.remote && frame.id == cob::kRpdo1 + nodeId_ &&
        frame.length == 8 && drive_->mode() == 11 && !rpdo1Carries) {
        mitReceived(decodeCanopenCommand(frame.data, drive_->mitLimits()), false);
        return;
    }
    if (pdo_.receive(frame, state == NmtState::Operational) == PdoEngine::RxResult::LengthError) {
        emergency(emcy::kPdoLength);
    }
}

void SimJoint::tick(Micros now) {
    now_ = now;
    // While vanished, nothing happens until returnAt_, and then the node comes back through a
    // power cycle.
    if (vanished_) {
        if (now < returnAt_) return;
        vanished_ = false;
        log("back on the bus");
        powerCycle();
    }
    // While the boot loader runs, the application part of the tick is skipped.
    if (boot_.firmware() != Firmware::Application) {
        const Firmware before = boot_.firmware();
        boot_.tick(now, [this](const JointFrame& f) { send(f); });
        if (boot_.firmware() != before) log("boot loader running");
        return;
    }
    const DriveState before = drive_->state();
    drive_->advance(now);
    if (drive_->state() != before) {
        log(std::string("drive ") + driveStateName(before) + " -> " +
            driveStateName(drive_->state()));
    }
    // The life time in ms is the guard time times the life time factor, so 100 ms times 3 gives
    // 300 ms; 0 in either turns the check off.
    const uint64_t lifeTimeMs =
        od_.getUInt(obj::kGuardTime, 0) * od_.getUInt(obj::kLifeTimeFactor, 0);
    // Guarding is checked only after a first guard request, and a loss is reported once until the
    // next request arrives.
    if (guarded_ && !lifeLost_ && lifeTimeMs > 0 &&
        now - lastGuard_ > Micros(int64_t(lifeTimeMs) * 1000)) {
        lifeLost_ = true;
        log("life guarding: no request within " + std::to_string(lifeTimeMs) + " ms");
        if (drive_->state() != DriveState::Fault) drive_->raiseFault(emcy::kLifeGuardOrHeartbeat);
    }
    for (uint8_t node : heartbeats_.overdue(od_, now)) {
        log("heartbeat of node " + std::to_string(node) + " lost");
        if (drive_->state() != DriveState::Fault) drive_->raiseFault(emcy::kLifeGuardOrHeartbeat);
    }
    const bool operational = nmt_.state() == NmtState::Operational;
    pdo_.tick(now, operational, [this](const JointFrame& f) { send(f); });
    if (nmt_.heartbeatDue(now, uint16_t(od_.getUInt(obj::kProducerHeartbeat, 0)))) {
        JointFrame frame;
        frame.id = cob::kErrorControl + nodeId_;
        frame.length = 1;
        frame.data[0] = uint8_t(nmt_.state());
        send(frame);
    }
    // Delayed frames that are now due go out in due order. An SDO frame also lowers heldSdo_ and
    // goes through emitSdo, so the stale and duplicate faults apply when it leaves.
    while (!delayed_.empty() && delayed_.front().due <= now) {
        const Delayed due = delayed_.front();
        delayed_.pop_front();
        if (due.sdo) {
            --heldSdo_;
            emitSdo(due.frame);
        } else {
            send(due.frame);
        }
    }
    if (faults_.floodPerSecond > 0) {
        // due counts every flood frame owed since floodSince_; for example 2.5 s at 100 per second
        // gives 250.
        const double elapsed = std::chrono::duration<double>(now - floodSince_).count();
        const uint64_t due = uint64_t(elapsed * faults_.floodPerSecond);
        // At most one second's worth at once, so a long pause does not produce a burst.
        for (uint64_t i = 0; floodSent_ < due && i < faults_.floodPerSecond; ++i, ++floodSent_) {
            JointFrame frame;
            frame.id = faults_.floodId;
            frame.length = 8;
            // The payload repeats the low 32 bits of the running count twice, little-endian.
            for (int b = 0; b < 8; ++b) frame.data[b] = uint8_t(floodSent_ >> (8 * (b % 4)));
            send(frame);
        }
        // Any backlog beyond one second's worth is dropped rather than sent later.
        floodSent_ = due;
    }
}

// Returns an empty string on success and an error text otherwise.
std::string SimJoint::control(const std::string& command, Micros now) {
    now_ = now;
    if (command.rfind("shaft ", 0) == 0) {
        char* end = nullptr;
        const char* counts = command.c_str() + 6;
        // Base 0 accepts decimal, 0x hex or octal with a leading zero, and any trailing text is
        // refused.
        const long long position = std::strtoll(counts, &end, 0);
        if (end == counts || *end != '\0') return "expected shaft <counts>";
        drive_->placeShaft(double(position), now);
        log("shaft at " + std::to_string(position));
        return "";
    }
    if (command == "setpoints reset") {
        setpoints_.reset();
        return "";
    }
    const std::string dumpWord = "boot-dump ";
    if (command.compare(0, dumpWord.size(), dumpWord) == 0)
        return boot_.dump(command.substr(dumpWord.size()));
    const uint32_t floodBefore = faults_.floodPerSecond;
    uint32_t vanishMs = 0;
    // Every other command goes to the fault parser, which may also set vanishMs.
    std::string error = parseFaultCommand(command, faults_, vanishMs);
    if (!error.empty()) return error;
    // A changed flood rate restarts the count, so time that passed earlier is not paid out at the
    // new rate.
    if (faults_.floodPerSecond != floodBefore) {
        floodSince_ = now;
        floodSent_ = 0;
    }
    if (vanishMs > 0) {
        vanished_ = true;
        returnAt_ = now + Micros(int64_t(vanishMs) * 1000);
        // Held frames are thrown away and the SDO ordering state cleared, so answers after the
        // return are not queued behind lost frames.
        delayed_.clear();
        lastSdoDue_ = Micros{0};
        heldSdo_ = 0;
    }
    log("fault command: " + command);
    return "";
}

}  // namespace simjoint
