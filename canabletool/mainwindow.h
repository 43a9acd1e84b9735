// MainWindow: the one window of the bus monitor. The user picks the bit rate and opens or closes
// CANable adapter 0 through the listen thread; every 200 ms the window takes the collector's
// pending frames in one swap and appends them as rows of the nine-column table, keeps the table
// within the maximum row count, and shows the send and receive counters and the receive rate in
// the status bar. It clears and exports the table (CSV) and hosts the send panel.
//
// Threads: the GUI thread. It reaches the other threads only through ListenThread::start/stop
// and HandleThread's locked calls. The destructor stops the listen thread (closing the adapter).
#pragma once

#include <QList>
#include <QMainWindow>

#include "canmessage.h"

class QLabel;
class QStandardItemModel;

namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The device and bit-rate choices and btnOpen are enabled exactly when closed, btnClose
    // exactly when open.
    void setOpenState(bool open);

private slots:
    void openSuccessSlot();
    void openFailedSlot();
    void deviceClosedSlot();
    void on_btnOpen_clicked();
    void on_btnClose_clicked();
    void on_btnClear_clicked();
    void on_txtMaxRowCount_editingFinished();
    void on_btnExport_clicked();

protected:
    // The batch update; every timer event, whatever its timer.
    void timerEvent(QTimerEvent* event) override;

private:
    // txtMaxRowCount as a decimal number; 0 when it is no number, negative: no limit.
    int maxRowCount() const;
    void applyRowLimit();
    void appendRows(const QList<CanMessage>& batch);
    void setRow(int row, const CanMessage& msg);

    Ui::MainWindow* ui;
    int sequence = 0;
    QLabel* lblSendCount;
    QLabel* lblReceiveCount;
    QLabel* lblReceiveSpeed;
    QStandardItemModel* monitorModel;
    qint64 droppedShown = 0;  // dropped frames already reported on the debug output
};
