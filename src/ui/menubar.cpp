/*
 * Builds the top strip's buttons and node box and keeps their enabled state in step with the
 * device manager, the motor manager and RunningMotions, through signal connections made in the
 * constructor. A scan opens a progress display that showScanProgress advances and closeProgress
 * destroys. settingProgress_ and closePending_ hold back that destruction while a value is being
 * set. Closing the adapter first stops every running motion again, then names the joints whose
 * stop stays unconfirmed.
 */
#include "menubar.h"

#include "appmanagers.h"
#include "connectdialog.h"
#include "currentjoint.h"
#include "imodal.h"
#include "revadida.h"
#include "runningmotions.h"
#include "showitemforerr.h"
#include "tarvo_log.h"
#include "ui_menubar.h"
#include "widgetstyle.h"

namespace {

// Maximum of the scan progress display: scanningProgress's node becomes its value, so the display
// is full at this node.
constexpr int kHighestNodeId = 127;
constexpr int kProgressWidth = 310;

enum BrakeCommand : uint8_t { kCloseBrake = 0, kOpenBrake = 1 };

// Commands the brake of the current joint; the library call's result is discarded.
void setBrake(BrakeCommand command) {
    const Joint joint = currentJoint();
    revadida_setServoBrakeControl(joint.devIndex, joint.nodeId, command, driveTimeoutMs());
}

bool motionRuns() { return RunningMotions::instance().any(); }

// findData gives -1 when the current id is not in the list, and setCurrentIndex(-1) then leaves
// the box with no selection.
void selectCurrentId(QComboBox* box) {
    box->setCurrentIndex(box->findData(app::motorMgr()->getCurrentId()));
}

}  // namespace

MenuBar::MenuBar(QWidget* parent) : QMenuBar(parent), ui(std::make_unique<Ui::MenuBar>()) {
    ui->setupUi(this);

    auto* errorItem = new ShowItemForErr(this);
    ui->errLayout->addWidget(errorItem);

    IDevManager* dev = app::devManager();
    IMotorMgr* motors = app::motorMgr();
    connect(dev, &IDevManager::stateChanged, this, &MenuBar::updateConnectState);
    // Both slots run on each state change, in this order: the button states first, then the
    // rebuilt list.
    connect(dev, &IDevManager::stateChanged, this, &MenuBar::updateIdList);
    connect(motors, &IMotorMgr::scanningProgress, this, &MenuBar::showScanProgress);
    connect(motors, &IMotorMgr::availableMotorsUpdate, this, &MenuBar::updateIdList);
    connect(motors, &IMotorMgr::currentIdChanged, this, &MenuBar::updateCurrentID);
    connect(&RunningMotions::instance(), &RunningMotions::changed, this,
            &MenuBar::updateMotionLock);

    app::showItemManager()->addItem(errorItem);

    // The signals report only later changes, so every state is set once here.
    updateConnectState();
    updateIdList();
    updateMotionLock();
}

MenuBar::~MenuBar() = default;

void MenuBar::updateConnectState() {
    const bool closed = app::deviceState() == IDeviceState::Close;
    ui->btnConnect->setEnabled(closed);
    offerClose();
}

void MenuBar::updateIdList() {
    // clear and addItem emit no activated signal, so rebuilding the list never changes the current
    // id.
    ui->cbxID->clear();
    for (int id : app::motorMgr()->getAvailableMotors())
        ui->cbxID->addItem(tr("电机ID:%1").arg(id), id);
    selectCurrentId(ui->cbxID);

    // While a scan runs, this list comes from a scan in progress, and the scan button and progress
    // display stay as on_btnScan_clicked left them.
    if (app::motorMgr()->isScanning()) return;
    ui->btnScan->setEnabled(!motionRuns());
    // If showScanProgress is inside setValue, this only marks the close as pending.
    closeProgress();
}

void MenuBar::updateCurrentID() { selectCurrentId(ui->cbxID); }

