/*
 * Builds a drive call's address from the ControlManager's device and motor managers, keeping only
 * the low byte of each number.
 */
#include "jointaddress.h"

#include "controlmanager.h"
#include "idevmanager.h"
#include "imotormgr.h"

JointAddress JointAddress::current() {
    const ControlManager& control = ControlManager::getInstance();
    return {quint8(control.getDevManager()->getDevIndex()),
            quint8(control.getMotorMgr()->getCurrentId())};
}
