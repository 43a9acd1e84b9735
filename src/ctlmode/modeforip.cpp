/*
 * Configures the shared planned-position sequence for interpolated position: operation mode 7,
 * RPDO1 on 0x60C1 sub 1 (32 bits), start position mirrored, and bit 4 in the enable sequence.
 */
#include "modeforip.h"

#include "sharedtables.h"

namespace {

ModeForPlannedPosition::Variant interpolatedPosition() {
    ModeForPlannedPosition::Variant v;
    v.operationMode = 7;
    v.mapping = 0x60C10120;
    v.mirrorStartPos = true;
    v.withBit4 = true;
    return v;
}

}  // namespace

ModeForIP::ModeForIP(IMotorCtl* ctl, QObject* parent)
    : ModeForPlannedPosition(
          ctl, IP,
          {Keys::IP::Stragety, Keys::IP::TargetPos, Keys::IP::Itpv, Keys::IP::Vel, Keys::IP::Acc,
           Keys::IP::Dec, Keys::IP::IsSync, Keys::IP::HZ, Keys::IP::FZ},
          interpolatedPosition(), parent) {}

QString ModeForIP::name() const { return tr("插补位置模式"); }
