/*
 * Commissioning checks on the current joint, each made of blocking reads and writes through the
 * joint library, where 0 means success. setZeroPoint clears the home offset, reads the product
 * code, resolution and position, wraps the position into half a turn when the product needs it and
 * writes the negated position back before storing the parameters. verifyParams reads the device
 * name and gear ratio to find the expected torque data, reads the default and present gains
 * through the kGains rows and appends one line per mismatch. verifyParamsWithMit then reads the
 * ten MIT limits in kLimits order and compares them with the defaults in the table.
 */
#include "imotordebug.h"

#include <QCoreApplication>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

#include "currentjoint.h"
#include "motorinfo.h"
#include "revadida.h"
#include "tarvo_log.h"

namespace {

// Joints of this product take their position as read: it is not wrapped into one turn.
constexpr uint32_t kUnwrappedProductCode = 0x240802;
// Limits are read from consecutive objects starting here, one per kLimits row, so P_MIN is 0x2140
// and T_MAX is 0x2149.
constexpr uint16_t kFirstMitLimitIndex = 0x2140;
// Largest difference between a read limit and its default that still counts as equal. KP_MAX read
// as 500.005 passes, while 500.02 is a mismatch.
constexpr double kMitTolerance = 0.01;

const char* const kNoModel =
    QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!不存在该型号的扭矩因子资料库!");

QString text(const char* source) { return QCoreApplication::translate("IMotorDebug", source); }

// The shape shared by the joint library's typed getters: adapter, node, destination and time-out,
// returning 0 on success.
template <class T>
using Getter = int (*)(uint8_t devIndex, uint8_t nodeId, T* value, uint32_t timeoutMs);

// out keeps its value unless the read succeeds.
template <class T>
bool read(const Joint& joint, Getter<T> getter, T& out) {
    // Read into a temporary so that a failed read leaves out exactly as the caller had it.
    T value{};
    if (getter(joint.devIndex, joint.nodeId, &value, driveTimeoutMs()) != 0) return false;
    out = value;
    return true;
}

// One line of the report when expected and actual differ, both in decimal at their own width.
template <class T>
void compare(T expected, T actual, const char* line, bool& ok, QString& report) {
    // Exact comparison. A mismatch appends to whatever report already holds, so several mismatches
    // give several lines.
    if (expected == actual) return;
    report += text(line).arg(QString::number(expected), QString::number(actual));
    ok = false;
}

// Ties one LoopGains field, through a member pointer, to its default and present getters and its
// three texts, so the read and compare loops handle all gains alike.
struct GainRow {
    quint16 LoopGains::*member;
    Getter<uint16_t> readDefault;
    Getter<uint16_t> readPresent;
    const char* defaultFailure;
    const char* presentFailure;
    const char* mismatch;
};

// Row order is the order of the reads and of the mismatch lines in the report.
const GainRow kGains[] = {
    {&LoopGains::positionKp, revadida_getDefaultServoPositionLoopKP,
     revadida_getServoPositionLoopKP,
     QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!读取位置环默认KP参数失败!"),
     QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!读取位置环KP参数失败!"),
     QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!位置环KP默认值:%1,实际值:%2\n")},
    {&LoopGains::positionKi, revadida_getDefaultServoPositionLoopKI,
     revadida_getServoPositionLoopKI,
     QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!读取位置环默认KI参数失败!"),
     QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!读取位置环KI参数失败!"),
     QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!位置环KI默认值:%1,实际值:%2\n")},
    {&LoopGains::velocityKp, revadida_getDefaultServoVelocityLoopKP,
     revadida_getServoVelocityLoopKP,
     QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!读取速度环默认KP参数失败!"),
     QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!读取速度环KP参数失败!"),
     QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!速度环KP默认值:%1,实际值:%2\n")},
    {&LoopGains::velocityKi, revadida_getDefaultServoVelocityLoopKI,
     revadida_getServoVelocityLoopKI,
     QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!读取速度环默认KI参数失败!"),
     QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!读取速度环KI参数失败!"),
     QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!速度环KI默认值:%1,实际值:%2\n")},
    {&LoopGains::currentKp, revadida_getDefaultServoCurrentLoopKP, revadida_getServoCurrentLoopKP,
     QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!读取电流环默认KP参数失败!"),
     QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!读取电流环KP参数失败!"),
     QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!电流环KP默认值:%1,实际值:%2\n")},
    {&LoopGains::currentKi, revadida_getDefaultServoCurrentLoopKI, revadida_getServoCurrentLoopKI,
     QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!读取电流环默认KI参数失败!"),
     QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!读取电流环KI参数失败!"),
     QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!电流环KI默认值:%1,实际值:%2\n")},
};
// Keeps the table at six rows, one for each of the six LoopGains fields.
static_assert(std::size(kGains) == 6, "one row per loop gain");

// One MIT limit: its MitLimits field, its expected default value and the texts for a failed read
// and a mismatch.
struct LimitRow {
    float MitLimits::*member;
    float defaultValue;
    const char* readFailure;
    const char* mismatch;
};

// In object order, 0x2140 up.
const LimitRow kLimits[] = {
    {&MitLimits::P_MIN, -12.5f, QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!获取P_MIN失败!"),
     QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!MIT pMin默认值:%1,实际值:%2\n")},
    {&MitLimits::P_MAX, 12.5f, QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!获取P_MAX失败!"),
     QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!MIT pMax默认值:%1,实际值:%2\n")},
    {&MitLimits::V_MIN, -30.0f, QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!获取V_MIN失败!"),
     QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!MIT vMin默认值:%1,实际值:%2\n")},
    {&MitLimits::V_MAX, 30.0f, QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!获取V_MAX失败!"),
     QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!MIT vMax默认值:%1,实际值:%2\n")},
    {&MitLimits::KP_MIN, 0.0f, QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!获取KP_MIN失败!"),
     QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!MIT kpMin默认值:%1,实际值:%2\n")},
    {&MitLimits::KP_MAX, 500.0f, QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!获取KP_MAX失败!"),
     QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!MIT kpMax默认值:%1,实际值:%2\n")},
    {&MitLimits::KD_MIN, 0.0f, QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!获取KD_MIN失败!"),
     QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!MIT kdMin默认值:%1,实际值:%2\n")},
    {&MitLimits::KD_MAX, 5.0f, QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!获取KD_MAX失败!"),
     QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!MIT kdMax默认值:%1,实际值:%2\n")},
    {&MitLimits::T_MIN, -32.0f, QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!获取T_MIN失败!"),
     QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!MIT tMin默认值:%1,实际值:%2\n")},
    {&MitLimits::T_MAX, 32.0f, QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!获取T_MAX失败!"),
     QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!MIT tMax默认值:%1,实际值:%2\n")},
};
// Requires one row per float in MitLimits, so the read loop fills every field and the object index
// advances to exactly 0x2149.
static_assert(std::size(kLimits) == sizeof(MitLimits) / sizeof(float), "one row per MIT limit");

// Six significant digits, so a default of -12.5 prints as -12.5 rather than with float noise.
QString limitText(float value) { return QString::number(double(value), 'g', 6); }

}  // namespace

IMotorDebug::IMotorDebug(QObject* parent) : IManager(parent) {}

bool IMotorDebug::init() { return true; }

bool IMotorDebug::setZeroPoint(QString& message) {
    const Joint joint = currentJoint();
    // The offset is put to 0 before the position is read. The offset written later is the negative
    // of that reading, and a failure here returns false with message untouched.
    if (revadida_setHomeOffset(joint.devIndex, joint.nodeId, 0, driveTimeoutMs()) != 0)
        return false;
    uint32_t productCode = 0;
    uint32_t resolution = 0;  // position counts per turn
    int32_t position = 0;
    if (!read(joint, revadida_getProductCode, productCode) ||
        !read(joint, revadida_getGearRatioShaftRevolutions, resolution) ||
        !read(joint, revadida_getActualPos, position))
        return false;

    // 64-bit throughout: the resolution may be as wide as the position.
    int64_t zero = position;
    // Example with a resolution of 4096 (half is 2048): a position of 5000 becomes 5000 % 4096 =
    // 904, giving an offset of -904. A position of -3000 keeps its sign under %, is below -2048,
    // and becomes -3000 + 4096 = 1096. A position of exactly 2048 is left as it is.
    if (productCode != kUnwrappedProductCode) {
        if (resolution == 0) {
            message = text(QT_TRANSLATE_NOOP("IMotorDebug", "编码器分辨率为0,无法设置零点"));
            return false;
        }
        const int64_t turn = resolution;
        const int64_t half = turn / 2;
        // Only a position beyond half a turn is wrapped, and only then is message set.
        if (zero > half || zero < -half) {
            zero %= turn;  // keeps the sign of the position
            if (zero > half)
                zero -= turn;
            else if (zero < -half)
                zero += turn;
            message = text(
                QT_TRANSLATE_NOOP("IMotorDebug", "分辨率超过编码器范围，电机重新上电后变为零点"));
        }
    }
    // Only an unwrapped position can overflow here, for example a position of -2147483648 gives an
    // offset of 2147483648. A wrapped value lies within half a turn of an unsigned 32-bit
    // resolution and always fits.
    const int64_t offset = -zero;
    if (offset < std::numeric_limits<int32_t>::min() ||
        offset > std::numeric_limits<int32_t>::max()) {
        message = text(QT_TRANSLATE_NOOP("IMotorDebug", "零点偏移超出范围,无法设置零点"));
        return false;
    }
    if (revadida_setHomeOffset(joint.devIndex, joint.nodeId, int32_t(offset), driveTimeoutMs()) !=
        0)
        return false;
    // Stores the parameters so that the new home offset is kept by the joint. The result is the
    // store's success.
    return revadida_setStoreParameters(joint.devIndex, joint.nodeId, kStoreSignature,
                                       driveTimeoutMs()) == 0;
}

bool IMotorDebug::verifyParams(QString& model, int& gearRatio, TorqueParams& actualTorque,
                               TorqueParams& expectedTorque, LoopGains& actualGains,
                               LoopGains& defaultGains, QString& report) {
    // Each early failure replaces report with one translated text and returns false.
    const auto fail = [&report](const char* failure) {
        report = text(failure);
        return false;
    };
    const Joint joint = currentJoint();

    // Zero-filled, so the name ends even when the library writes fewer bytes.
    char name[motorinfo::kTextBufferSize] = {};
    if (revadida_getDeviceName(joint.devIndex, joint.nodeId, name, driveTimeoutMs()) != 0)
        return fail(QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!读取设备名称失败!"));
    const QString deviceName = motorinfo::latin1Text(name);
    uint32_t rawRatio = 0;
    if (!read(joint, revadida_getGearRatioMotorRevolutions, rawRatio))
        return fail(QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!读取分辨率失败!"));
    // Written to the caller before the model lookup, so gearRatio is already set when the model
    // turns out to be unknown.
    gearRatio = motorinfo::gearRatio(rawRatio);
    LOG_Helper("app", tarvo::LogLevel::DEBUG, __FILE__, __LINE__).getSS()
        << "device name: " << deviceName.toStdString() << ", gear ratio: " << gearRatio;

    const QString found = jointmodels::modelOf(deviceName);
    if (found.isEmpty()) return fail(kNoModel);
    model = found;
    // A name can map to a model that has no table entry. Both cases give the same failure, but
    // model has already been set in this second case.
    const auto entry = jointmodels::table().constFind(found);
    if (entry == jointmodels::table().constEnd()) return fail(kNoModel);
    const TorqueParams expected = entry->value(gearRatio);  // zeros for a ratio without a row

    // All six defaults are read before any present value. The first failed read ends the call with
    // that row's text.
    LoopGains defaults;
    for (const GainRow& row : kGains) {
        if (!read(joint, row.readDefault, defaults.*row.member)) return fail(row.defaultFailure);
    }
    TorqueParams actual;
    if (!read(joint, revadida_getMotorRatedTorque, actual.ratedTorque))
        return fail(QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!读取额定扭矩失败!"));
    if (!read(joint, revadida_getTorqueFactor, actual.torqueFactor))
        return fail(QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!读取扭矩因子失败!"));
    if (!read(joint, revadida_getTorqueLimit, actual.maxTorque))
        return fail(QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!读取最大扭矩失败!"));
    if (!read(joint, revadida_getServoBlockTorque, actual.stallTorque))
        return fail(QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!读取堵转扭矩失败!"));
    LoopGains present;
    for (const GainRow& row : kGains) {
        if (!read(joint, row.readPresent, present.*row.member)) return fail(row.presentFailure);
    }

    // Every comparison runs, so report lists all mismatches in turn: torque data first, then gains
    // in kGains order.
    bool ok = true;
    compare(expected.ratedTorque, actual.ratedTorque,
            QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!额定扭矩默认值:%1,实际值:%2\n"), ok, report);
    compare(expected.torqueFactor, actual.torqueFactor,
            QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!扭矩因子默认值:%1,实际值:%2\n"), ok, report);
    compare(expected.maxTorque, actual.maxTorque,
            QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!最大扭矩默认值:%1,实际值:%2\n"), ok, report);
    compare(expected.stallTorque, actual.stallTorque,
            QT_TRANSLATE_NOOP("IMotorDebug", "验证失败!堵转扭矩默认值:%1,实际值:%2\n"), ok, report);
    for (const GainRow& row : kGains)
        compare(defaults.*row.member, present.*row.member, row.mismatch, ok, report);
    if (ok) report = text(QT_TRANSLATE_NOOP("IMotorDebug", "参数验证成功!"));

    // Reached only when every read succeeded. The four records are filled whether or not the
    // values matched.
    actualTorque = actual;
    expectedTorque = expected;
    actualGains = present;
    defaultGains = defaults;
    return ok;
}

bool IMotorDebug::verifyParamsWithMit(QString& model, int& gearRatio, TorqueParams& actualTorque,
                                      TorqueParams& expectedTorque, LoopGains& actualGains,
                                      LoopGains& defaultGains, MitLimits& actualLimits,
                                      MitLimits& defaultLimits, QString& report) {
    // A mismatch in verifyParams also returns false here, before any limit is read.
    if (!verifyParams(model, gearRatio, actualTorque, expectedTorque, actualGains, defaultGains,
                      report))
        return false;
    const Joint joint = currentJoint();
    MitLimits actual;
    uint16_t index = kFirstMitLimitIndex;
    for (const LimitRow& row : kLimits) {
        float value = 0;
        // Each limit is read from sub-index 0 as a 32-bit float. The object index moves on after
        // every row, whether or not the read succeeded.
        if (revadida_readDirectory(joint.devIndex, joint.nodeId, index++, 0, REVADIDA_REAL32,
                                   &value, driveTimeoutMs()) != 0) {
            report = text(row.readFailure);
            return false;
        }
        actual.*row.member = value;
    }
    bool ok = true;
    MitLimits defaults;
    // Defaults come from the table, not from the joint.
    for (const LimitRow& row : kLimits) {
        defaults.*row.member = row.defaultValue;
        const double difference = std::fabs(double(actual.*row.member) - double(row.defaultValue));
        // Written as a negated <= so that a NaN difference, which fails every comparison, counts
        // as a mismatch.
        if (!(difference <= kMitTolerance)) {  // a limit that is not a number differs too
            report +=
                text(row.mismatch).arg(limitText(row.defaultValue), limitText(actual.*row.member));
            ok = false;
        }
    }
    // Filled whenever all ten reads succeeded, even when some limits differ.
    actualLimits = actual;
    defaultLimits = defaults;
    return ok;
}
