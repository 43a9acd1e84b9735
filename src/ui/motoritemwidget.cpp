/*
 * Drives one joint from a page of the two-motor panel. The constructor builds the form, a MotorMgr
 * and an IMotorCtl over it, and connects the control's error, info and state signals. Send and
 * Update both end in sendParameters, which picks profile position or its looping mode, reads the
 * form through modeparams::readParams against the local field table, and then starts or updates
 * the control. updateControlState keeps isRunning, the buttons and the node id box in step with
 * the control's state.
 */
#include "motoritemwidget.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "controlstatelook.h"
#include "imodal.h"
#include "imotorctl.h"
#include "modeparamfields.h"
#include "motoritemwidgetform.h"
#include "motormgr.h"
#include "sharedtables.h"

namespace {

// The form's fields: the first target under the key of either mode, the second target and the
// loop count of the looping mode only.
const std::vector<modeparams::Field>& fields() {
    using namespace Keys;
    using V = modeparams::ValueType;
    // Every field uses Place None, since this page's form is built by MotorItemWidgetForm in code
    // rather than laid out from the table.
    constexpr auto P = modeparams::Place::None;
    // Fields with a null keyClear (the loop count and the four _2 editors) have only a looping
    // key, so a read with loop false leaves them out. Format 'f' with precision 0 shows each value
    // as a whole number.
    static const std::vector<modeparams::Field> table = {
        {"spxLoopCnt", "循环次数", nullptr, nullptr, &LPP::LoopCnt, V::LoopCount, 0, 'f', 0, P},
        {"txtPP_pos", "目标位置：", nullptr, &PP::TargetPos, &LPP::TargetPos, V::Double, 0, 'f', 0,
         P},
        {"txtPP_vel", "速度：", nullptr, &PP::Vel, &LPP::Vel, V::Double, 0, 'f', 0, P},
        {"txtPP_accVel", "加速度：", nullptr, &PP::Acc, &LPP::Acc, V::Double, 0, 'f', 0, P},
        {"txtPP_decVel", "减速度：", nullptr, &PP::Dec, &LPP::Dec, V::Double, 0, 'f', 0, P},
        {"cbxIsRelativePos", "相对位置", nullptr, &PP::IsRelative, &LPP::IsRelative, V::Bool, 0,
         'f', 0, P},
        {"cbxIsImmediately", "立即更新", nullptr, &PP::IdImediately, &LPP::IdImediately, V::Bool, 0,
         'f', 0, P},
        {"txtPP_pos_2", "目标位置：", nullptr, nullptr, &LPP::TargetPos2, V::Double, 0, 'f', 0, P},
        {"txtPP_accVel_2", "加速度：", nullptr, nullptr, &LPP::Acc2, V::Double, 0, 'f', 0, P},
        {"txtPP_decVel_2", "减速度：", nullptr, nullptr, &LPP::Dec2, V::Double, 0, 'f', 0, P},
        {"txtPP_vel_2", "速度：", nullptr, nullptr, &LPP::Vel2, V::Double, 0, 'f', 0, P},
    };
    return table;
}

}  // namespace

// error and info are connected before the two init calls, so anything those calls emit already
// reaches the page. The state connection and the first updateControlState then give the buttons
// their starting look.
MotorItemWidget::MotorItemWidget(int nodeId, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<MotorItemWidgetForm>()) {
    ui->setupUi(this);
    ui->spxID->setValue(nodeId);
    motorMgr_ = std::make_unique<MotorMgr>();
    // The control is given the manager's pointer, so it must not outlive motorMgr_.
    ctl_ = new IMotorCtl(motorMgr_.get(), this);
    connect(ctl_, &IManager::error, this, &MotorItemWidget::handleError);
    connect(ctl_, &IManager::info, this, &MotorItemWidget::handleInfo);
    motorMgr_->init();
    ctl_->init();
    connect(ctl_, &IMotorCtl::motorCtlStateChanged, this, &MotorItemWidget::updateControlState);
    updateControlState();
}

// The control is uninitialised and deleted in the body, before the motorMgr_ member is destroyed.
// Deleting it also takes it off the widget's children, so ~QWidget does not delete it a second
// time.
MotorItemWidget::~MotorItemWidget() {
    ctl_->uninit();
    motorMgr_->uninit();
    delete ctl_;
}

void MotorItemWidget::updateControlState() {
    // show writes isRunning through the pointer; the node id box is then locked for as long as a
    // mode runs.
    controlstatelook::show(*ctl_, "MotorItemWidget", ui->btnSend, ui->btnUpdate, &isRunning);
    ui->spxID->setEnabled(!isRunning);
}

void MotorItemWidget::on_btnSend_clicked() {
    if (isRunning) {
        ctl_->stop();
        return;
    }
    // The joint is selected before reading and starting, so the new mode runs on the id now in the
    // box.
    motorMgr_->setCurrentId(ui->spxID->value());
    sendParameters();
}

void MotorItemWidget::on_btnUpdate_clicked() { sendParameters(); }

void MotorItemWidget::handleError(const QString& text) {
    IModal::instance().message(IModal::Kind::Warning, nullptr, tr("提示"), text, QMessageBox::Yes);
}

void MotorItemWidget::handleInfo(const QString& text) { ui->lbInfo->setText(text); }

void MotorItemWidget::sendParameters() {
    // A running mode keeps running: the update goes to it, whatever the group shows now.
    const bool loop = ctl_->getState()->getState() != ICtlState::Stop
                          ? ctl_->getMode()->getModeId() == ICtlMode::LoopPP
                          : ui->gpxLoop->isChecked();
    // Example: in Stop with the group checked, loop is true and LoopPP is used. If a PP run was
    // started and the group is checked meanwhile, loop stays false and PP's keys are read.
    const int modeId = loop ? ICtlMode::LoopPP : ICtlMode::PP;
    QVariantMap params;
    QString problem;
    // A refused field leaves the control untouched; params may be half-filled, so it is dropped on
    // return.
    if (!modeparams::readParams(*this, fields(), modeId, loop, &params, &problem)) {
        IModal::instance().message(IModal::Kind::Warning, this, tr("提示"), problem,
                                   QMessageBox::Yes);
        return;
    }
    // If the control refuses the mode, nothing is started or updated.
    if (!ctl_->setMode(modeId)) return;
    // isRunning comes from the last state change, so a running mode receives update under the id
    // it was started with.
    if (isRunning)
        ctl_->update(params);
    else
        ctl_->start(params);
}
