// ModeForPP: profile position (mode id 0). The joint plans the move itself from the profile
// velocity, acceleration and deceleration; the mode writes them, enables the drive with the
// profile-position control word and hands over one target with the new-set-point bit. The mode
// IMotorCtl starts with, and the inner mode of the looping profile position mode.
//
// Parameters ("PP/" keys): IsRelative and IdImediately (bool: control word bits 6 and 5), Vel, Acc,
// Dec (unsigned 32-bit objects) and TargetPos (signed 32 bits), in the joint's own units, kept as
// typed (doubles: every integer of the objects arrives unchanged). Refused before anything is sent
// (modeinputs.h): a value that is not finite or does not fit its object once truncated (a negative
// Vel, Acc or Dec too), Acc or Dec 0.
//
// Threads: as ICtlMode; keeps no state between operations.
#pragma once

#include "ictlmode.h"

class DriveSteps;

class ModeForPP : public ICtlMode {
    Q_OBJECT
public:
    struct Params {
        bool isRelative = false;
        bool idImediately = false;
        double vel = 0;
        double acc = 0;
        double dec = 0;
        double targetPos = 0;
    };

    explicit ModeForPP(IMotorCtl* ctl, QObject* parent = nullptr);

    static Params parseParams(const QVariantMap& params);
    // 0x0F, plus 0x40 when relative, plus 0x20 when immediate; bit 4 clear.
    static quint16 controlWord(const Params& params);

    // Mode 1, profile values, 6, 7, the profile word, the target (local and remote), the word
    // with the new-set-point bit.
    bool start(const QVariantMap& params) override;
    // As start without 6 and 7: the profile word clears the new-set-point bit first.
    bool update(const QVariantMap& params) override;
    QString name() const override;

private:
    bool writeProfile(const DriveSteps& steps, const Params& params) const;
    bool handOver(const DriveSteps& steps, const Params& params, qint32 targetPos) const;
    bool run(const QVariantMap& params, bool enable);
};
