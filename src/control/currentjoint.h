// The joint the program's drive calls address: the device manager's adapter and the motor
// manager's current node id, both read at the moment of the call, as the joint library takes
// them. Needs the managers of ControlManager; any thread (both values are atomic).
#pragma once

#include <QtGlobal>
#include <cstdint>

struct Joint {
    quint8 devIndex = 0;
    quint8 nodeId = 0;
};

Joint currentJoint();

// The time-out of every remote call the managers and pages make (ms): the program's own, 100.
// Any thread (atomic).
constexpr uint32_t kDefaultDriveTimeoutMs = 100;
uint32_t driveTimeoutMs();
// For the tests only (their core set-up, coretestsetup.h); the program never sets it. They give
// the calls one that a loaded machine cannot exceed while the simulated joint answers, as they do
// for their own calls; a call the joint leaves unanswered waits it out.
void setDriveTimeoutMs(uint32_t timeoutMs);

// The CiA 301 signatures of "store parameters" (0x1010:1) and "restore default parameters"
// (0x1011:1): the letters of "save" and "load" from the low byte up.
constexpr uint32_t kStoreSignature = 0x65766173;
constexpr uint32_t kRestoreSignature = 0x64616F6C;
