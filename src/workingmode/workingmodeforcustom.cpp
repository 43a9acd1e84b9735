/*
 * Sets up user-built PDOs on the current joint's TPDO and the master's RPDO through a chain of
 * remote writes. Each write is wrapped in a Step, which runSteps executes until one fails; the
 * failure is logged and shown through the mode's owner. setupPDOs works in two passes. The first
 * makes every listed TPDO invalid and sets its parameters. The second writes the master's RPDO for
 * each mapping and then fills the joint's mapping and makes the TPDO valid again. An NMT reset and
 * start with pauses follow, and the mappings are stored only if all of this succeeded.
 */
#include "workingmodeforcustom.h"

#include <QCoreApplication>
#include <functional>

#include "currentjoint.h"
#include "pdosetup.h"

namespace {

// One remote write of a set-up and what its failure logs and shows.
struct Step {
    std::function<int()> call;
    const char* logText;
    // The text is only marked with QT_TRANSLATE_NOOP; runSteps translates it at failure time in
    // the same context.
    const char* errorText;  // translated in the context of WorkingModeForCustom
};

const char* const kCobIdLog = "failed to revadida_setTPDOCobId";
const char* const kCobIdError =
    QT_TRANSLATE_NOOP("WorkingModeForCustom", "主控模式初始化失败，设置TPDO Cobid失败！");
const char* const kCountLog = "failed to revadida_setTPDOMaxMappedCount";
const char* const kCountError =
    QT_TRANSLATE_NOOP("WorkingModeForCustom", "主控模式初始化失败，设置TPDO映射数量失败！");
const char* const kNmtLog = "failed to revadida_setNodeState";

// False, shown through the mode's owner, at the first step that fails.
bool runSteps(const IWorkingMode& mode, const QList<Step>& steps) {
    for (const Step& step : steps) {
        // Any nonzero status fails the step. The remaining steps are skipped, so earlier writes on
        // the joint stay as they were.
        if (step.call() != 0) {
            return mode.fail(__FILE__, __LINE__, step.logText,
                             QCoreApplication::translate("WorkingModeForCustom", step.errorText));
        }
    }
    return true;
}

}  // namespace

WorkingModeForCustom::WorkingModeForCustom(QObject* owner, QObject* parent)
    : IWorkingMode(owner, Custom, parent) {}

QString WorkingModeForCustom::name() const { return tr("自定义主站模式"); }

bool WorkingModeForCustom::init() {
    // The user's PDOs go: the configuration dialog clears its check boxes on pdoInitialized.
    clearMappings();
    // The NMT status is not checked; init always returns true.
    pdosetup::nmt(REVADIDA_NMT_START);
    return true;
}

