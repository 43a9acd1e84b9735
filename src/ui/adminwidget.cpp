/*
 * Runs the administrator page's service commands on the current joint. Each button slot reads or
 * writes drive objects through the small helpers below, which take the device index and node id
 * from currentJoint() at every call and pass driveTimeoutMs(). A slot resets its output field to
 * "--", runs its transfers in order and stops at the first nonzero status, showing that step's
 * message through failed(); earlier writes are not undone. Resetting the zero point takes two
 * clicks: btnRecord keeps the position from before the power cycle in txtPrePos, and
 * btnResetOriginalPoint reads that field back after the restart.
 */
#include "adminwidget.h"

#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <array>
#include <cstring>
#include <optional>

#include "adminformulas.h"
#include "adminwidgetform.h"
#include "controlmanager.h"
#include "currentjoint.h"
#include "datatypes.h"
#include "imodal.h"
#include "imotordebug.h"
#include "jointadmincodes.h"
#include "revadida.h"
#include "revadida_accessors.h"

namespace {

// Shown in an output field while its value is unknown. It never parses as a number, so a write fed
// from such a field is refused.
const QString kNoValue = QStringLiteral("--");
constexpr uint16_t kShutdownWord = 0x06;  // control word: shut down, the drive disabled
constexpr unsigned long kSettleMs = 500;  // before the position is recorded
constexpr int kTextBytes = 64;            // device name and hardware version buffers
constexpr int kTorqueRows = 10;           // rows of the torque data and gains
constexpr int kMitRows = 10;

// The text up to its first zero byte, at most kTextBytes, as UTF-8.
QString bufferText(const char (&buffer)[kTextBytes]) {
    // strnlen stops at the first zero byte or at kTextBytes, so a buffer filled to the end without
    // a terminator still gives at most 64 bytes. For example, "RJ08" followed by zeros gives a
    // 4-character string.
    return QString::fromUtf8(buffer, int(strnlen(buffer, kTextBytes)));
}

// Reads subindex 0 of the object at index on the current joint, with the data type code chosen
// from T. The same object can therefore be read as int32_t in one slot and uint32_t in another.
// Returns the library status, which is 0 on success.
template <class T>
int readObject(uint16_t index, T* value) {
    const Joint joint = currentJoint();
    return revadida_readDirectory(joint.devIndex, joint.nodeId, index, 0, DataTypeOf<T>::code,
                                  value, driveTimeoutMs());
}

// The write counterpart of readObject: subindex 0, the value passed by the address of the local
// copy, and the status returned unchanged.
template <class T>
int writeObject(uint16_t index, T value) {
    const Joint joint = currentJoint();
    return revadida_writeDirectory(joint.devIndex, joint.nodeId, index, 0, DataTypeOf<T>::code,
                                   &value, driveTimeoutMs());
}

// Asks the drive to store its parameters, with kStoreSignature as the signature. It runs after
// each write here that has to survive a power cycle.
int storeParameters() {
    const Joint joint = currentJoint();
    return revadida_setStoreParameters(joint.devIndex, joint.nodeId, kStoreSignature,
                                       driveTimeoutMs());
}

// The shape shared by the library's typed getters, so get() can call any of them on the current
// joint.
template <class T>
using Getter = int (*)(uint8_t devIndex, uint8_t nodeId, T* value, uint32_t timeoutMs);

template <class T>
int get(Getter<T> getter, T* value) {
    const Joint joint = currentJoint();
    return getter(joint.devIndex, joint.nodeId, value, driveTimeoutMs());
}

// The limits in the order of their objects and table rows.
std::array<float, kMitRows> inOrder(const MitLimits& m) {
    // This order must match the MIT rows of the form's table (0x2140 to 0x2149), because
    // on_btnVertifyParam_clicked writes element r into row kTorqueRows + r.
    return {m.P_MIN,  m.P_MAX,  m.V_MIN,  m.V_MAX, m.KP_MIN,
            m.KP_MAX, m.KD_MIN, m.KD_MAX, m.T_MIN, m.T_MAX};
}

// A field's text as a whole decimal number of 32 bits.
std::optional<qint32> decimal(const QLineEdit* field) {
    // toInt in base 10 fails on "--", on an empty field, on text with other characters and on a
    // value outside 32 bits, and each of these gives nullopt. For example, "-1250" gives -1250.
    bool ok = false;
    const qint32 value = field->text().toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return value;
}

}  // namespace

