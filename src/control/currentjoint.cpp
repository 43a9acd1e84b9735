/*
 * Answers which joint calls address by asking the managers anew each time, and holds the drive
 * time-out in one process-wide atomic that starts at the default.
 */
#include "currentjoint.h"

#include <atomic>

#include "controlmanager.h"
#include "idevmanager.h"
#include "imotormgr.h"

namespace {

std::atomic<uint32_t> driveTimeout{kDefaultDriveTimeoutMs};

}  // namespace

Joint currentJoint() {
    const ControlManager& control = ControlManager::getInstance();
    return {quint8(control.getDevManager()->getDevIndex()),
            quint8(control.getMotorMgr()->getCurrentId())};
}

uint32_t driveTimeoutMs() { return driveTimeout.load(); }

void setDriveTimeoutMs(uint32_t timeoutMs) { driveTimeout.store(timeoutMs); }
