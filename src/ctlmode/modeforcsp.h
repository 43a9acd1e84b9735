// ModeForCSP: cyclic synchronous position (mode id 6, operation mode 8). RPDO1 carries the target
// position (0x607A); start leaves the master's target position to the plan's first tick and
// enables the drive with 6, 7 and 15. Each failed step reports a text of its own. The shared
// sequence, the plans and the refusals: ModeForPlannedPosition ("CSP/" keys).
//
// Threads: as ModeForPlannedPosition.
#pragma once

#include "modeforplannedposition.h"

class ModeForCSP : public ModeForPlannedPosition {
    Q_OBJECT
public:
    explicit ModeForCSP(IMotorCtl* ctl, QObject* parent = nullptr);
    QString name() const override;
};
