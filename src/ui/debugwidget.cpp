/*
 * Builds the debug page on its form and ties the form's widgets to three sources: the frame log
 * behind a proxy that filters on the COB-ID column, the error model, and the process-wide SDO list
 * reached through sdoList(). The editor's widgets round-trip through SDOData: editorSdoData()
 * reads them into a command, and on_tbSDO_clicked writes a listed command back into them. The
 * constructor's order matters, because the combo boxes are filled only after the slots are
 * connected, so filling them already runs the slots that enable or disable the write value and Hex
 * fields.
 */
#include "debugwidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTableView>
#include <QTextEdit>

#include "comboxitemdelegate.h"
#include "controlmanager.h"
#include "currentjoint.h"
#include "datatypes.h"
#include "debugwidgetform.h"
#include "hexitemdelegrate.h"
#include "imodal.h"
#include "isdomanager.h"
#include "modelforerror.h"
#include "modelforlogging.h"
#include "modelforsdodebug.h"
#include "revadida.h"
#include "sharedtables.h"

namespace {

// Hides identifiers below 0x100 (NMT, SYNC, emergency), 0x100 to 0x3FF (the first PDOs) and
// 0xA00 to 0xFFF; shows 0x400 to 0x9FF (SDO, heartbeat and the PDOs from 0x400 on).
const QString kPdoHidden = QStringLiteral("0x[04-9]..");

// Pixel widths of the leading columns, in column order: the first list is for the log and error
// tables, the second for the SDO list.
const int kFrameColumnWidths[] = {80, 105, 32, 32, 70, 40};
const int kSdoColumnWidths[] = {50, 80, 80, 80, 80};

// Lets the free functions here translate in the context "DebugWidget", which is also the context
// of the class's own tr.
QString tr(const char* text) { return QCoreApplication::translate("DebugWidget", text); }

// One map serves both the editor's cbxReadWrite and the list's Mode column delegate, so both show
// the same words; QMap iterates by key, so the combo box lists the modes in enum order.
QMap<SDOData::SDOMode, QString> modeTexts() {
    return {{SDOData::Read, tr("Read")}, {SDOData::Write, tr("Write")}};
}

// Appends one entry per pair in ascending key order and stores the key as item data, which
// selectValue and currentValue later compare and read as int.
template <class T>
void fill(QComboBox* box, const QMap<T, QString>& texts) {
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        box->addItem(it.value(), QVariant::fromValue(it.key()));
}

// Makes current the entry whose value is value; none when no entry has it.
void selectValue(QComboBox* box, int value) {
    // The first matching entry wins when values repeat; -1 survives when none matches and leaves
    // the box with no current entry.
    int found = -1;
    for (int i = 0; i < box->count() && found < 0; ++i) {
        if (box->itemData(i).toInt() == value) found = i;
    }
    box->setCurrentIndex(found);
}

// Nothing current gives 0 instead of reading currentData() from an empty selection.
int currentValue(const QComboBox* box) {
    return box->currentIndex() < 0 ? 0 : box->currentData().toInt();
}

// Given widths for the first columns, the last one stretching, no row numbers.
template <size_t N>
void layOut(QTableView* view, const int (&widths)[N]) {
    for (size_t c = 0; c < N; ++c) view->setColumnWidth(int(c), widths[c]);
    view->horizontalHeader()->setStretchLastSection(true);
    view->verticalHeader()->hide();
}

// The list is one object for the whole process, so the view and every slot here work on the same
// rows that other code may also change.
ModelForSDODebug& sdoList() { return ModelForSDODebug::getInstance(); }

}  // namespace

