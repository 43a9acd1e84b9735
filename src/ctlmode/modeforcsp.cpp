/*
 * Describes cyclic synchronous position for the shared planned-position sequence: operation mode
 * 8, the RPDO mapping, two flags and one failure text per setup step, with the CSP setting keys it
 * reads.
 */
#include "modeforcsp.h"

#include "sharedtables.h"

namespace {

ModeForPlannedPosition::Variant cyclicSynchronousPosition() {
    ModeForPlannedPosition::Variant v;
    v.operationMode = 8;
    // Standard CANopen mapping word: object 0x607A (target position), subindex 0, 32 bits.
    v.mapping = 0x607A0020;
    v.mirrorStartPos = false;
    v.withBit4 = false;
    StreamingTexts& t = v.setupTexts;
    // QT_TRANSLATE_NOOP leaves each text untranslated and only marks it for the ModeForCSP
    // translation context.
    t.operateMode = QT_TRANSLATE_NOOP("ModeForCSP", "执行失败(设置操作模式失败)");
    t.period = QT_TRANSLATE_NOOP("ModeForCSP", "执行失败(设置插补周期失败)");
    t.syncCounter = QT_TRANSLATE_NOOP("ModeForCSP", "执行失败(清空同步帧计数失败)");
    t.invalidCobId = QT_TRANSLATE_NOOP("ModeForCSP", "执行失败(设置RPDO CobID失败)");
    t.noMapping = QT_TRANSLATE_NOOP("ModeForCSP", "执行失败(设置RPDO最大映射数量失败)");
    t.transmitType = QT_TRANSLATE_NOOP("ModeForCSP", "执行失败(设置RPDO传输类型失败)");
    t.mapping = QT_TRANSLATE_NOOP("ModeForCSP", "执行失败(设置RPDO映射地址失败)");
    // No text of its own: a failed mapped count reports the same text as a failed maximum mapping
    // count.
    t.mappedCount = t.noMapping;
    t.resetNode = QT_TRANSLATE_NOOP("ModeForCSP", "执行失败(重置节点状态失败)");
    t.startNode = QT_TRANSLATE_NOOP("ModeForCSP", "执行失败(切换从节点状态失败)");
    t.validCobId = QT_TRANSLATE_NOOP("ModeForCSP", "执行失败(有效RPDOCobid失败)");
    v.actualPosText = QT_TRANSLATE_NOOP("ModeForCSP", "执行失败(获取实际位置失败)");
    v.targetPosText = QT_TRANSLATE_NOOP("ModeForCSP", "执行失败(设置目标位置失败)");
    v.controlWordText = QT_TRANSLATE_NOOP("ModeForCSP", "执行失败(设置控制字失败)");
    v.actualVelText = QT_TRANSLATE_NOOP("ModeForCSP", "执行失败(获取实际速度失败)");
    return v;
}

}  // namespace

ModeForCSP::ModeForCSP(IMotorCtl* ctl, QObject* parent)
    : ModeForPlannedPosition(
          ctl, CSP,
          {Keys::CSP::Stragety, Keys::CSP::TargetPos, Keys::CSP::Itpv, Keys::CSP::Vel,
           Keys::CSP::Acc, Keys::CSP::Dec, Keys::CSP::IsSync, Keys::CSP::HZ, Keys::CSP::FZ},
          cyclicSynchronousPosition(), parent) {}

QString ModeForCSP::name() const { return tr("同步位置模式"); }