AdminWidget::AdminWidget(QWidget* parent) : QWidget(parent), ui(new AdminWidgetForm) {
    ui->setupUi(this);
    // The form's setupUi connects nothing by name, so each button is connected to its slot here.
    // The lambda only shortens the repeated connect call.
    const auto clicked = [this](QPushButton* button, void (AdminWidget::*slot)()) {
        connect(button, &QPushButton::clicked, this, slot);
    };
    clicked(ui->btnRead, &AdminWidget::on_btnRead_clicked);
    clicked(ui->btnWrite, &AdminWidget::on_btnWrite_clicked);
    clicked(ui->btnReadOffset, &AdminWidget::on_btnReadOffset_clicked);
    clicked(ui->btnRecord, &AdminWidget::on_btnRecord_clicked);
    clicked(ui->btnResetOriginalPoint, &AdminWidget::on_btnResetOriginalPoint_clicked);
    clicked(ui->btnRead607c, &AdminWidget::on_btnRead607c_clicked);
    clicked(ui->btnWriteDate, &AdminWidget::on_btnWriteDate_clicked);
    clicked(ui->btnReadDate, &AdminWidget::on_btnReadDate_clicked);
    clicked(ui->btnAlign, &AdminWidget::on_btnAlign_clicked);
    clicked(ui->btnReadAlignRes, &AdminWidget::on_btnReadAlignRes_clicked);
    clicked(ui->btnSave, &AdminWidget::on_btnSave_clicked);
    clicked(ui->btnClear, &AdminWidget::on_btnClear_clicked);
    clicked(ui->btnVertifyParam, &AdminWidget::on_btnVertifyParam_clicked);

    // The write command recomputes the code from today's date rather than reading this field, so
    // the field is display-only.
    ui->txtCurDate->setText(adminformulas::dateCode(QDate::currentDate()));
    ui->txtCurDate->setReadOnly(true);
    // Every cell of the table gets an item now, so the verification can call item(r, c)->setText
    // without a null check.
    for (int r = 0; r < ui->tableWidget->rowCount(); ++r) {
        for (int c = 0; c < ui->tableWidget->columnCount(); ++c)
            ui->tableWidget->setItem(r, c, new QTableWidgetItem);
    }
}

AdminWidget::~AdminWidget() { delete ui; }

void AdminWidget::warn(const char* text) {
    IModal::instance().message(IModal::Kind::Warning, this, tr("提示"), tr(text), QMessageBox::Yes);
}

void AdminWidget::inform(const char* text) { inform(tr(text)); }

void AdminWidget::inform(const QString& text) {
    IModal::instance().message(IModal::Kind::Information, this, tr("提示"), text, QMessageBox::Yes);
}

// Status 0 is success. Any other value shows failureText as a warning and returns true, so the
// caller can return at once.
bool AdminWidget::failed(int status, const char* failureText) {
    if (status == 0) return false;
    warn(failureText);
    return true;
}

void AdminWidget::on_btnRead_clicked() {
    // All three fields show "--" first, so a failed read leaves no stale value that btnWrite could
    // write back.
    for (QLineEdit* field : {ui->txtFirst, ui->txtSecond, ui->txtOffset}) field->setText(kNoValue);
    int32_t first = 0;
    int32_t second = 0;
    if (failed(get(revadida_getServoFirstEncoderValue, &first), "读取第一编码器值失败!请重试!"))
        return;
    if (failed(get(revadida_getServoSecondEncoderValue, &second), "读取第二编码器值失败!请重试!"))
        return;
    ui->txtFirst->setText(QString::number(first));
    ui->txtSecond->setText(QString::number(second));
    // encoderOffset's result is only shown here; writing it takes a second click on btnWrite.
    ui->txtOffset->setText(QString::number(adminformulas::encoderOffset(first, second)));
}

void AdminWidget::on_btnWrite_clicked() {
    // The value written is whatever txtOffset holds, typed or computed. "--" or non-numeric text
    // is refused before any transfer.
    const std::optional<qint32> offset = decimal(ui->txtOffset);
    if (!offset) {
        warn("偏移值不是有效的整数,未写入!");
        return;
    }
    // The offset goes to object 0x210D as a signed 32-bit value. Parameters are stored only if
    // that write succeeded.
    if (failed(writeObject<int32_t>(0x210D, *offset), "写入偏移值(0x210d)失败!请重试!")) return;
    failed(storeParameters(), "保存数据失败!请重试!");
}

void AdminWidget::on_btnReadOffset_clicked() {
    ui->txtROffset->setText(kNoValue);
    int32_t offset = 0;
    if (failed(readObject(0x210D, &offset), "读取偏移值(0x210d)失败!请重试!")) return;
    ui->txtROffset->setText(QString::number(offset));
}

