// IMotorDebug: the commissioning services of the main window and the administrator page, on the
// current motor (IMotorMgr::getCurrentId) through the open adapter (IDevManager::getDevIndex):
// setting the zero point, and verifying the joint's torque data against the joint model table
// and its loop gains against its own defaults, optionally with its ten MIT limits.
//
// Threads: GUI thread. Every call blocks for its SDO transfers (100 ms time-out each, no retry).
// Failures come back as the result and the text; nothing is logged or emitted.
#pragma once

#include <QString>

#include "imanager.h"
#include "jointmodeltable.h"

// The joint's loop gains: the present set (0x2013, 0x2012, 0x2010 sub 3 and 4) or the default
// set (sub 1 and 2).
struct LoopGains {
    quint16 positionKp = 0;
    quint16 positionKi = 0;
    quint16 velocityKp = 0;
    quint16 velocityKi = 0;
    quint16 currentKp = 0;
    quint16 currentKi = 0;
};

// The joint's MIT limits, objects 0x2140 to 0x2149 sub 0 in this order.
struct MitLimits {
    float P_MIN = 0;
    float P_MAX = 0;
    float V_MIN = 0;
    float V_MAX = 0;
    float KP_MIN = 0;
    float KP_MAX = 0;
    float KD_MIN = 0;
    float KD_MAX = 0;
    float T_MIN = 0;
    float T_MAX = 0;
};

class IMotorDebug : public IManager {
    Q_OBJECT
public:
    explicit IMotorDebug(QObject* parent = nullptr);

    bool init() override;

    // Makes the present position the zero point (home offset = -position) and stores the
    // parameters. The position is wrapped into half a turn either way, except on joints of
    // product code 0x240802; message then says that the new zero point holds after a power
    // cycle. False when a transfer fails, and false with message set when the resolution is 0
    // or the offset would not fit the home offset; otherwise message stays as given.
    bool setZeroPoint(QString& message);

    // True when the torque data match the joint model table's entry for the joint's model and
    // gear ratio (zeros when the ratio has none) and the present gains match the default ones.
    // A failed read or an unknown model ends it: report becomes the failure text and the
    // outputs not reached yet keep what they held (gearRatio is written from the gear ratio
    // read on, model once it is known). Otherwise report gets one line per mismatch appended,
    // or becomes "参数验证成功!" when there is none, and the four records are filled.
    bool verifyParams(QString& model, int& gearRatio, TorqueParams& actualTorque,
                      TorqueParams& expectedTorque, LoopGains& actualGains, LoopGains& defaultGains,
                      QString& report);

    // verifyParams, then, when that passed, the ten MIT limits against their defaults (a
    // difference above 0.01 is a mismatch, one line each appended to the report). A failed read
    // of a limit makes report its failure text. The limit outputs are filled only when all ten
    // were read.
    bool verifyParamsWithMit(QString& model, int& gearRatio, TorqueParams& actualTorque,
                             TorqueParams& expectedTorque, LoopGains& actualGains,
                             LoopGains& defaultGains, MitLimits& actualLimits,
                             MitLimits& defaultLimits, QString& report);
};
