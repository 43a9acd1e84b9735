/*
 * Resolves the address every accessor uses by asking the control manager's two managers, at each
 * call, for the device index and the current node id.
 */
#include "paraaccessors.h"

#include "controlmanager.h"
#include "idevmanager.h"
#include "imotormgr.h"

namespace paraaccess {

JointAddress currentJoint() {
    const ControlManager& control = ControlManager::getInstance();
    return JointAddress{uint8_t(control.getDevManager()->getDevIndex() & 0xFF),
                        uint8_t(control.getMotorMgr()->getCurrentId() & 0xFF)};
}

}  // namespace paraaccess
