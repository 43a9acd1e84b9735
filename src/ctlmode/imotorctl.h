// IMotorCtl: drives the selected joint in its control modes. So far it keeps the motor manager
// that gives it the joint's node id; the control states and modes come with the motion control.
//
// Threads: GUI thread.
#pragma once

#include "imanager.h"

class IMotorMgr;

class IMotorCtl : public IManager {
    Q_OBJECT
public:
    // motorMgr is not owned and outlives this.
    IMotorCtl(IMotorMgr* motorMgr, QObject* parent = nullptr);

    bool init() override;

    IMotorMgr* getMotorMgr() const { return motorMgr_; }

private:
    IMotorMgr* const motorMgr_;
};
