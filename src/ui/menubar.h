// MenuBar: the strip across the top of the main window (a widget with buttons, no menus): open
// and close the CAN adapter, scan the bus for joints, choose the joint to work on, open and close
// its holding brake, and see its error code (ShowItemForErr). It follows the device state and the
// scan results of the managers.
//
// A scan started here shows a progress display (1 to 127) until the scan's result arrives; a scan
// asked for while one runs is refused, and the scan button stays disabled until it ends.
//
// While a motion runs (RunningMotions), nothing here may change the joint or the adapter under it:
// the node box and the scan button are disabled until every motion has stopped, the close button
// while a motion holds the adapter (until a stop of every running motion has failed: the adapter
// may be lost, and closing and opening it again is how a later stop reaches the joint). Closing
// then stops those motions again first, as closing the main window does (the failure may have
// passed); the adapter closes after that stop whatever its outcome, and a joint whose stop failed
// again is named in the log and in a box: it may still move.
//
// Threads: GUI thread. The scan's signals arrive there queued from the scanner's thread.
#pragma once

#include <QMenuBar>
#include <memory>

class IProgress;

namespace Ui {
class MenuBar;
}

class MenuBar : public QMenuBar {
    Q_OBJECT
public:
    explicit MenuBar(QWidget* parent = nullptr);
    ~MenuBar() override;

public slots:
    // Connect is offered in Close, close as offerClose says.
    void updateConnectState();
    // The node ids of the last scan as "电机ID:<id>", the current one selected; once no scan
    // runs, the scan button is enabled again and the progress display closed.
    void updateIdList();
    void updateCurrentID();
    // The node box and the scan locked while a motion runs, the close button while one holds
    // the adapter.
    void updateMotionLock();

private slots:
    void on_btnConnect_clicked();
    void on_btnScan_clicked();
    void on_cbxID_activated(int index);
    // Every running motion stopped again first, then the adapter closed.
    void on_btnClose_clicked();
    // The brake commands report nothing, whatever the outcome.
    void on_btnOpenBrake_clicked();
    void on_btnCloseBrake_clicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showScanProgress(int node);
    // Close in Open and Connected while no motion holds the adapter.
    void offerClose();
    void closeProgress();

    std::unique_ptr<Ui::MenuBar> ui;
    // The scan progress display while it is shown. Setting a value lets the GUI handle events,
    // in which the scan may end: the display is then destroyed only once no value is being set.
    std::unique_ptr<IProgress> progressDialog;
    int settingProgress_ = 0;
    bool closePending_ = false;
};
