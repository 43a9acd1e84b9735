/*
 * Keeps prepared SDO commands as rows of six cells, converting a row to and from SDOData in
 * sdoData and updateSdo. The whole list is read from and written to INI groups CMD0, CMD1 ...
 * under Info. Rows are sent one at a time, or all in row order, through the SDO manager. The
 * write-value cell holds its shown text and also the hex flag and the typed text in two user
 * roles, so sdoData gets back the text without its (16)/(10) prefix.
 */
#include "modelforsdodebug.h"

#include <QCoreApplication>
#include <QSettings>

#include "controlmanager.h"
#include "datatypes.h"
#include "imodal.h"
#include "isdomanager.h"

// A row:
//   Mode        edit role  SDOData::SDOMode (its meta type)
//   Type        edit role  revadida_DataType (its meta type)
//   Index       edit role  unsigned 32-bit
//   SubIndex    edit role  unsigned 32-bit
//   WriteValue  edit role  "(16)" or "(10)" and the value text, empty without a value text;
//               IsHexRole bool, WriteValueRole the value text
//   Remark      edit role  text

namespace {

// One header per Column entry, in enum order, passed through tr in the constructor.
const char* const kSdoHeaders[ModelForSDODebug::ColumnCount] = {"读/写",  "数据类型", "索引",
                                                                "子索引", "写入值",   "备注"};

const QString kGroup = QStringLiteral("Info");
const QString kCount = QStringLiteral("SDO_CmdCount");
// %1 is the row number, counted from 0.
const QString kCommandGroup = QStringLiteral("CMD%1");
const QString kMode = QStringLiteral("SDO_Mode");
const QString kType = QStringLiteral("SDO_Type");
const QString kIndex = QStringLiteral("SDO_Index");
const QString kSubIndex = QStringLiteral("SDO_SubIndex");
const QString kIsHex = QStringLiteral("SDO_IsHex");
const QString kWriteValue = QStringLiteral("SDO_WriteValue");
const QString kRemark = QStringLiteral("SDO_Remark");

// A value text of 10 with isHex gives "(16)10"; an empty value text gives an empty cell with no
// prefix.
QString shownValue(const SDOData& command) {
    if (command.writeValue.isEmpty()) return QString();
    return (command.isHex ? QStringLiteral("(16)") : QStringLiteral("(10)")) + command.writeValue;
}

}  // namespace

ModelForSDODebug::ModelForSDODebug(QObject* parent) : QStandardItemModel(0, ColumnCount, parent) {
    for (int c = 0; c < ColumnCount; ++c)
        setHorizontalHeaderItem(c, new QStandardItem(tr(kSdoHeaders[c])));
    // A missing file leaves the list empty, since its count then reads as 0.
    loadSdoConfig(QCoreApplication::applicationDirPath() + QStringLiteral("/DefaultSDOConfig.ini"));
}

SDOData ModelForSDODebug::sdoData(int row) const {
    SDOData command;
    // Index and sub-index are stored as unsigned and converted back to int here.
    command.index = int(data(index(row, Index)).toUInt());
    command.subIndex = int(data(index(row, SubIndex)).toUInt());
    // The variant's enumeration, or its value converted to one; 0 when it does not convert.
    command.mode = data(index(row, Mode)).value<SDOData::SDOMode>();
    command.type = data(index(row, Type)).value<revadida_DataType>();
    command.isHex = data(index(row, WriteValue), IsHexRole).toBool();
    command.writeValue = data(index(row, WriteValue), WriteValueRole).toString();
    command.remark = data(index(row, Remark)).toString();
    return command;
}

// Empty items go in first, so that updateSdo finds every cell of the row; a row equal to rowCount
// appends.
void ModelForSDODebug::insertSdo(int row, const SDOData& command) {
    QList<QStandardItem*> items;
    for (int c = 0; c < ColumnCount; ++c) items << new QStandardItem;
    insertRow(row, items);
    updateSdo(row, command);
}

void ModelForSDODebug::appendSdo(const SDOData& command) { insertSdo(rowCount(), command); }

