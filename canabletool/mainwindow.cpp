/*
 * Drives the monitor window. The chosen bit rate goes to ListenThread::start, the listen thread's
 * open and close signals switch the controls, and a 200 ms coarse timer moves the collector's
 * pending frames into the table model. sequence numbers every frame the table is given, including
 * frames the row limit skips before they get a row, and only on_btnClear_clicked resets it. The
 * row limit is read anew from txtMaxRowCount at each batch and after each edit.
 */
#include "mainwindow.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStandardItemModel>
#include <QTextStream>

#include "datasendwidget.h"
#include "frametext.h"
#include "handlethread.h"
#include "imodal.h"
#include "listenthread.h"
#include "monitorcolumns.h"
#include "ui_mainwindow.h"

namespace {

constexpr int kBatchPeriodMs = 200;

struct BitRate {
    const char* text;
    int kbps;
};
// Each entry's kbps is stored as the combo item's data and read back by on_btnOpen_clicked; index
// 5 makes 1000k the default.
constexpr BitRate kBitRates[] = {{"10k", 10},   {"20k", 20},   {"50k", 50},
                                 {"100k", 100}, {"500k", 500}, {"1000k", 1000}};
constexpr int kDefaultBitRateIndex = 5;

// Received rows get the first colour and failed rows the second, whether sent or received;
// successful sent rows keep the view's own background.
const QColor kReceivedBackground(80, 80, 100);
const QColor kFailedBackground(150, 0, 0);

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), ui(new Ui::MainWindow) {
    ui->setupUi(this);

    ui->cbxDevType->addItem(QStringLiteral("CANable_candlelight"));
    for (const BitRate& rate : kBitRates) ui->cbxBaudrate->addItem(rate.text, rate.kbps);
    ui->cbxBaudrate->setCurrentIndex(kDefaultBitRateIndex);

    ListenThread* listen = ListenThread::instance();
    connect(listen, &ListenThread::openSuccess, this, &MainWindow::openSuccessSlot);
    connect(listen, &ListenThread::openFailed, this, &MainWindow::openFailedSlot);
    connect(listen, &ListenThread::deviceClosed, this, &MainWindow::deviceClosedSlot);
    setOpenState(false);

    const auto& columns = monitorColumns();
    monitorModel = new QStandardItemModel(this);
    monitorModel->setColumnCount(columns.size());
    for (int i = 0; i < columns.size(); ++i) {
        monitorModel->setHorizontalHeaderItem(i, new QStandardItem(columns[i].name));
    }
    ui->tbReceive->setModel(monitorModel);
    ui->tbReceive->horizontalHeader()->show();
    ui->tbReceive->verticalHeader()->hide();

    lblSendCount = new QLabel(this);
    lblReceiveCount = new QLabel(this);
    lblReceiveSpeed = new QLabel(this);
    for (QLabel* label : {lblSendCount, lblReceiveCount, lblReceiveSpeed}) {
        ui->statusbar->addWidget(label, 0);
    }

    ui->sendLayout->addWidget(new DataSendWidget(this), 0);

    // Resets the counters, the model and sequence before the first batch; the status labels get
    // their texts only at the first timer event.
    on_btnClear_clicked();
    // The stretch factors only share the space gained or lost in later resizes; setSizes gives the
    // first layout.
    ui->splitter->setStretchFactor(0, 18);
    ui->splitter->setStretchFactor(1, 13);
    ui->splitter->setSizes({18000, 13000});  // the same shares from the start, scaled to fit
    startTimer(kBatchPeriodMs, Qt::CoarseTimer);
}

MainWindow::~MainWindow() {
    // Stopped before ui is deleted, since stop() emits deviceClosed, whose slot still sets ui's
    // controls.
    ListenThread::instance()->stop();
    delete ui;
}

void MainWindow::setOpenState(bool open) {
    ui->cbxDevType->setEnabled(!open);
    ui->cbxBaudrate->setEnabled(!open);
    ui->btnOpen->setEnabled(!open);
    ui->btnClose->setEnabled(open);
}

void MainWindow::openSuccessSlot() { setOpenState(true); }

void MainWindow::openFailedSlot() {
    IModal::instance().message(IModal::Kind::Information, this, QStringLiteral("提示"),
                               QStringLiteral("设备打开失败!"), QMessageBox::Yes);
}

void MainWindow::deviceClosedSlot() { setOpenState(false); }

void MainWindow::on_btnOpen_clicked() {
    ListenThread::instance()->start(static_cast<int>(ui->cbxBaudrate->currentData().toUInt()));
}

void MainWindow::on_btnClose_clicked() { ListenThread::instance()->stop(); }

