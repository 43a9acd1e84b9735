// MotorMgr: the motor manager of one page of the two-motor panel. It only holds the node id the
// page drives and that joint's identity: selecting a joint reads its identity and makes it the
// current id, without touching the device state or the PDO configuration of the program, and no
// scan result ever selects one (init connects nothing).
//
// Threads: GUI thread, except getCurrentId (any thread), as IMotorMgr.
#pragma once

#include "imotormgr.h"

class MotorMgr : public IMotorMgr {
    Q_OBJECT
public:
    explicit MotorMgr(QObject* parent = nullptr);

    // True and nothing else.
    bool init() override;
    void uninit() override;
    // readMotorInfo(id) alone; an id outside 1..127 is refused there.
    void setCurrentId(int id) override;
};
