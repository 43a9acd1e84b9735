/*
 * Builds the status bar's four state labels and its live value labels, and keeps them current
 * through four manager signals. Value labels are created per PDO mapping entry through the type
 * table. Each is put both on the shared refresh list and in the owned showItems, and all are
 * deleted before each rebuild and in the destructor.
 */
#include "statusbar.h"

#include <QLabel>

#include "appmanagers.h"
#include "datatypefactory.h"
#include "imotorctl.h"
#include "itype.h"
#include "sharedtables.h"
#include "showitemforstatusbar.h"
#include "widgetstyle.h"

namespace {

bool connected() { return app::deviceState() == IDeviceState::Connected; }

// "[name]\n6064:0" for an object with a display name, "[2001:3]" for any other.
QString captionOf(int index, int subIndex) {
    // Hexadecimal with no padding and no 0x prefix: index 0x6064 with sub-index 0 gives "6064" and
    // "0".
    const QString indexText = QString::number(index, 16);
    const QString subIndexText = QString::number(subIndex, 16);
    const auto name = objectNames.constFind(qMakePair(index, subIndex));
    if (name == objectNames.constEnd())
        return QStringLiteral("[%1:%2]").arg(indexText, subIndexText);
    return QStringLiteral("[%1]\n%2:%3").arg(*name, indexText, subIndexText);
}

// One instantiation per value type; the caption is set once here, because refresh only adds the
// value below it.
template <class T>
IShowItemInterface* makeItem(const PDOMapEntry& entry) {
    auto* item = new ShowItemForStatusBar<T>(entry.index, entry.subIndex);
    item->caption = captionOf(entry.index, entry.subIndex);
    return item;
}

// A value label for the type code of a mapping entry; nullptr for a code without an accessor.
IShowItemInterface* makeShowItem(const PDOMapEntry& entry) {
    // The entry's type code goes through the factory first; an unknown code yields no type and so
    // no label.
    const IType* type = DataTypeFactory::getType(entry.dataType);
    if (!type) return nullptr;
    switch (type->getDataType()) {
// VK_DATA_TYPES expands this macro once per listed type. That gives one case per type code, each
// building a label of the matching C++ type.
#define VK_STATUS_ITEM(code, T, name) \
    case code:                        \
        return makeItem<T>(entry);
        VK_DATA_TYPES(VK_STATUS_ITEM)
#undef VK_STATUS_ITEM
    }
    return nullptr;
}

}  // namespace

StatusBar::StatusBar(QWidget* parent)
    : QStatusBar(parent),
      workingModeLabel(new QLabel(this)),
      deviceStateLabel(new QLabel(this)),
      motorModeLabel(new QLabel(this)),
      motorStateLabel(new QLabel(this)) {
    // The labels are added left to right in this list's order, so the device state comes first
    // even though it is constructed second.
    for (QLabel* label : {deviceStateLabel, workingModeLabel, motorModeLabel, motorStateLabel})
        addWidget(label, 0);

    connect(app::devManager(), &IDevManager::stateChanged, this, &StatusBar::updateConnectState);
    connect(app::pdoManager(), &IPDOManager::workModeChanged, this, &StatusBar::updateWorkingMode);
    connect(ControlManager::getInstance().getMotorCtl(), &IMotorCtl::motorCtlStateChanged, this,
            &StatusBar::updateCtlState);
    connect(app::pdoManager(), &IPDOManager::pdoConfigUpdated, this, &StatusBar::updateShowItem);

    updateConnectState();
    updateWorkingMode();
    updateCtlState();
    updateShowItem();
}

StatusBar::~StatusBar() { deleteShowItems(); }

void StatusBar::updateConnectState() {
    deviceStateLabel->setText(app::devManager()->getDeviceState()->name());
    // Setting the property alone does not restyle the label; the bar's style sheet is reapplied so
    // that the isConnected selectors are evaluated again.
    deviceStateLabel->setProperty("isConnected", connected());
    widgetstyle::reapplyStyleSheet(this);

    updateWorkingMode();
    updateCtlState();
    updateShowItem();
}

void StatusBar::updateWorkingMode() {
    workingModeLabel->setText(
        connected() ? tr("[工作模式]\n%1").arg(app::pdoManager()->getWorkingMode()->name())
                    : tr("[工作模式]\n----"));
}

void StatusBar::updateCtlState() {
    if (!connected()) {
        motorModeLabel->setText(tr("[电机模式]\n----"));
        motorStateLabel->setText(tr("[电机状态]\n----"));
        return;
    }
    const IMotorCtl* control = ControlManager::getInstance().getMotorCtl();
    motorModeLabel->setText(tr("[电机模式]\n%1").arg(control->getMode()->name()));
    motorStateLabel->setText(tr("[电机状态]\n%1").arg(control->getState()->name()));
}

void StatusBar::updateShowItem() {
    deleteShowItems();

    QList<IShowItemInterface*>& refreshList = app::showItemManager()->items();
    // The mappings are a copy, walked per PDO and then per entry. An object mapped twice therefore
    // gets two labels.
    const PDOMappings mappings = app::pdoManager()->getPDOMappings();
    for (const QList<PDOMapEntry>& entries : mappings) {
        for (const PDOMapEntry& entry : entries) {
            IShowItemInterface* item = makeShowItem(entry);
            if (!item) continue;
            // New: it cannot be on the list yet.
            refreshList.append(item);
            // The colour comes from the item itself; only red, green and blue go into the style
            // sheet, so any alpha is dropped.
            const QColor color = item->getColor();
            item->getWidget()->setStyleSheet(QStringLiteral("QLabel{color:rgb(%1,%2,%3);}")
                                                 .arg(color.red())
                                                 .arg(color.green())
                                                 .arg(color.blue()));
            showItems.append(item);
        }
    }
    // Widgets join the bar only after every label exists, in mapping order, to the right of the
    // four state labels.
    for (IShowItemInterface* item : showItems) addWidget(item->getWidget(), 0);
}

void StatusBar::deleteShowItems() {
    // Each item leaves the refresh list as it goes (its destructor).
    qDeleteAll(showItems);
    showItems.clear();
}
