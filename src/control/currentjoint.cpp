#include "currentjoint.h"

#include "controlmanager.h"
#include "idevmanager.h"
#include "imotormgr.h"

Joint currentJoint() {
    const ControlManager& control = ControlManager::getInstance();
    return {quint8(control.getDevManager()->getDevIndex()),
            quint8(control.getMotorMgr()->getCurrentId())};
}
