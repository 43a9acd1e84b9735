// ModeForPT: profile torque (mode id 4). The joint ramps its torque to the target with the torque
// slope and holds it until a stop or an update.
//
// Parameters ("PT/" keys, kept as typed: doubles): Slope (unsigned 32-bit object), TargetTor
// (signed 16 bits).
// Refused before anything is sent (modeinputs.h): a value that is not finite or does not fit its
// object once truncated (40000 for the torque, a negative Slope), Slope 0 (the torque would jump
// to the target).
//
// Threads: as ICtlMode; keeps no state between operations.
#pragma once

#include "ictlmode.h"

class ModeForPT : public ICtlMode {
    Q_OBJECT
public:
    struct Params {
        double slope = 0;
        double targetTor = 0;
    };

    explicit ModeForPT(IMotorCtl* ctl, QObject* parent = nullptr);

    static Params parseParams(const QVariantMap& params);

    // Mode 4, slope, 6, 7, the target (local, remote), 15.
    bool start(const QVariantMap& params) override;
    // As start without 6 and 7.
    bool update(const QVariantMap& params) override;
    QString name() const override;

private:
    bool run(const QVariantMap& params, bool enable);
};