// ui is allocated here and deleted in the destructor; the widgets it builds are children of this
// page.
DebugWidget::DebugWidget(QWidget* parent) : QWidget(parent), ui(new DebugWidgetForm) {
    ui->setupUi(this);
    // Must come before the fill calls below: filling an empty combo box makes its first entry
    // current and emits currentIndexChanged, which only a connected slot can act on.
    connectSlots();

    errorModel_ = new ModelForError(this);
    logModel_ = new ModelForLogging(this);
    // The proxy sits between the log model and tbLog; only the COB-ID column is matched against
    // the expression set by on_cbxPdo_stateChanged.
    pdoFilter_ = new QSortFilterProxyModel(this);
    pdoFilter_->setSourceModel(logModel_);
    pdoFilter_->setFilterKeyColumn(IModelForDebug::CobId);

    // The log table shows proxy rows, so the export below also writes only the rows the filter
    // lets through.
    ui->tbLog->setModel(pdoFilter_);
    layOut(ui->tbLog, kFrameColumnWidths);
    // setupUi checked all three boxes before connectSlots ran, so no stateChanged was emitted for
    // them; live refresh is started directly for cbxUpdate.
    logModel_->startUpdate();
    // What the three checked boxes stand for.
    on_cbxPdo_stateChanged(Qt::Checked);
    // Connects scrollToBottom to the log model's updates, as checking cbxScroll would.
    on_cbxScroll_stateChanged(Qt::Checked);

    ui->tbError->setModel(errorModel_);
    layOut(ui->tbError, kFrameColumnWidths);

    // The list model is the shared instance, not owned by this page.
    ui->tbSDO->setModel(&sdoList());
    layOut(ui->tbSDO, kSdoColumnWidths);
    // The Mode and Type delegates reuse the text maps of the editor's combo boxes, so a cell and
    // the editor name a value alike.
    ui->tbSDO->setItemDelegateForColumn(
        ModelForSDODebug::Mode, new ComboxItemDelegate<SDOData::SDOMode>(modeTexts(), this));
    ui->tbSDO->setItemDelegateForColumn(
        ModelForSDODebug::Type, new ComboxItemDelegate<revadida_DataType>(dataTypeTexts, this));
    ui->tbSDO->setItemDelegateForColumn(ModelForSDODebug::Index, new HexItemDelegrate(this));
    ui->tbSDO->setItemDelegateForColumn(ModelForSDODebug::SubIndex, new HexItemDelegrate(this));
    // Rows are not edited in place: a click loads a row into the editor and btnUpdate writes the
    // editor back into that row.
    ui->tbSDO->setEditTriggers(QAbstractItemView::NoEditTriggers);

    // The slots are connected: the first entries become current and set the editor up.
    fill(ui->cbxReadWrite, modeTexts());
    fill(ui->cbxType, dataTypeTexts);

    errorModel_->startUpdate();
}

// Only the form object is deleted here; its widgets, the models, the proxy and the delegates all
// have this page as parent.
DebugWidget::~DebugWidget() { delete ui; }

// DebugWidgetForm::setupUi connects nothing by object name, so each on_ slot is connected
// explicitly here; a new control needs its own line.
void DebugWidget::connectSlots() {
    // The slots take no argument, so the bool of clicked(bool) is dropped.
    const auto clicked = [this](QPushButton* button, void (DebugWidget::*slot)()) {
        connect(button, &QPushButton::clicked, this, slot);
    };
    clicked(ui->btnExport, &DebugWidget::on_btnExport_clicked);
    clicked(ui->btnClearLog, &DebugWidget::on_btnClearLog_clicked);
    clicked(ui->btnClearError, &DebugWidget::on_btnClearError_clicked);
    clicked(ui->btnImportSDO, &DebugWidget::on_btnImportSDO_clicked);
    clicked(ui->btnExportSDO, &DebugWidget::on_btnExportSDO_clicked);
    clicked(ui->btnRemoveSDO, &DebugWidget::on_btnRemoveSDO_clicked);
    clicked(ui->btnUpMoveSDO, &DebugWidget::on_btnUpMoveSDO_clicked);
    clicked(ui->btnDownMoveSDO, &DebugWidget::on_btnDownMoveSDO_clicked);
    clicked(ui->btnSendSDO, &DebugWidget::on_btnSendSDO_clicked);
    clicked(ui->btnSave, &DebugWidget::on_btnSave_clicked);
    clicked(ui->btnSend, &DebugWidget::on_btnSend_clicked);
    clicked(ui->btnAdd, &DebugWidget::on_btnAdd_clicked);
    clicked(ui->btnUpdate, &DebugWidget::on_btnUpdate_clicked);
    clicked(ui->btnReset, &DebugWidget::on_btnReset_clicked);
    connect(ui->tbSDO, &QTableView::clicked, this, &DebugWidget::on_tbSDO_clicked);
    connect(ui->tbSDO, &QTableView::doubleClicked, this, &DebugWidget::on_tbSDO_doubleClicked);
    // QOverload selects the int overload of currentIndexChanged.
    connect(ui->cbxReadWrite, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DebugWidget::on_cbxReadWrite_currentIndexChanged);
    connect(ui->cbxType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DebugWidget::on_cbxType_currentIndexChanged);
    connect(ui->cbxUpdate, &QCheckBox::stateChanged, this, &DebugWidget::on_cbxUpdate_stateChanged);
    connect(ui->cbxPdo, &QCheckBox::stateChanged, this, &DebugWidget::on_cbxPdo_stateChanged);
    connect(ui->cbxScroll, &QCheckBox::stateChanged, this, &DebugWidget::on_cbxScroll_stateChanged);
}

