/*
 * Gives the control word panel its behaviour. Each button writes one fixed control word to the
 * joint that is current at the press, through revadida_setControlword with the drive timeout. As
 * the display item for 0x6041, it reads the master's local status word on refresh and shows it in
 * hexadecimal and as bit boxes. Registering in the constructor pairs with unregistering in the
 * destructor.
 */
#include "controlwordwidget.h"

#include <QCheckBox>

#include "appmanagers.h"
#include "currentjoint.h"
#include "revadida.h"
#include "ui_controlwordwidget.h"
#include "widgetstyle.h"

namespace {

// The control words of the buttons (CiA 402). Halt keeps the operation enabled and sets bit 8.
enum ControlWord : uint16_t {
    kDisableVoltage = 0x00,
    kQuickStop = 0x02,
    kShutDown = 0x06,
    kSwitchOn = 0x07,
    kEnableOperation = 0x0F,
    kFaultReset = 0x80,
    kHalt = 0x10F,
};

void writeControlWord(uint16_t word) {
    // Read at each press, so a change of joint takes effect on the next button.
    const Joint joint = currentJoint();
    revadida_setControlword(joint.devIndex, joint.nodeId, word, driveTimeoutMs());
}

}  // namespace

ControlWordWidget::ControlWordWidget(QWidget* parent)
    : QWidget(parent),
      IShowItemInterface(0x6041, 0),
      ui(std::make_unique<Ui::ControlWordWidget>()) {
    ui->setupUi(this);
    for (size_t bit = 0; bit < bitBoxes_.size(); ++bit)
        bitBoxes_[bit] = findChild<QCheckBox*>(QStringLiteral("cbx%1").arg(bit));
    app::showItemManager()->addItem(this);
}

ControlWordWidget::~ControlWordWidget() { app::unregisterShowItem(this); }

void ControlWordWidget::refresh() {
    uint16_t word = 0;
    revadida_getLocalStatusWord(&word);
    // No padding and lower-case digits: 0x237 shows as 0x237, and 6 as 0x6.
    ui->lbStatusWord->setText(QStringLiteral("0x%1").arg(word, 0, 16));
    showBits(word);
}

void ControlWordWidget::reset() {
    ui->lbStatusWord->setText(QStringLiteral("----"));
    showBits(0);
}

void ControlWordWidget::showBits(quint16 word) {
    // Box n shows bit n; 0x237 ticks boxes 0, 1, 2, 4, 5 and 9.
    for (size_t bit = 0; bit < bitBoxes_.size(); ++bit)
        bitBoxes_[bit]->setChecked(word & (1u << bit));
}

void ControlWordWidget::on_btnShutDown_clicked() { writeControlWord(kShutDown); }
void ControlWordWidget::on_btnSwitchOn_clicked() { writeControlWord(kSwitchOn); }
void ControlWordWidget::on_btnEnableOperation_clicked() { writeControlWord(kEnableOperation); }
void ControlWordWidget::on_btnDisableVoltage_clicked() { writeControlWord(kDisableVoltage); }
void ControlWordWidget::on_btnHalt_clicked() { writeControlWord(kHalt); }
void ControlWordWidget::on_btnFaultReset_clicked() { writeControlWord(kFaultReset); }
void ControlWordWidget::on_btnQuickStop_clicked() { writeControlWord(kQuickStop); }

void ControlWordWidget::paintEvent(QPaintEvent*) { widgetstyle::paintBackground(this); }
