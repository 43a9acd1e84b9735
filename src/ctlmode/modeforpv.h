// ModeForPV: profile velocity (mode id 2). The joint ramps to the target velocity with the
// profile acceleration and deceleration and keeps turning until a stop or an update. The inner
// mode of the looping profile velocity mode.
//
// Parameters ("PV/" keys, kept as typed: doubles): Acc, Dec (unsigned 32-bit objects), TargetVel
// (signed 32 bits).
// Refused before anything is sent (modeinputs.h): a value that is not finite or does not fit its
// object once truncated (a negative Acc or Dec too), Acc or Dec 0.
//
// Threads: as ICtlMode; keeps no state between operations.
#pragma once

#include "ictlmode.h"

class ModeForPV : public ICtlMode {
    Q_OBJECT
public:
    struct Params {
        double acc = 0;
        double dec = 0;
        double targetVel = 0;
    };

    explicit ModeForPV(IMotorCtl* ctl, QObject* parent = nullptr);

    static Params parseParams(const QVariantMap& params);

    // Mode 3, acceleration, deceleration, 6, 7, the target (local, remote), 15.
    bool start(const QVariantMap& params) override;
    // As start without 6 and 7.
    bool update(const QVariantMap& params) override;
    QString name() const override;

private:
    bool run(const QVariantMap& params, bool enable);
};