void MainWindow::on_btnClear_clicked() {
    HandleThread::instance()->clear();
    monitorModel->setRowCount(0);
    sequence = 0;
}

void MainWindow::on_txtMaxRowCount_editingFinished() { applyRowLimit(); }

void MainWindow::on_btnExport_clicked() {
    const int rows = monitorModel->rowCount();
    const int columns = monitorModel->columnCount();
    const QString path = IModal::instance().saveFileName(
        nullptr, tr("保存表格"), QDir::currentPath() + QStringLiteral("/DebugConfig"),
        tr("csv File(*.csv)"));
    if (path.isEmpty()) return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) return;
    QTextStream out(&file);
    // Every header and cell is followed by a comma, the last one included, and texts are written
    // as they stand; the file closes when it leaves scope.
    for (int c = 0; c < columns; ++c) {
        out << monitorModel->headerData(c, Qt::Horizontal).toString() << ',';
    }
    out << '\n';
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) out << monitorModel->index(r, c).data().toString() << ',';
        out << '\n';
    }
}

void MainWindow::timerEvent(QTimerEvent*) {
    HandleThread* handle = HandleThread::instance();
    // One swap empties the collector's list, so its lock is held briefly; frames arriving
    // meanwhile wait for the next tick.
    const QList<CanMessage> batch = handle->takeAll();
    if (!batch.isEmpty()) appendRows(batch);

    lblSendCount->setText(QStringLiteral("发送次数:%1次").arg(handle->getSendCount()));
    lblReceiveCount->setText(QStringLiteral("接收次数:%1次").arg(handle->getReceiveCount()));
    lblReceiveSpeed->setText(QStringLiteral("接收速度:%1次/s").arg(handle->getReceiveSpeed()));

    const qint64 dropped = handle->getDroppedCount();
    // The dropped total is logged only when it has changed since the last tick.
    if (dropped != droppedShown) {
        qDebug().noquote() << QStringLiteral("显示队列已满,未显示的帧共丢弃%1帧").arg(dropped);
        droppedShown = dropped;
    }
}

int MainWindow::maxRowCount() const { return ui->txtMaxRowCount->text().toInt(nullptr, 10); }

void MainWindow::applyRowLimit() {
    const int limit = maxRowCount();
    const int rows = monitorModel->rowCount();
    // A negative limit disables trimming. Rows go from the top, so the newest stay, and a limit of
    // 0 empties the table.
    if (limit >= 0 && rows > limit) monitorModel->removeRows(0, rows - limit);
}

void MainWindow::appendRows(const QList<CanMessage>& batch) {
    // Updates are held off while rows are added, trimmed and scrolled, so the view repaints once
    // per batch.
    ui->tbReceive->setUpdatesEnabled(false);
    // Frames whose rows the row limit would remove again at once get their numbers but no row.
    const int limit = maxRowCount();
    // With a limit of 100 and a batch of 250, skipped is 150. sequence jumps by 150, the last 100
    // frames get rows after the old ones, and applyRowLimit then removes the old rows, leaving
    // 100.
    const int skipped = limit >= 0 && batch.size() > limit ? batch.size() - limit : 0;
    sequence += skipped;
    const int firstRow = monitorModel->rowCount();
    monitorModel->setRowCount(firstRow + batch.size() - skipped);
    for (int i = skipped; i < batch.size(); ++i) setRow(firstRow + i - skipped, batch[i]);
    applyRowLimit();
    ui->tbReceive->scrollToBottom();
    ui->tbReceive->setUpdatesEnabled(true);
}

void MainWindow::setRow(int row, const CanMessage& msg) {
    // The texts follow MonitorColumn order. A status of 0 reads as failure and any other value as
    // success; direction 1 reads as sent.
    const QString texts[ColumnCount] = {
        QString::number(sequence),
        frametext::prefixedHex(msg.id),
        frametext::bytes(msg.data),
        frametext::prefixedHex(static_cast<uint32_t>(msg.dlc)),
        msg.direction == 1 ? QStringLiteral("发送") : QStringLiteral("接收"),
        msg.status != 0 ? QStringLiteral("成功") : QStringLiteral("失败"),
        msg.time.toString(QStringLiteral("hh:mm:ss:zzz")),
        frametext::formatWord(msg.remote != 0),
        frametext::typeWord(msg.extended != 0),
    };
    // The failed colour wins over the received one, so a failed received frame shows as failed.
    const bool colour = msg.direction == 0 || msg.status == 0;
    const QBrush background(msg.status == 0 ? kFailedBackground : kReceivedBackground);
    for (int c = 0; c < ColumnCount; ++c) {
        auto* item = new QStandardItem(texts[c]);
        if (colour) item->setBackground(background);
        monitorModel->setItem(row, c, item);
    }
    ++sequence;
}