// Mode and type come from the combo boxes' item data, not their positions, so reordering entries
// does not change the values produced.
SDOData DebugWidget::editorSdoData() const {
    SDOData command;
    command.mode = SDOData::SDOMode(currentValue(ui->cbxReadWrite));
    command.index = ui->txtIndex->value();
    command.subIndex = ui->txtSubIndex->value();
    command.type = currentValue(ui->cbxType);
    command.isHex = ui->cbxIsHex->isChecked();
    command.writeValue = ui->txtWriteValue->text();
    command.remark = ui->txtRemark->toPlainText();
    return command;
}

// The list methods below receive -1 unchanged when no row is current.
int DebugWidget::currentSdoRow() const {
    const QModelIndex current = ui->tbSDO->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void DebugWidget::selectSdoRow(int row) { ui->tbSDO->selectRow(row); }

// Exports through the proxy, so frames the PDO filter hides are left out of the file.
void DebugWidget::on_btnExport_clicked() { IModelForDebug::exportCsv(pdoFilter_); }

void DebugWidget::on_btnClearLog_clicked() { logModel_->clearRows(); }

void DebugWidget::on_btnClearError_clicked() { errorModel_->clearRows(); }

// The dialog opens in the SDOConfig folder next to the executable; a cancelled dialog returns an
// empty name and nothing is loaded.
void DebugWidget::on_btnImportSDO_clicked() {
    const QString file = IModal::instance().openFileName(
        this, tr("导入"), QCoreApplication::applicationDirPath() + QStringLiteral("/SDOConfig"),
        tr("ini File(*.ini)"));
    if (!file.isEmpty()) sdoList().loadSdoConfig(file);
}

// Same folder as the import; nothing is saved when the dialog is cancelled.
void DebugWidget::on_btnExportSDO_clicked() {
    const QString file = IModal::instance().saveFileName(
        this, tr("导出"), QCoreApplication::applicationDirPath() + QStringLiteral("/SDOConfig"),
        tr("ini File(*.ini)"));
    if (!file.isEmpty()) sdoList().saveSdoConfig(file);
}

void DebugWidget::on_btnRemoveSDO_clicked() { sdoList().removeSdo(currentSdoRow()); }

// The selection follows the row only when moveUp reports a move; for example, row 3 moved up
// becomes row 2, and row 2 is selected.
void DebugWidget::on_btnUpMoveSDO_clicked() {
    const int row = currentSdoRow();
    if (sdoList().moveUp(row)) selectSdoRow(row - 1);
}

// Mirror of the move up: row 3 moved down becomes row 4, which is then selected.
void DebugWidget::on_btnDownMoveSDO_clicked() {
    const int row = currentSdoRow();
    if (sdoList().moveDown(row)) selectSdoRow(row + 1);
}

// Only Yes sends the whole list; No or closing the box sends nothing.
void DebugWidget::on_btnSendSDO_clicked() {
    const QMessageBox::StandardButton answer =
        IModal::instance().message(IModal::Kind::Information, this, tr("提示"), tr("是否全部发送?"),
                                   QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes) sdoList().sendAll();
}

// Addresses the current joint by device index and node id, with kStoreSignature and the drive
// timeout.
void DebugWidget::on_btnSave_clicked() {
    const Joint joint = currentJoint();
    revadida_setStoreParameters(joint.devIndex, joint.nodeId, kStoreSignature, driveTimeoutMs());
}

// The combo boxes are set first because their slots may clear the write value or uncheck Hex; the
// fields set afterwards then hold the row's own values.
void DebugWidget::on_tbSDO_clicked(const QModelIndex& index) {
    const SDOData command = sdoList().sdoData(index.row());
    selectValue(ui->cbxReadWrite, command.mode);
    selectValue(ui->cbxType, command.type);
    ui->txtIndex->setValue(command.index);
    ui->txtSubIndex->setValue(command.subIndex);
    ui->cbxIsHex->setChecked(command.isHex);
    ui->txtWriteValue->setText(command.writeValue);
    ui->txtRemark->setPlainText(command.remark);
}

// Executes the row's stored command rather than the editor's; right after the load the two agree.
void DebugWidget::on_tbSDO_doubleClicked(const QModelIndex& index) {
    on_tbSDO_clicked(index);
    ControlManager::getInstance().getSDOManager()->execute(sdoList().sdoData(index.row()));
}

void DebugWidget::on_btnSend_clicked() {
    ControlManager::getInstance().getSDOManager()->execute(editorSdoData());
}

void DebugWidget::on_btnAdd_clicked() { sdoList().appendSdo(editorSdoData()); }

// Overwrites the current row with the editor's command; -1 is passed when nothing is current.
void DebugWidget::on_btnUpdate_clicked() { sdoList().updateSdo(currentSdoRow(), editorSdoData()); }

// Any mode value other than 0 counts as write; switching to read clears and disables the value
// field.
void DebugWidget::on_cbxReadWrite_currentIndexChanged(int) {
    const bool write = currentValue(ui->cbxReadWrite) != 0;
    if (!write) ui->txtWriteValue->clear();
    ui->txtWriteValue->setEnabled(write);
}

// REAL32 cannot be marked hex: choosing it unchecks and disables Hex, and any other type enables
// it again without changing its state.
void DebugWidget::on_cbxType_currentIndexChanged(int) {
    const bool real = ui->cbxType->currentData().value<revadida_DataType>() == REVADIDA_REAL32;
    if (real) ui->cbxIsHex->setChecked(false);
    ui->cbxIsHex->setEnabled(!real);
}

// Only Qt::Unchecked (0) stops the refresh; any other state runs it.
void DebugWidget::on_cbxUpdate_stateChanged(int state) {
    if (state != 0)
        logModel_->startUpdate();
    else
        logModel_->stopUpdate();
}

// An empty expression keeps every row; unchecked, only rows whose COB-ID text matches kPdoHidden
// remain.
void DebugWidget::on_cbxPdo_stateChanged(int state) {
    pdoFilter_->setFilterRegularExpression(state != 0 ? QString() : kPdoHidden);
}

// UniqueConnection stops repeated checks from connecting scrollToBottom twice, for example the
// constructor's call and a later user check.
void DebugWidget::on_cbxScroll_stateChanged(int state) {
    if (state != 0) {
        connect(logModel_, &IModelForDebug::updateShowData, ui->tbLog, &QTableView::scrollToBottom,
                Qt::UniqueConnection);
    } else {
        disconnect(logModel_, &IModelForDebug::updateShowData, ui->tbLog,
                   &QTableView::scrollToBottom);
    }
}

// Only Yes restores the factory parameters, and the warning text says the motor restarts
// afterwards; the call goes to the current joint with kRestoreSignature.
void DebugWidget::on_btnReset_clicked() {
    const QMessageBox::StandardButton answer =
        IModal::instance().message(IModal::Kind::Information, this, tr("提示"),
                                   tr("是否确定恢复出厂设置?恢复出厂设置后,电机会自动重启!"),
                                   QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
    const Joint joint = currentJoint();
    revadida_setRestoreDefaultParameters(joint.devIndex, joint.nodeId, kRestoreSignature,
                                         driveTimeoutMs());
}
