/*
 * The send panel of the tool, with an editor for one frame and a table of frames to send. Editor
 * fields and table rows are parsed into SendItems, checked by acceptEntry and handed to the shared
 * SendThread. Table rows hold only text: setRowSendItem writes it and rowSendItem parses it back,
 * so the two must stay in step. setSendState locks the editors while a send runs and turns the
 * active button into a stop button. The thread's sendFinished signal returns the panel to idle.
 */
#include "datasendwidget.h"

#include <QDebug>
#include <QStandardItemModel>
#include <initializer_list>
#include <iterator>

#include "frametext.h"
#include "imodal.h"
#include "sendlistfile.h"
#include "sendthread.h"
#include "ui_datasendwidget.h"

namespace {

// Header text and pixel width per column, in column order; the static_assert ties their count to
// ColumnCount.
struct ColumnEntry {
    const char* header;  // UTF-8
    int widthPx;
};
constexpr ColumnEntry kColumns[] = {
    {"序号", 50}, {"名称", 80}, {"帧ID", 80}, {"数据", 200}, {"DLC", 50},
    {"帧数", 50}, {"次数", 50}, {"格式", 60}, {"类型", 60},  {"时间间隔", 90},
};
static_assert(std::size(kColumns) == DataSendWidget::ColumnCount, "one entry per list column");

const QString kSendText = QStringLiteral("立即发送");
const QString kSendListText = QStringLiteral("列表发送");
const QString kStopText = QStringLiteral("停止发送");
const QString kIniFilter = QStringLiteral("ini File(*.ini)");

// Text that does not parse gives 0, so an empty field reads as 0.
uint32_t unsignedOf(const QString& text, int base = 10) {
    bool ok = false;
    const uint value = text.toUInt(&ok, base);
    return ok ? value : 0;
}

void tell(QWidget* parent, const QString& text) {
    IModal::instance().message(IModal::Kind::Information, parent, QStringLiteral("提示"), text,
                               QMessageBox::Yes);
}

}  // namespace

DataSendWidget::DataSendWidget(QWidget* parent)
    : QWidget(parent), ui(new Ui::DataSendWidget), model(new QStandardItemModel(this)) {
    ui->setupUi(this);
    for (int c = 0; c < ColumnCount; ++c) {
        model->setHorizontalHeaderItem(c, new QStandardItem(QString::fromUtf8(kColumns[c].header)));
    }
    ui->tableView->setModel(model);
    for (int c = 0; c < ColumnCount; ++c) ui->tableView->setColumnWidth(c, kColumns[c].widthPx);
    ui->tableView->verticalHeader()->hide();

    // The item data 0 and 1 is what currentData().toBool() turns into the extended and remote
    // flags.
    ui->cbxType->addItem(frametext::typeWord(false), 0);
    ui->cbxType->addItem(frametext::typeWord(true), 1);
    ui->cbxForm->addItem(frametext::formatWord(false), 0);
    ui->cbxForm->addItem(frametext::formatWord(true), 1);
    ui->splitter->setStretchFactor(0, 0);
    ui->splitter->setStretchFactor(1, 1);

    connect(SendThread::instance(), &SendThread::sendFinished, this,
            &DataSendWidget::sendFinishedSlot);
}

DataSendWidget::~DataSendWidget() { delete ui; }

// The id is parsed as hex and the interval as decimal. The two counts use toInt, so text that does
// not parse gives 0.
SendItem DataSendWidget::editorSendItem() const {
    SendItem item;
    item.id = unsignedOf(ui->txtID->text(), 16);
    item.data = frametext::parseBytes(ui->txtData->text());
    item.extended = ui->cbxType->currentData().toBool();
    item.remote = ui->cbxForm->currentData().toBool();
    item.framesPerSend = ui->txtCountOneTime->text().toInt();
    item.sendCount = ui->txtSendCount->text().toInt();
    item.interval = unsignedOf(ui->txtInvTime->text());
    return item;
}