bool WorkingModeForCustom::setupPDOs(const QList<PDOMapping>& mappings) {
    const Joint joint = currentJoint();
    const quint8 dev = joint.devIndex;
    const quint8 node = joint.nodeId;
    const int periodMs = getSamplingPeriod();
    // On SYNC, or on the joint's event timer.
    const quint8 transmitType = getTrigerWay() != 0 ? 1 : 255;

    // The joint's TPDOs made invalid and given their parameters first: their mapping can change
    // only while they are invalid.
    for (const PDOMapping& mapping : mappings) {
        const auto n = uint16_t(mapping.pdoNo);
        // For example, PDO 2 on node 5 gives 0x80000385.
        const quint32 invalid = pdosetup::kInvalidBit | pdosetup::cobId(mapping.pdoNo, node);
        const bool prepared = runSteps(
            *this,
            {{[=] { return revadida_setTPDOCobId(dev, node, n, invalid, driveTimeoutMs()); },
              kCobIdLog, kCobIdError},
             {[=] { return revadida_setTPDOMaxMappedCount(dev, node, n, 0, driveTimeoutMs()); },
              kCountLog, kCountError},
             {[=] {
                  return revadida_setTPDOTransmitType(dev, node, n, transmitType, driveTimeoutMs());
              },
              "failed to revadida_setTPDOTransmitType",
              QT_TRANSLATE_NOOP("WorkingModeForCustom",
                                "主控模式初始化失败，设置TPDO传输类型失败！")},
             {[=] { return revadida_setTPDOInhibitTime(dev, node, n, 0, driveTimeoutMs()); },
              "failed to revadida_setTPDOInhibitTime",
              QT_TRANSLATE_NOOP("WorkingModeForCustom",
                                "主控模式初始化失败，设置InhibitTime失败！")},
             {[=] {
                  return revadida_setTPDOEventTimer(dev, node, n, uint16_t(periodMs),
                                                    driveTimeoutMs());
              },
              "failed to revadida_setTPDOEventTimer",
              QT_TRANSLATE_NOOP("WorkingModeForCustom",
                                "主控模式初始化失败，设置TPDO定时周期失败！")},
             {[=] { return revadida_setTPDOSYNCStartValue(dev, node, n, 0, driveTimeoutMs()); },
              "failed to revadida_setTPDOSYNCStartValue",
              QT_TRANSLATE_NOOP("WorkingModeForCustom",
                                "主控模式初始化失败，设置TPDO同步帧起始值失败！")}});
        if (!prepared) return false;
    }

    // Then the master's RPDO and the joint's mapping, each made valid again.
    for (const PDOMapping& mapping : mappings) {
        // The master's RPDO is written and made valid before the joint's mapping. Its result is
        // not checked, so a later failure on the joint leaves this RPDO live.
        pdosetup::setupMasterRPDO(mapping, periodMs, node);
        const auto n = uint16_t(mapping.pdoNo);
        QList<Step> steps;
        for (int i = 0; i < mapping.entries.size(); ++i) {
            const quint32 value = pdosetup::mappingValue(mapping.entries.at(i));
            steps.append({[=] {
                              return revadida_setTPDOMapped(dev, node, n, uint8_t(i), value,
                                                            driveTimeoutMs());
                          },
                          "failed to revadida_setTPDOMapped",
                          QT_TRANSLATE_NOOP("WorkingModeForCustom",
                                            "主控模式初始化失败，设置TPDO映射地址！")});
        }
        // The count goes in after the entries and the valid COB-ID goes in last, so the TPDO
        // returns only with a complete mapping.
        const auto count = uint8_t(mapping.entries.size());
        const quint32 valid = pdosetup::cobId(mapping.pdoNo, node);
        steps.append(
            {[=] { return revadida_setTPDOMaxMappedCount(dev, node, n, count, driveTimeoutMs()); },
             kCountLog, kCountError});
        steps.append({[=] { return revadida_setTPDOCobId(dev, node, n, valid, driveTimeoutMs()); },
                      kCobIdLog, kCobIdError});
        if (!runSteps(*this, steps)) return false;
    }

    // The joint takes its new PDOs up through a reset.
    if (pdosetup::nmt(REVADIDA_NMT_RESET_NODE) != 0)
        return fail(__FILE__, __LINE__, kNmtLog, tr("主控模式初始化失败，重置节点状态失败！"));
    // Waits kNmtPauseMs so the joint can answer again after the reset before the start command.
    pdosetup::pauseAfterNmt();
    if (pdosetup::nmt(REVADIDA_NMT_START) != 0)
        return fail(__FILE__, __LINE__, kNmtLog, tr("主控模式初始化失败，设置节点状态失败！"));
    pdosetup::pauseAfterNmt();

    // Reached only when every write and both NMT commands succeeded.
    storeMappings(mappings);
    return true;
}

// Only the TPDO's COB-ID is made invalid; its mapping and the master's RPDO stay as they were.
bool WorkingModeForCustom::disablePDO(const int& pdoNo) { return pdosetup::invalidateTPDO(pdoNo); }
