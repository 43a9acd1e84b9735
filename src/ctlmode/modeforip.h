// ModeForIP: interpolated position (mode id 5, operation mode 7). RPDO1 carries the first entry of
// the interpolation data record (0x60C1:1); start mirrors the actual position into the master's
// target position and enables the drive with 6, 7, 15 and 31 (the interpolation runs while bit 4
// is set). The shared sequence, the plans and the refusals: ModeForPlannedPosition ("IP/" keys).
// Every failed step reports "执行失败".
//
// Threads: as ModeForPlannedPosition.
#pragma once

#include "modeforplannedposition.h"

class ModeForIP : public ModeForPlannedPosition {
    Q_OBJECT
public:
    explicit ModeForIP(IMotorCtl* ctl, QObject* parent = nullptr);
    QString name() const override;
};
