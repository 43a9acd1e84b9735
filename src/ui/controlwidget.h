// ControlWidget: the control panel at the foot of the right-hand column. The user picks one of
// eight control pages, edits its set-points and starts, updates and stops the motion of the
// current joint through the application's motor control (IMotorCtl, reached through
// ControlManager at each use). The panel chooses the mode id (page and loop box), hands over the
// page's parameter map and mirrors the control state in its captions and enabled states. Entering
// and leaving the MIT page switches the working mode between Master and Mit; the MIT page's
// extension box chooses the MIT frame protocol.
//
// A mode is chosen only while the motion is stopped: Update sends to the running mode (its id, its
// keys) whatever its page's loop box shows meanwhile. A running motion belongs to the joint it was
// started on, which the line below the buttons names; Update and Stop go to that joint. A stop
// that fails keeps the running look, so that Stop can be pressed again. Text that is not a number
// of its field's type, and values the mode would refuse (not finite, beyond their objects,
// negative for unsigned objects, ramps of 0; modeinputs.h), are refused with a message box naming
// the field (through IModal) before anything is stored or sent. The looping profile modes take no
// updates: Update is disabled while one runs. The looping impedance mode keeps Update: pressing it
// stores the page's values (for the next start); the running loop keeps its legs, as the log says.
//
// Threads: GUI thread. motorCtlStateChanged arrives from within start, update and stop, so the
// captions follow before a Send or Update handler returns.
#pragma once

#include <QWidget>
#include <initializer_list>
#include <memory>

class ControlWidgetForm;
class QButtonGroup;

class ControlWidget : public QWidget {
    Q_OBJECT
public:
    explicit ControlWidget(QWidget* parent = nullptr);
    ~ControlWidget() override;

public slots:
    // btnSend disabled when disable is true.
    void updateBtnState(bool disable);

private slots:
    void on_cbxMode_currentIndexChanged(int index);
    void on_btnSend_clicked();
    void on_btnUpdate_clicked();
    // From the motor control's state (not the signal's argument).
    void updateControlState();
    void on_cbxPPLoop_stateChanged(int);
    void on_cbxPVLoop_stateChanged(int);
    void on_cbxTPFixLoop_stateChanged(int);
    void updateIPPlanEditState();
    void updateCSPPlanEditState();
    void on_cbxMitExpand_stateChanged(int state);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Chooses the mode (only in Stop), then starts or updates it with params.
    void runMode(int modeId, const QVariantMap& params, bool update);
    void updatePPLoopEditState();
    void updatePVLoopEditState();
    void updateMitLoopEditState();
    // The visible page into a parameter map, then runMode; a refused field ends it with a message.
    void saveModeParameters(bool update);
    // Every page from the settings; once, at construction.
    void loadModeParameters();
    // Enables the named editors of the panel when enable is true, disables them otherwise.
    void enableEditors(std::initializer_list<const char*> names, bool enable);
    void updatePlanEditState(QButtonGroup* group, std::initializer_list<const char*> trapezoid,
                             std::initializer_list<const char*> sine);

    QButtonGroup* ipPlanGroup = nullptr;
    QButtonGroup* cspPlanGroup = nullptr;
    std::unique_ptr<ControlWidgetForm> ui;
    bool isRunning = false;
};
