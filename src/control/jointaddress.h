// JointAddress: where the program's drive calls go - the open adapter's device index and the
// current motor's node id, each as the low byte the joint library takes - read at the moment of
// each call. Any thread (both values are read without a lock).
#pragma once

#include <QtGlobal>

struct JointAddress {
    quint8 devIndex;
    quint8 nodeId;

    // IDevManager::getDevIndex and IMotorMgr::getCurrentId of the ControlManager's managers.
    static JointAddress current();
};
