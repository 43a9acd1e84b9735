/*
 * Gives the control panel its behaviour on top of its form. Radio groups choose trapezoid or sine
 * planning on two pages, and loop boxes enable the second-leg editors. Send and Update turn the
 * visible page into a parameter map through the modeparams table and hand it to the motor control,
 * which is fetched from ControlManager at each use. Changing the combo shows its page and, on
 * entering or leaving the MIT page, moves the PDO working mode between Master and Mit. State
 * changes come back through updateControlState, which keeps isRunning, the captions, the page lock
 * and the joint line in step.
 */
#include "controlwidget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

#include "appmanagers.h"
#include "controlstatelook.h"
#include "controlwidgetform.h"
#include "imitprotocol.h"
#include "imitprotocolmgr.h"
#include "imodal.h"
#include "imotorctl.h"
#include "modeparamfields.h"
#include "widgetstyle.h"

namespace {

// Index of the MIT page in both the stacked widget and the mode combo, which the form fills in the
// same order.
constexpr int kMitPage = 7;

IMotorCtl* motorCtl() { return ControlManager::getInstance().getMotorCtl(); }

// Ids 0 and 1 are what updatePlanEditState reads as trapezoid and sine; checking button 0 makes
// checkedId() 0 rather than -1 before any click.
QButtonGroup* planGroup(QWidget* panel, const ControlWidgetForm& ui, const char* name,
                        const char* trapezoid, const char* sine) {
    auto* group = new QButtonGroup(panel);
    group->setObjectName(QLatin1String(name));
    group->addButton(ui.find<QRadioButton>(trapezoid), 0);
    group->addButton(ui.find<QRadioButton>(sine), 1);
    group->button(0)->setChecked(true);
    return group;
}

}  // namespace

ControlWidget::ControlWidget(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<ControlWidgetForm>()) {
    ui->setupUi(this);
    // The groups must exist before the edit-state updates below, which read their checked ids.
    ipPlanGroup = planGroup(this, *ui, "ipPlanGroup", "rbtnT", "rbtnSin");
    cspPlanGroup = planGroup(this, *ui, "cspPlanGroup", "rbtnSPP_T", "rbtnSPP_Sin");

    updateIPPlanEditState();
    updateCSPPlanEditState();
    // Called by hand because the combo reached index 0 inside setupUi, before its slots were
    // connected by name; it shows page 0 and switches a working mode left at Mit back to Master.
    on_cbxMode_currentIndexChanged(0);
    loadModeParameters();
    // setChecked emits no stateChanged when a box keeps its state, so the loop editors are enabled
    // here rather than left to the slots.
    updatePPLoopEditState();
    updatePVLoopEditState();
    updateMitLoopEditState();
    updateControlState();

    connect(ipPlanGroup, &QButtonGroup::idClicked, this, &ControlWidget::updateIPPlanEditState);
    connect(cspPlanGroup, &QButtonGroup::idClicked, this, &ControlWidget::updateCSPPlanEditState);
    connect(motorCtl(), &IMotorCtl::motorCtlStateChanged, this, &ControlWidget::updateControlState);
}

ControlWidget::~ControlWidget() = default;

void ControlWidget::updateBtnState(bool disable) { ui->btnSend->setEnabled(!disable); }

void ControlWidget::on_cbxMode_currentIndexChanged(int index) {
    ui->stackedWidget->setCurrentIndex(index);
    IPDOManager* pdo = app::pdoManager();
    const IWorkingMode::Mode mode = pdo->getWorkingMode()->getMode();
    // Example: choosing page 7 in Master gives Mit, and choosing page 2 in Mit gives Master; any
    // other pairing, Listen included, returns here unchanged.
    const bool toMit = index == kMitPage && mode == IWorkingMode::Master;
    const bool toMaster = index != kMitPage && mode == IWorkingMode::Mit;
    if (!toMit && !toMaster) return;
    // Failures are the PDO manager's to report.
    pdo->setWorkingMode(toMit ? IWorkingMode::Mit : IWorkingMode::Master);
    pdo->reloadPDOConfig();
}

// isRunning holds the last state shown, so Send stops a running motion and otherwise starts the
// visible page.
void ControlWidget::on_btnSend_clicked() {
    if (isRunning)
        motorCtl()->stop();
    else
        saveModeParameters(false);
}

void ControlWidget::on_btnUpdate_clicked() { saveModeParameters(true); }

void ControlWidget::updateControlState() {
    IMotorCtl* ctl = motorCtl();
    // show() sets isRunning before the lock and the joint line below read it.
    controlstatelook::show(*ctl, "ControlWidget", ui->btnSend, ui->btnUpdate, &isRunning);
    // The page choice is locked while a motion runs (the menu bar locks the joint and adapter).
    ui->cbxMode->setEnabled(!isRunning);
    // The joint is read in every state but shown only while running; otherwise the line is
    // emptied.
    const Joint joint = ctl->motionJoint();
    ui->lbMotionJoint->setText(
        isRunning ? tr("运动中: 电机ID:%1 (设备%2)").arg(joint.nodeId).arg(joint.devIndex)
                  : QString());
}

void ControlWidget::on_cbxPPLoop_stateChanged(int) { updatePPLoopEditState(); }
void ControlWidget::on_cbxPVLoop_stateChanged(int) { updatePVLoopEditState(); }
void ControlWidget::on_cbxTPFixLoop_stateChanged(int) { updateMitLoopEditState(); }