void MenuBar::updateMotionLock() {
    const bool locked = motionRuns();
    ui->cbxID->setEnabled(!locked);
    // A scan that ends while a motion runs leaves the button disabled until the last motion stops.
    ui->btnScan->setEnabled(!locked && !app::motorMgr()->isScanning());
    offerClose();
}

void MenuBar::offerClose() {
    ui->btnClose->setEnabled(app::deviceState() != IDeviceState::Close &&
                             !RunningMotions::instance().holdAdapter());
}

void MenuBar::on_btnConnect_clicked() {
    ConnectDialog dialog(this);
    IModal::instance().exec(dialog);
}

void MenuBar::on_btnScan_clicked() {
    // Refused without an open device or during a scan, so a second click cannot start a second
    // scan.
    if (app::deviceState() == IDeviceState::Close || app::motorMgr()->isScanning()) return;

    ProgressSpec spec;
    spec.windowTitle = tr("正在扫描电机。。。");
    spec.cancelButton = false;
    spec.closeButton = false;
    spec.maximum = kHighestNodeId;
    spec.minimumWidth = kProgressWidth;
    spec.minimumDurationMs = 0;
    // A pending close left over from an earlier scan would otherwise close this new display.
    closePending_ = false;
    progressDialog = IModal::instance().progress(spec);

    // updateIdList enables the button again once the motor manager no longer reports a scan.
    ui->btnScan->setEnabled(false);
    app::motorMgr()->startScanning();
}

void MenuBar::on_cbxID_activated(int index) {
    // activated gives -1 only with no selection; the id comes from the item's data, not from its
    // text.
    if (index < 0) return;
    app::motorMgr()->setCurrentId(ui->cbxID->currentData().toInt());
}

void MenuBar::on_btnClose_clicked() {
    RunningMotions& motions = RunningMotions::instance();
    // Offered under running motions only once each one's stop has failed: another stop may reach
    // the joint now. A stop that fails again has been reported by its mode.
    motions.stopAll();
    // The joints still listed after stopAll are those whose stop was not confirmed; they are taken
    // before the adapter closes.
    const QList<Joint> moving = motions.joints();
    app::devManager()->close();
    // Without such joints the adapter closes with no message.
    if (moving.isEmpty()) return;

    QStringList names;
    for (const Joint& joint : moving) {
        LOG_Helper("app", tarvo::LogLevel::ERROR, __FILE__, __LINE__).getSS()
            << "closing the adapter: " << RunningMotions::unconfirmedStop(joint).toStdString();
        names << tr("电机ID:%1 (设备%2)").arg(joint.nodeId).arg(joint.devIndex);
    }
    IModal::instance().message(
        IModal::Kind::Warning, this, tr("提示"),
        tr("设备已关闭,但以下电机的停止未确认,可能仍在运动(打开设备后请再次停止):\n%1")
            .arg(names.join(QLatin1Char('\n'))),
        QMessageBox::Yes);
}

void MenuBar::on_btnOpenBrake_clicked() { setBrake(kOpenBrake); }

void MenuBar::on_btnCloseBrake_clicked() { setBrake(kCloseBrake); }

void MenuBar::showScanProgress(int node) {
    if (!progressDialog) return;
    // setValue may process events, and a scan result handled there calls closeProgress. The
    // counter makes that call only mark the close as pending instead of destroying the display
    // during its own setValue.
    ++settingProgress_;
    progressDialog->setValue(node);
    --settingProgress_;
    // Only the outermost call carries out a pending close, after setValue has returned.
    if (settingProgress_ == 0 && closePending_) closeProgress();
}

void MenuBar::closeProgress() {
    // Called from inside setValue: the outer showScanProgress closes the display later.
    if (settingProgress_ > 0) {
        closePending_ = true;
        return;
    }
    closePending_ = false;
    progressDialog.reset();
}

// The default menu bar painting is replaced by the shared background.
void MenuBar::paintEvent(QPaintEvent*) { widgetstyle::paintBackground(this); }