SendItem DataSendWidget::rowSendItem(int row) const {
    const auto text = [&](int column) { return model->index(row, column).data().toString(); };
    SendItem item;
    // The first two characters of the id cell are dropped, the prefix before its hex digits.
    item.id = unsignedOf(text(IdColumn).mid(2), 16);
    item.data = frametext::parseBytes(text(DataColumn));
    item.framesPerSend = static_cast<int32_t>(unsignedOf(text(FramesColumn)));
    item.sendCount = static_cast<int32_t>(unsignedOf(text(SendCountColumn)));
    item.remote = frametext::isRemoteWord(text(FormatColumn));
    item.extended = frametext::isExtendedWord(text(TypeColumn));
    item.interval = unsignedOf(text(IntervalColumn));
    return item;
}

void DataSendWidget::setRowSendItem(int row, const SendItem& item) {
    // The texts are in column order. The name comes from the editor field, not from the item, and
    // the DLC cell shows the data size in hex.
    const QString texts[ColumnCount] = {
        QString::number(row + 1),
        ui->txtName->text(),
        frametext::prefixedHex(item.id),
        frametext::bytes(item.data),
        frametext::prefixedHex(static_cast<uint32_t>(item.data.size())),
        QString::number(item.framesPerSend),
        QString::number(item.sendCount),
        frametext::formatWord(item.remote),
        frametext::typeWord(item.extended),
        QString::number(item.interval),
    };
    // model->item returns null for a missing cell, so every cell of the row must already exist.
    for (int c = 0; c < ColumnCount; ++c) model->item(row, c)->setText(texts[c]);
}

void DataSendWidget::on_btnSend_clicked() {
    // The button text shows the state: any text other than kSendText means a send is running, and
    // the click stops it.
    if (ui->btnSend->text() != kSendText) {
        SendThread::instance()->stop();
        return;
    }
    const SendItem item = editorSendItem();
    if (!acceptEntry(item)) return;
    setSendState(SendState::Single);
    SendThread::instance()->setList({item}, 1);
}

void DataSendWidget::on_btnAddToList_clicked() {
    const SendItem item = editorSendItem();
    if (!acceptEntry(item)) return;
    QList<QStandardItem*> cells;
    // The empty cells must exist before setRowSendItem fills them, since it writes through
    // model->item.
    for (int c = 0; c < model->columnCount(); ++c) cells.append(new QStandardItem);
    model->appendRow(cells);
    setRowSendItem(model->rowCount() - 1, item);
}

void DataSendWidget::on_btnUpdateList_clicked() {
    const QModelIndex current = ui->tableView->currentIndex();
    if (!current.isValid()) return;
    const SendItem item = editorSendItem();
    if (!acceptEntry(item)) return;
    setRowSendItem(current.row(), item);
}

void DataSendWidget::on_btnUp_clicked() {
    const QModelIndex current = ui->tableView->currentIndex();
    if (current.isValid() && current.row() > 0) moveRow(current.row(), current.row() - 1);
}

void DataSendWidget::on_btnDown_clicked() {
    const QModelIndex current = ui->tableView->currentIndex();
    if (current.isValid() && current.row() < model->rowCount() - 1) {
        moveRow(current.row(), current.row() + 1);
    }
}

void DataSendWidget::on_btnSave_clicked() {
    // Each cell's text is saved as shown.
    const QString path =
        IModal::instance().saveFileName(nullptr, QStringLiteral("另存为"), QString(), kIniFilter);
    if (path.isEmpty()) return;
    qDebug().noquote() << path;
    sendlistfile::Rows rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList texts;
        for (int c = 0; c < model->columnCount(); ++c) {
            texts.append(model->index(r, c).data().toString());
        }
        rows.append(texts);
    }
    sendlistfile::save(path, rows);
}

void DataSendWidget::on_btnLoad_clicked() {
    const QString path = IModal::instance().openFileName(nullptr, QStringLiteral("从文件加载"),
                                                         QString(), kIniFilter);
    if (path.isEmpty()) return;
    qDebug().noquote() << path;
    const sendlistfile::Loaded loaded = sendlistfile::load(path, model->columnCount());
    if (!loaded.error.isEmpty()) {
        tell(this, loaded.error);
        return;
    }
    // Every row is checked before the table changes, so a file with one row over 8 bytes loads
    // nothing. A 9-byte row 3, for example, names entry 3 and leaves the old table in place.
    for (int r = 0; r < loaded.rows.size(); ++r) {
        if (frametext::parseBytes(loaded.rows[r].value(DataColumn)).size() > kMaxFrameBytes) {
            tell(this, QStringLiteral("列表文件第%1条的数据超过8个字节,未加载!").arg(r + 1));
            return;
        }
    }
    // The old rows are removed only after all loaded rows passed the check.
    model->removeRows(0, model->rowCount());
    for (int r = 0; r < loaded.rows.size(); ++r) {
        QList<QStandardItem*> cells;
        for (const QString& text : loaded.rows[r]) cells.append(new QStandardItem(text));
        model->insertRow(r, cells);
    }
}