void ModelForSDODebug::updateSdo(int row, const SDOData& command) {
    if (row < 0 || row >= rowCount()) return;
    setData(index(row, Mode), QVariant::fromValue(command.mode));
    // Stored as revadida_DataType so the cell holds the meta type that sdoData reads back.
    setData(index(row, Type), QVariant::fromValue(revadida_DataType(command.type)));
    setData(index(row, Index), QVariant(uint(command.index)));
    setData(index(row, SubIndex), QVariant(uint(command.subIndex)));
    setData(index(row, WriteValue), shownValue(command));
    setData(index(row, WriteValue), command.isHex, IsHexRole);
    setData(index(row, WriteValue), command.writeValue, WriteValueRole);
    setData(index(row, Remark), command.remark);
}

void ModelForSDODebug::removeSdo(int row) {
    if (row < 0 || row >= rowCount()) return;
    removeRow(row);
}

bool ModelForSDODebug::moveUp(int row) {
    if (row <= 0 || row >= rowCount()) return false;
    // takeRow removes the row and returns its items; inserting them one place higher swaps it with
    // its neighbour, so row 3 becomes row 2.
    insertRow(row - 1, takeRow(row));
    return true;
}

bool ModelForSDODebug::moveDown(int row) {
    // The last row cannot move down; row 2 of 5 is taken out, leaving 4 rows, and reinserted at 3.
    if (row < 0 || row >= rowCount() - 1) return false;
    insertRow(row + 1, takeRow(row));
    return true;
}

void ModelForSDODebug::sendSdo(int row) {
    ControlManager::getInstance().getSDOManager()->execute(sdoData(row));
}

void ModelForSDODebug::sendAll() {
    // Rows are sent in order, each one synchronously; their results are dropped.
    for (int row = 0; row < rowCount(); ++row) sendSdo(row);
}

void ModelForSDODebug::loadSdoConfig(const QString& file) {
    QSettings settings(file, QSettings::IniFormat);
    settings.beginGroup(kGroup);
    // A missing file or a missing key reads as 0 commands.
    const int count = settings.value(kCount, 0).toInt();
    // Checked before any row is removed, so a refused file leaves the list as it was.
    if (count > kMaxCommands) {
        IModal::instance().message(
            IModal::Kind::Warning, nullptr, tr("提示"),
            tr("列表文件中的SDO命令数量(%1)超过上限%2,未导入!").arg(count).arg(kMaxCommands),
            QMessageBox::Yes);
        return;
    }
    removeRows(0, rowCount());
    for (int n = 0; n < count; ++n) {
        settings.beginGroup(kCommandGroup.arg(n));
        SDOData command;
        // Missing keys fall back to 0 for the indices, 1 for the mode, 5 for the type and false
        // for the hex flag.
        command.subIndex = int(settings.value(kSubIndex, 0).toUInt());
        command.index = int(settings.value(kIndex, 0).toUInt());
        // The stored integer is cast to the enum without a range check.
        command.mode = SDOData::SDOMode(settings.value(kMode, 1).toInt());
        command.type = settings.value(kType, 5).toInt();
        command.isHex = settings.value(kIsHex, false).toBool();
        command.writeValue = settings.value(kWriteValue).toString();
        command.remark = settings.value(kRemark).toString();
        settings.endGroup();
        insertSdo(n, command);
    }
}

void ModelForSDODebug::saveSdoConfig(const QString& file) {
    QSettings settings(file, QSettings::IniFormat);
    settings.beginGroup(kGroup);
    settings.setValue(kCount, rowCount());
    for (int n = 0; n < rowCount(); ++n) {
        settings.beginGroup(kCommandGroup.arg(n));
        const SDOData command = sdoData(n);
        // Mode is written as an int, the form that loadSdoConfig reads back.
        settings.setValue(kMode, int(command.mode));
        settings.setValue(kType, command.type);
        settings.setValue(kIndex, uint(command.index));
        settings.setValue(kSubIndex, uint(command.subIndex));
        settings.setValue(kIsHex, command.isHex);
        settings.setValue(kWriteValue, command.writeValue);
        settings.setValue(kRemark, command.remark);
        settings.endGroup();
    }
}