void AdminWidget::on_btnRecord_clicked() {
    ui->txtPrePos->setText(kNoValue);
    const Joint joint = currentJoint();
    // The drive is shut down with kShutdownWord before the position is read. If that fails, the
    // recorded field stays "--".
    if (failed(
            revadida_setControlword(joint.devIndex, joint.nodeId, kShutdownWord, driveTimeoutMs()),
            "下使能失败!!请重试!"))
        return;
    // The drive settles before its position counts.
    QThread::msleep(kSettleMs);
    int32_t position = 0;
    if (failed(get(revadida_getActualPos, &position), "读取位置(0x6064)失败!请重试!")) return;
    ui->txtPrePos->setText(QString::number(position));
    inform("读取成功，请断电重启电机(不要移动电机!!!)");
}

void AdminWidget::on_btnResetOriginalPoint_clicked() {
    // txtPrePos must hold a whole number. While it still shows "--" from a failed or missing
    // record, nothing is read or written.
    const std::optional<qint32> recorded = decimal(ui->txtPrePos);
    if (!recorded) {
        warn("断电前位置不是有效的整数,请先记录当前位置!");
        return;
    }
    int32_t homeOffset = 0;
    int32_t position = 0;
    if (failed(get(revadida_getHomeOffset, &homeOffset), "读取偏移值(0x607c)失败,请重试!")) return;
    if (failed(get(revadida_getActualPos, &position), "读取位置(0x6064)失败!请重试!")) return;
    // The position after the restart is shown even when the computation below then refuses it.
    ui->txtAfterPos->setText(QString::number(position));
    // zeroPointOffset combines the recorded position, the current position and the current home
    // offset, and gives nullopt when the result does not fit. In that case nothing is written and
    // the result field shows "--".
    const std::optional<qint32> offset =
        adminformulas::zeroPointOffset(*recorded, position, homeOffset);
    if (!offset) {
        ui->txtCalcu->setText(kNoValue);
        warn("计算后的写入值超出范围,未写入!");
        return;
    }
    ui->txtCalcu->setText(QString::number(*offset));
    const Joint joint = currentJoint();
    // The new home offset is written through the library's setter and then stored. A failed write
    // skips the store.
    if (failed(revadida_setHomeOffset(joint.devIndex, joint.nodeId, *offset, driveTimeoutMs()),
               "写入偏移值(0x607c)失败!请重试!"))
        return;
    failed(storeParameters(), "保存数据失败!请重试!");
}

void AdminWidget::on_btnRead607c_clicked() {
    ui->txt6Offset->setText(kNoValue);
    int32_t homeOffset = 0;
    if (failed(get(revadida_getHomeOffset, &homeOffset), "读取失败,请重试!")) return;
    ui->txt6Offset->setText(QString::number(homeOffset));
}

void AdminWidget::on_btnWriteDate_clicked() {
    // The code is recomputed from today's date at the click, so a page left open past midnight
    // writes and shows the new day's code.
    const QString code = adminformulas::dateCode(QDate::currentDate());
    ui->txtCurDate->setText(code);
    // The unlock code goes to 0x210C first. The date code is written to 0x2000 only if that first
    // write is accepted.
    if (failed(writeObject<uint32_t>(0x210C, jointadmin::kDateUnlockCode), "写入失败,请重试!"))
        return;
    failed(writeObject<uint32_t>(0x2000, code.toUInt()), "写入失败,请重试!");
}

void AdminWidget::on_btnReadDate_clicked() {
    uint32_t code = 0;
    if (failed(readObject(0x2000, &code), "读取失败,请重试!")) return;
    ui->txtReadDate->setText(QString::number(code));
}