void DataSendWidget::on_btnDelete_clicked() {
    const QModelIndex current = ui->tableView->currentIndex();
    if (!current.isValid()) return;
    model->removeRow(current.row());
    // Rows after the deleted one move up by one, so their numbers are rewritten.
    renumberFrom(current.row());
}

void DataSendWidget::on_btnSendList_clicked() {
    if (ui->btnSendList->text() != kSendListText) {
        SendThread::instance()->stop();
        return;
    }
    // An empty table does nothing. The first row that fails its check ends the send before any
    // state changes, and a list count that does not parse gives 0.
    if (model->rowCount() == 0) return;
    SendList list;
    for (int r = 0; r < model->rowCount(); ++r) {
        list.append(rowSendItem(r));
        if (!acceptEntry(list.last(), r)) return;
    }
    setSendState(SendState::List);
    SendThread::instance()->setList(list,
                                    static_cast<int32_t>(unsignedOf(ui->txtListSendCount->text())));
}

void DataSendWidget::on_tableView_clicked(const QModelIndex& index) {
    const SendItem item = rowSendItem(index.row());
    ui->cbxType->setCurrentIndex(item.extended ? 1 : 0);
    ui->cbxForm->setCurrentIndex(item.remote ? 1 : 0);
    // The editor's id field gets plain hex, without the prefix of the table cell.
    ui->txtID->setText(frametext::hex(item.id));
    ui->txtData->setText(frametext::bytes(item.data));
    ui->txtCountOneTime->setText(QString::number(item.framesPerSend));
    ui->txtSendCount->setText(QString::number(item.sendCount));
    ui->txtInvTime->setText(QString::number(item.interval));
    ui->txtName->setText(model->index(index.row(), NameColumn).data().toString());
}

void DataSendWidget::sendFinishedSlot() { setSendState(SendState::Idle); }

void DataSendWidget::on_txtData_textChanged(const QString& text) {
    // The DLC field follows each edit, as the hex count of the bytes parsed so far.
    ui->txtDlc->setText(frametext::hex(static_cast<uint32_t>(frametext::parseBytes(text).size())));
}

void DataSendWidget::setSendState(SendState state) {
    // Idle enables the editors. A single send leaves Send enabled as its stop button and disables
    // the list button; a list send does the opposite.
    const bool idle = state == SendState::Idle;
    for (QWidget* editor : std::initializer_list<QWidget*>{
             ui->comboBox, ui->cbxType, ui->cbxForm, ui->txtID, ui->txtDlc, ui->txtData,
             ui->txtCountOneTime, ui->txtSendCount, ui->txtInvTime, ui->btnAddToList,
             ui->btnDelete}) {
        editor->setEnabled(idle);
    }
    ui->btnSend->setEnabled(state != SendState::List);
    ui->btnSend->setText(state == SendState::Single ? kStopText : kSendText);
    ui->btnSendList->setEnabled(state != SendState::Single);
    ui->btnSendList->setText(state == SendState::List ? kStopText : kSendListText);
}

bool DataSendWidget::acceptEntry(const SendItem& item, int row) {
    // A negative row means the editor's own entry; otherwise the message names the 1-based row.
    if (item.fitsFrame()) return true;
    tell(this, row < 0 ? QStringLiteral("一帧最多8个数据字节!")
                       : QStringLiteral("发送列表第%1条的数据超过8个字节!").arg(row + 1));
    return false;
}

void DataSendWidget::renumberFrom(int row) {
    for (int r = row; r < model->rowCount(); ++r)
        model->item(r, NumberColumn)->setText(QString::number(r + 1));
}

void DataSendWidget::moveRow(int from, int to) {
    // Callers only move a row to a neighbouring row, so only the numbers of those two rows change.
    model->insertRow(to, model->takeRow(from));
    for (int r : {from, to}) model->item(r, NumberColumn)->setText(QString::number(r + 1));
    ui->tableView->selectRow(to);
}
