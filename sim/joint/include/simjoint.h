// One simulated servo joint: an independent CANopen slave (CiA 301 NMT, node guarding,
// life guarding, heartbeat producer and consumer, SDO server, four RPDOs and TPDOs, SYNC, EMCY,
// store and restore) with a CiA 402 drive, a motor model, the joint's manufacturer objects and the
// impedance (MIT) frames, and the firmware boot loader that an upgrade switches to.
//
// It knows no bus: frames come in through receive(), time through tick() and receive() (the
// caller's clock, in microseconds; tests use a fake one), and frames go out through the sink
// given at construction, called synchronously from receive(), tick() and control().
// Not thread-safe: the caller serialises all calls on one joint (vk_jointsim holds the bus
// participant's lock around them). The sink must not call back into the same joint.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "bootloader.h"
#include "drivecontrol.h"
#include "heartbeatconsumer.h"
#include "jointfaults.h"
#include "jointframe.h"
#include "jointpreset.h"
#include "nmtslave.h"
#include "objectdictionary.h"
#include "pdoengine.h"
#include "sdoserver.h"
#include "setpointrecord.h"

namespace simjoint {

struct JointConfig {
    uint8_t nodeId = 1;
    JointPreset preset = defaultPreset();
    // CiA strict reset: reset node reloads the stored values (everything not saved is lost);
    // reset communication reloads the stored communication objects. Off by default: a reset
    // keeps every value written by SDO, as the joints in the field do.
    bool strictReset = false;
    JointFaults faults;
    uint32_t randomSeed = 1;  // for the dropped-frame fault
};

class SimJoint {
public:
    using FrameSink = std::function<void(const JointFrame&)>;
    using LogSink = std::function<void(const std::string&)>;

    SimJoint(const JointConfig& config, FrameSink sink);

    void setLog(LogSink log) { log_ = std::move(log); }

    // Power on: pre-operational, boot-up frame at once.
    void powerOn(Micros now);
    void receive(const JointFrame& frame, Micros now);
    // Advances the motor model, the timers (heartbeat, event-timer TPDOs, delayed SDO answers,
    // flooding) and a vanished joint's return. Call it every millisecond or so.
    void tick(Micros now);
    // A fault command (see jointfaults.h); "shaft <counts>": the shaft turned by hand to that
    // position (0x6064 reads counts plus the home offset); or "boot-dump <file>": the boot
    // loader's flash written to the file; or "setpoints reset": the set-point record forgotten.
    // Returns "" when applied, else why not.
    std::string control(const std::string& command, Micros now);

    uint8_t nodeId() const { return nodeId_; }
    NmtState nmtState() const { return nmt_.state(); }
    DriveState driveState() const { return drive_->state(); }
    bool present() const { return !vanished_; }
    const ObjectDictionary& dictionary() const { return od_; }
    const JointFaults& faults() const { return faults_; }
    const BootLoader& bootLoader() const { return boot_; }
    const SetpointRecord& setpoints() const { return setpoints_; }

private:
    uint32_t checkWrite(const ObjectEntry& entry, const std::vector<uint8_t>& bytes);
    void written(const ObjectEntry& entry);
    void nmtCommand(uint8_t command);
    void resetNode(bool communicationOnly);
    void powerCycle();
    void bootUp();
    void handleSdo(const JointFrame& frame);
    void mitFromWords();
    void mitReceived(const MitSetpoint& setpoint, bool customLayout);
    void emergency(uint16_t code);
    void send(const JointFrame& frame);
    void sendSdo(const JointFrame& frame);
    // An SDO answer leaving now, with the stale and duplicate faults.
    void emitSdo(const JointFrame& frame);
    void sendLater(Micros due, const JointFrame& frame, bool sdo);
    bool dropped();
    void log(const std::string& text) const;

    uint8_t nodeId_;
    JointPreset preset_;
    bool strictReset_;
    FrameSink sink_;
    LogSink log_;
    ObjectDictionary od_;
    NmtSlave nmt_;
    HeartbeatConsumer heartbeats_;
    SdoServer sdo_;
    PdoEngine pdo_;
    std::unique_ptr<DriveControl> drive_;
    JointFaults faults_;
    BootLoader boot_;
    SetpointRecord setpoints_;
    std::mt19937 random_;
    Micros now_{0};

    bool restorePending_ = false;
    // Life guarding: the time of the last guarding request, once the master has started guarding.
    bool guarded_ = false;
    bool lifeLost_ = false;
    Micros lastGuard_{0};
    bool vanished_ = false;
    Micros returnAt_{0};
    Micros floodSince_{0};
    uint64_t floodSent_ = 0;
    bool haveLastSdo_ = false;
    JointFrame lastSdo_;
    // Answers held back by the sdo-delay and guard-delay faults, in the order they are due.
    struct Delayed {
        Micros due;
        JointFrame frame;
        bool sdo;
    };
    std::deque<Delayed> delayed_;
    Micros lastSdoDue_{0};  // when the latest SDO answer held back is due
    int heldSdo_ = 0;       // SDO answers held back
};

}  // namespace simjoint
