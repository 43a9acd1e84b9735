/*
 * Starts the current joint through NMT and sets up only the master's RPDO for each given PDO, so
 * no SDO write reaches the joint.
 */
#include "workingmodeforlisten.h"

#include "currentjoint.h"
#include "pdosetup.h"

WorkingModeForListen::WorkingModeForListen(QObject* owner, QObject* parent)
    : IWorkingMode(owner, Listen, parent) {}

QString WorkingModeForListen::name() const { return tr("监听模式"); }

bool WorkingModeForListen::init() {
    if (pdosetup::nmt(REVADIDA_NMT_START) != 0) {
        return fail(__FILE__, __LINE__, "failed to revadida_setNodeState",
                    tr("主控模式初始化失败，设置节点状态失败！"));
    }
    pdosetup::pauseAfterNmt();
    return true;
}

bool WorkingModeForListen::setupPDOs(const QList<PDOMapping>& mappings) {
    const quint8 node = currentJoint().nodeId;
    for (const PDOMapping& mapping : mappings)
        pdosetup::setupMasterRPDO(mapping, getSamplingPeriod(), node);
    return true;
}

// Returns false and sends nothing, so the master's RPDO stays as configured.
bool WorkingModeForListen::disablePDO(const int&) { return false; }
