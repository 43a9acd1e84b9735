/*
 * Builds a two-column table with one row per name in kRowNames. Its value column is refilled
 * whenever the device state or the current id changes. Each refill first asks the current joint
 * for its node state, then shows either the motor manager's stored motor info or dashes.
 */
#include "modelformotorinfo.h"

#include <iterator>

#include "appmanagers.h"
#include "currentjoint.h"
#include "revadida.h"

namespace {

const char* const kRowNames[] = {
    QT_TRANSLATE_NOOP("ModelForMotorInfo", "节点ID"),
    QT_TRANSLATE_NOOP("ModelForMotorInfo", "厂家ID"),
    QT_TRANSLATE_NOOP("ModelForMotorInfo", "设备名称"),
    QT_TRANSLATE_NOOP("ModelForMotorInfo", "产品号"),
    QT_TRANSLATE_NOOP("ModelForMotorInfo", "固件版本"),
    QT_TRANSLATE_NOOP("ModelForMotorInfo", "序列号"),
    QT_TRANSLATE_NOOP("ModelForMotorInfo", "减速比"),
};
// The names follow the Row enum; the assert checks only that the counts agree, not the order.
static_assert(std::size(kRowNames) == ModelForMotorInfo::RowCount);

}  // namespace

ModelForMotorInfo::ModelForMotorInfo(QObject* parent) : QStandardItemModel(parent) {
    setColumnCount(ColumnCount);
    for (const char* name : kRowNames) {
        auto* nameItem = new QStandardItem(tr(name));
        nameItem->setTextAlignment(Qt::AlignHCenter);
        auto* valueItem = new QStandardItem();
        valueItem->setTextAlignment(Qt::AlignLeft);
        // Each row pairs a centred name with a left-aligned value cell that updateParas fills.
        appendRow({nameItem, valueItem});
    }
    connect(app::devManager(), &IDevManager::stateChanged, this, &ModelForMotorInfo::updateParas);
    connect(app::motorMgr(), &IMotorMgr::currentIdChanged, this, &ModelForMotorInfo::updateParas);
    updateParas();
}

void ModelForMotorInfo::updateParas() {
    // The joint must still answer, whatever the device state says.
    const Joint joint = currentJoint();
    revadida_NodeState state = REVADIDA_NODE_UNKNOWN;
    // Without a joint the state stays UNKNOWN, which makes the panel show dashes.
    if (app::motorMgr()->hasJoint())
        revadida_getNodeState(joint.devIndex, joint.nodeId, &state, driveTimeoutMs());

    // Any one of the three conditions is enough for dashes: the Listen mode, a device that is not
    // Connected, or a joint that gave no node state.
    if (app::pdoManager()->getWorkingMode()->getMode() == IWorkingMode::Listen ||
        app::deviceState() != IDeviceState::Connected || state == REVADIDA_NODE_UNKNOWN) {
        showNoValues();
        return;
    }
    const MotorInfo& info = app::motorMgr()->getMotorInfo();
    // Entries must follow the Row enum order; the static_assert below catches only a wrong count.
    const QVariant values[] = {
        app::motorMgr()->getCurrentId(),
        qulonglong(info.vendorId),
        info.deviceName,
        qulonglong(info.productCode),
        info.softwareVersion,
        info.serialNumber,
        info.gearRatio,
    };
    static_assert(std::size(values) == RowCount);
    for (int row = 0; row < RowCount; ++row)
        item(row, ValueColumn)->setData(values[row], Qt::DisplayRole);
}

void ModelForMotorInfo::showNoValues() {
    for (int row = 0; row < RowCount; ++row)
        item(row, ValueColumn)->setData(QStringLiteral("--"), Qt::DisplayRole);
}