void ControlWidget::updateIPPlanEditState() {
    updatePlanEditState(ipPlanGroup, {"txtIP_pos", "txtIP_vel", "txtIP_accVel", "txtIP_decVel"},
                        {"txtIP_hz", "txtIP_fz"});
}

void ControlWidget::updateCSPPlanEditState() {
    updatePlanEditState(cspPlanGroup,
                        {"txtSPP_pos", "txtSPP_vel", "txtSPP_accVel", "txtSPP_decVel"},
                        {"txtSPP_hz", "txtSPP_fz"});
}

void ControlWidget::on_cbxMitExpand_stateChanged(int state) {
    // 1: the custom frames with 29-bit identifiers, 0: frames over the joint's PDO identifiers.
    ControlManager::getInstance().getMitProtocolMgr()->setProtocol(state != 0 ? 1 : 0);
}

void ControlWidget::paintEvent(QPaintEvent*) { widgetstyle::paintBackground(this); }

void ControlWidget::runMode(int modeId, const QVariantMap& params, bool update) {
    IMotorCtl* ctl = motorCtl();
    // Refused while a motion runs (the running mode is never replaced) and for an id no mode
    // serves; the mode in place must not run with another mode's parameters then.
    if (!ctl->setMode(modeId)) return;
    if (update)
        ctl->update(params);
    else
        ctl->start(params);
}

void ControlWidget::updatePPLoopEditState() {
    enableEditors({"txtPP_pos_2", "txtPP_vel_2", "txtPP_accVel_2", "txtPP_decVel_2"},
                  ui->find<QCheckBox>("cbxPPLoop")->isChecked());
}

void ControlWidget::updatePVLoopEditState() {
    enableEditors({"txtPV_vel_2", "txtPV_acc_2", "txtPV_dec_2"},
                  ui->find<QCheckBox>("cbxPVLoop")->isChecked());
}

void ControlWidget::updateMitLoopEditState() {
    enableEditors({"txtTP_LoopTime", "txtTP_pos_2", "txtTP_vel_2", "txtTP_acc_2", "txtTP_Dec_2",
                   "txtTP_cur_2", "txtTP_kp_2", "txtTP_kd_2"},
                  ui->find<QCheckBox>("cbxTPFixLoop")->isChecked());
}

// Example: with the page's loop box clear, modeOfPage gives the single mode, but if Update finds
// this page's looping mode running, modeId and loop follow the running mode so its keys are read.
void ControlWidget::saveModeParameters(bool update) {
    const int page = ui->stackedWidget->currentIndex();
    if (page < 0 || page >= modeparams::kPageCount) return;
    const modeparams::Page& spec = modeparams::pages()[size_t(page)];
    bool loop = false;
    if (spec.loopBox) {
        loop = ui->find<QCheckBox>(spec.loopBox)->isChecked();
        // The box state reaches the settings here, before the fields are read, so it is kept even
        // when a field is refused below.
        app::settings()->setValue(*spec.loopKey, loop);
    }
    int modeId = modeparams::modeOfPage(page, loop);
    IMotorCtl* ctl = motorCtl();
    if (update && ctl->getState()->getState() != ICtlState::Stop) {
        // The running mode takes the update, with its own keys.
        const int running = ctl->getMode()->getModeId();
        if (modeparams::pageOfMode(running) == page) {
            modeId = running;
            loop = spec.modeLoop >= 0 && running == spec.modeLoop;
        }
    }
    QVariantMap params;
    QString problem;
    // readParams either fills params or describes the refused field in problem; on refusal nothing
    // is started or updated.
    if (!modeparams::readParams(*this, spec.fields, modeId, loop, &params, &problem)) {
        IModal::instance().message(IModal::Kind::Warning, this, tr("提示"), problem,
                                   QMessageBox::Yes);
        return;
    }
    runMode(modeId, params, update);
}

void ControlWidget::loadModeParameters() {
    const ISettings& settings = *app::settings();
    const std::shared_ptr<IMitProtocol> protocol =
        ControlManager::getInstance().getMitProtocolMgr()->getProtocol();
    // With no protocol in place, the extension box shows unchecked, as for type 0.
    const int mitProtocol = protocol ? protocol->getType() : 0;
    for (const modeparams::Page& page : modeparams::pages()) {
        bool loop = false;
        if (page.loopBox) {
            loop = settings.value(*page.loopKey).toBool();
            ui->find<QCheckBox>(page.loopBox)->setChecked(loop);
        }
        // A modeClear of ICtlMode::MIT marks the page that carries the extension box.
        if (page.modeClear == ICtlMode::MIT) {
            // Showing the protocol in use must not set it again.
            auto* expand = ui->find<QCheckBox>("cbxMitExpand");
            const bool blocked = expand->blockSignals(true);
            expand->setChecked(mitProtocol == 1);
            expand->blockSignals(blocked);
        }
        modeparams::fillFields(*this, page.fields, loop, settings);
    }
}

void ControlWidget::enableEditors(std::initializer_list<const char*> names, bool enable) {
    for (const char* name : names) ui->find<QWidget>(name)->setEnabled(enable);
}

// Any id other than 0, including -1 for no checked button, enables the sine editors and disables
// the trapezoid ones.
void ControlWidget::updatePlanEditState(QButtonGroup* group,
                                        std::initializer_list<const char*> trapezoid,
                                        std::initializer_list<const char*> sine) {
    const bool isTrapezoid = group->checkedId() == 0;
    enableEditors(trapezoid, isTrapezoid);
    enableEditors(sine, !isTrapezoid);
}
