/*
 * Lets the user choose the working mode, PDO trigger way, CAN adapter type, bit rate and refresh
 * intervals, then opens the adapter. load() fills the controls from the PDO manager's working
 * mode, the device manager's parameters and the settings. on_btnSubmit_clicked writes the
 * settings, sets the working mode and opens the device; on success it closes the dialog and may
 * start a joint scan. The Mit mode has no button of its own and is carried on the Master button.
 */
#include "connectdialog.h"

#include <QButtonGroup>

#include "appmanagers.h"
#include "imodal.h"
#include "revadida.h"
#include "runningmotions.h"
#include "sharedtables.h"
#include "ui_connectdialog.h"

namespace {

struct ComboEntry {
    const char* text;
    int value;
};

// Each entry's value becomes the combo box's user data, and load() selects the entry by that data.
const ComboEntry kDeviceTypes[] = {
    {"USBCAN-2E-U", REVADIDA_DEV_CONTROLCAN},
    {"Canable_CandelLight", REVADIDA_DEV_CANABLE},
};

// Bit rates in kbit/s; each entry's text and stored value are the same number.
const ComboEntry kBitRatesKbps[] = {
    {"10", 10},   {"20", 20},   {"50", 50},   {"100", 100},
    {"250", 250}, {"500", 500}, {"800", 800}, {"1000", 1000},
};

template <size_t N>
void fill(QComboBox* box, const ComboEntry (&entries)[N]) {
    for (const ComboEntry& entry : entries)
        box->addItem(QString::fromLatin1(entry.text), entry.value);
}

// The working-mode buttons offer Master, Custom and Listen; Mit shows as Master.
constexpr int kModeButtonOfMit = IWorkingMode::Master;

}  // namespace

ConnectDialog::ConnectDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ConnectDialog>()) {
    ui->setupUi(this);

    workingModeGroup = new QButtonGroup(this);
    // The button ids are working-mode values. Note that rbtnCommon carries Master and rbtnMaster
    // carries Custom.
    workingModeGroup->addButton(ui->rbtnCommon, IWorkingMode::Master);
    workingModeGroup->addButton(ui->rbtnMaster, IWorkingMode::Custom);
    workingModeGroup->addButton(ui->rbtnListen, IWorkingMode::Listen);
    connect(workingModeGroup, &QButtonGroup::idClicked, this, &ConnectDialog::updateCheckboxState);

    trigerWayGroup = new QButtonGroup(this);
    // Ids 0 and 1 are the trigger-way values that submit stores under Keys::PDO::TrigerWay.
    trigerWayGroup->addButton(ui->rbtnTime, 0);
    trigerWayGroup->addButton(ui->rbtnSync, 1);

    fill(ui->cbxDevType, kDeviceTypes);
    fill(ui->cbxBaundrate, kBitRatesKbps);
    load();
}

ConnectDialog::~ConnectDialog() = default;

void ConnectDialog::load() {
    const std::shared_ptr<IWorkingMode> mode = app::pdoManager()->getWorkingMode();
    const DeviceParam param = app::devManager()->getDeviceParam();

    const IWorkingMode::Mode current = mode->getMode();
    const int modeButton = current == IWorkingMode::Mit ? kModeButtonOfMit : current;
    // A mode with no button leaves the mode buttons as they were.
    if (QAbstractButton* button = workingModeGroup->button(modeButton)) button->setChecked(true);
    if (QAbstractButton* button = trigerWayGroup->button(mode->getTrigerWay()))
        button->setChecked(true);

    // findData gives -1 for a value not in the list, which leaves the combo box with no current
    // entry.
    ui->cbxDevType->setCurrentIndex(ui->cbxDevType->findData(param.devType));
    ui->cbxBaundrate->setCurrentIndex(ui->cbxBaundrate->findData(param.baudRate));

    // Master and Mit tick the read-parameters box, and Listen disables it. Custom leaves the box
    // as the form built it.
    if (current == IWorkingMode::Master || current == IWorkingMode::Mit)
        ui->cbxIsReadParas->setChecked(true);
    else if (current == IWorkingMode::Listen)
        ui->cbxIsReadParas->setEnabled(false);

    ui->spxPDOFlush->setValue(mode->getSamplingPeriod());
    ui->spxPlotFlush->setValue(app::settings()->value(Keys::Plot::FlushInterval).toInt());
    ui->spxPlotSave->setValue(app::settings()->value(Keys::Plot::RetentionTime).toInt());
}

// Runs on each mode-button click with that button's id, and keeps the read-parameters box in line
// with the mode: ticked and enabled for Master, unticked and disabled for Listen, and enabled
// otherwise.
void ConnectDialog::updateCheckboxState(int id) {
    switch (id) {
        case IWorkingMode::Master:
        case IWorkingMode::Mit:
            ui->cbxIsReadParas->setChecked(true);
            ui->cbxIsReadParas->setEnabled(true);
            break;
        case IWorkingMode::Listen:
            ui->cbxIsReadParas->setChecked(false);
            ui->cbxIsReadParas->setEnabled(false);
            break;
        default:
            ui->cbxIsReadParas->setEnabled(true);
            break;
    }
}

void ConnectDialog::on_btnSubmit_clicked() {
    ISettings* settings = app::settings();
    settings->setValue(Keys::SDOParas::IsReadDict, ui->cbxIsReadParas->isChecked());
    settings->setValue(Keys::Plot::FlushInterval, ui->spxPlotFlush->value());
    settings->setValue(Keys::Plot::RetentionTime, ui->spxPlotSave->value());
    settings->setValue(Keys::PDO::SamplingPeriod, ui->spxPDOFlush->value());
    // With neither trigger way chosen the stored one stays: -1 is no trigger way.
    const int trigerWay = trigerWayGroup->checkedId();
    settings->setValue(Keys::PDO::TrigerWay,
                       trigerWay >= 0 ? trigerWay : IWorkingMode::storedTrigerWay());

    IPDOManager* pdo = app::pdoManager();
    int mode = workingModeGroup->checkedId();
    // The Master button stands for both Master and Mit. When the current mode is Mit and that
    // button is still checked, Mit is kept rather than replaced by Master.
    if (mode == kModeButtonOfMit && pdo->getWorkingMode()->getMode() == IWorkingMode::Mit)
        mode = IWorkingMode::Mit;
    pdo->setWorkingMode(IWorkingMode::Mode(mode));

    // The device type and bit rate come from the selected entries' user data.
    const DeviceParam param{0, ui->cbxDevType->currentData().toInt(),
                            ui->cbxBaundrate->currentData().toInt()};
    if (app::devManager()->open(param)) {
        close();
        // Reopened under a running motion (its adapter was lost): a scan would choose the current
        // joint under it, so it waits, as the menu bar's scan does, until every motion has
        // stopped.
        if (!RunningMotions::instance().any()) app::motorMgr()->startScanning();
    } else {
        // The dialog stays open after a failed open, so the adapter or bit rate can be changed and
        // submitted again.
        IModal::instance().message(IModal::Kind::Information, nullptr, tr("提示"),
                                   tr("CAN口打开失败!"), QMessageBox::Ok);
    }
}

void ConnectDialog::on_btnCancel_clicked() { close(); }