void AdminWidget::on_btnAlign_clicked() {
    // Nothing is sent unless the answer is Yes; any other button aborts.
    const QMessageBox::StandardButton answer = IModal::instance().message(
        IModal::Kind::Information, this, tr("提示"), tr("此操作会改变电机零点,是否继续?"),
        QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
    // A failure here shows an information box, not a warning. Parameters are not stored; that is
    // left to btnSave.
    if (writeObject<uint32_t>(0x210D, jointadmin::kAlignStartCode) != 0) inform("写入失败!");
}

void AdminWidget::on_btnReadAlignRes_clicked() {
    uint32_t result = 0;
    // Here 0x210D is read as unsigned, while the first group shows the same object signed as the
    // encoder offset.
    if (readObject(0x210D, &result) != 0) {
        inform("读取失败!");
        return;
    }
    // Shown in lowercase hexadecimal with a "0x" prefix, so 0xA5A51234 appears as "0xa5a51234".
    // This lets the pattern described in label_9 be checked.
    ui->txtReadAlignRes->setText(QStringLiteral("0x") + QString::number(result, 16));
}

void AdminWidget::on_btnSave_clicked() {
    inform(storeParameters() == 0 ? "保存成功!" : "保存失败!");
}

void AdminWidget::on_btnClear_clicked() {
    // Writes the clear code to 0x210D without asking and without storing.
    if (writeObject<uint32_t>(0x210D, jointadmin::kAlignClearCode) != 0) inform("清空失败!");
}

void AdminWidget::on_btnVertifyParam_clicked() {
    TorqueParams current{};
    TorqueParams reference{};
    LoopGains currentGains;
    LoopGains defaultGains;
    MitLimits currentLimits;
    MitLimits referenceLimits;
    int gearRatio = 0;
    QString model;
    QString report;

    const Joint joint = currentJoint();
    // Both text buffers start zeroed, so bufferText finds a terminator whenever the device writes
    // fewer than kTextBytes bytes.
    char name[kTextBytes] = {};
    if (revadida_getDeviceName(joint.devIndex, joint.nodeId, name, driveTimeoutMs()) != 0) {
        inform("验证失败!读取设备名称失败!");
        return;
    }
    char hardware[kTextBytes] = {};
    if (revadida_getHardwareVersion(joint.devIndex, joint.nodeId, hardware, driveTimeoutMs()) !=
        0) {
        inform("验证失败!读取硬件版本失败!");
        return;
    }
    // RJ08 joints of this hardware carry the MIT limits.
    const bool withMit = bufferText(name).contains(QLatin1String("RJ08")) &&
                         bufferText(hardware) == QLatin1String("V2.0CANFD");
    // The MIT variant is chosen only when the name contains "RJ08" and the hardware text equals
    // "V2.0CANFD" exactly. Either call fills the model, gear ratio, current and reference values
    // and the report, and its verdict picks the box shown at the end.
    IMotorDebug* debug = ControlManager::getInstance().getMotorDebug();
    const bool verified =
        withMit ? debug->verifyParamsWithMit(model, gearRatio, current, reference, currentGains,
                                             defaultGains, currentLimits, referenceLimits, report)
                : debug->verifyParams(model, gearRatio, current, reference, currentGains,
                                      defaultGains, report);

    ui->lbVersion->setText(tr("版本:%1 减速比:%2").arg(model).arg(gearRatio));
    // Rows 0 to 9 pair each current value with its reference: four torque values, then the
    // position, velocity and current loop KP and KI. The order must match kRowHeaders in the form.
    const qint64 torque[kTorqueRows][2] = {
        {current.ratedTorque, reference.ratedTorque},
        {current.torqueFactor, reference.torqueFactor},
        {current.maxTorque, reference.maxTorque},
        {current.stallTorque, reference.stallTorque},
        {currentGains.positionKp, defaultGains.positionKp},
        {currentGains.positionKi, defaultGains.positionKi},
        {currentGains.velocityKp, defaultGains.velocityKp},
        {currentGains.velocityKi, defaultGains.velocityKi},
        {currentGains.currentKp, defaultGains.currentKp},
        {currentGains.currentKi, defaultGains.currentKi},
    };
    for (int r = 0; r < kTorqueRows; ++r) {
        for (int c = 0; c < 2; ++c)
            ui->tableWidget->item(r, c)->setText(QString::number(torque[r][c]));
    }
    // limits[0] is the current column and limits[1] the reference column, so limits[c][r] lands in
    // cell (kTorqueRows + r, c).
    const std::array<float, kMitRows> limits[2] = {inOrder(currentLimits),
                                                   inOrder(referenceLimits)};
    for (int r = 0; r < kMitRows; ++r) {
        for (int c = 0; c < 2; ++c) {
            // Without MIT limits, all ten MIT rows show "--", so values from an earlier
            // verification do not remain. Numbers use up to six significant digits, so 12.56637
            // shows as "12.5664".
            ui->tableWidget->item(kTorqueRows + r, c)
                ->setText(withMit ? QString::number(double(limits[c][size_t(r)]), 'g', 6)
                                  : kNoValue);
        }
    }
    // A passed verification shows the report as information, and a failed one shows it as a
    // warning.
    if (verified)
        inform(report);
    else
        IModal::instance().message(IModal::Kind::Warning, this, tr("提示"), report,
                                   QMessageBox::Yes);
}
