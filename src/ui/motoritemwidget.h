// MotorItemWidget: one page of the two-motor panel, a small control panel of its own: it drives
// the joint of its node id box in profile position or, with the group "往复运动" checked, in the
// looping profile position mode, through a motor control (IMotorCtl) over a motor manager
// (MotorMgr) that both belong to the page. The modes reach the program's open adapter.
//
// Send in Stop makes the node id box the page's current joint and starts; Send while running
// stops; Update sends the form to the running mode (its id and keys, whatever the group shows
// meanwhile). A running motion belongs to the joint it was started on: the node id box is locked
// while it runs, and Update and Stop go to that joint. A stop that fails keeps the running look.
// Text that is not a number and values the mode would refuse (not finite, beyond their objects,
// negative, an acceleration or deceleration of 0) are refused with a message box naming the field
// (through IModal) before anything is sent. The control's errors show as a
// warning box, its news in the page's message line.
//
// Threads: GUI thread; the streams of running modes are the modes' own.
#pragma once

#include <QWidget>
#include <memory>

class IMotorCtl;
class MotorItemWidgetForm;
class MotorMgr;

class MotorItemWidget : public QWidget {
    Q_OBJECT
public:
    MotorItemWidget(int nodeId, QWidget* parent = nullptr);
    // Stops a running mode; the control goes before the manager it reads its node id from.
    ~MotorItemWidget() override;

    IMotorCtl* motorCtl() const { return ctl_; }

private slots:
    void updateControlState();
    void on_btnSend_clicked();
    void on_btnUpdate_clicked();
    void handleError(const QString& text);
    void handleInfo(const QString& text);

private:
    // The form into a parameter map for the mode, then update (running) or start.
    void sendParameters();

    std::unique_ptr<MotorItemWidgetForm> ui;
    std::unique_ptr<MotorMgr> motorMgr_;
    IMotorCtl* ctl_ = nullptr;  // child of the widget, deleted first by the destructor
    bool isRunning = false;
};
