/*
 * Defines the display-text table of each of the six drive option and mode types, and the functions
 * that register those types and read variants holding them. Each function expands VK_OPTION_TYPES
 * with a local macro and then undefines it. That gives one test per type, in the list's order, so
 * a type added to the list reaches all four functions. The tables are QMaps keyed by the enum, so
 * a lookup goes by value.
 */
#include "optiontexts.h"

// Text for each quick stop code; optionText shows any code missing here as its number.
const QMap<revadida_QuickStopOption, QString> quickStopOptionTexts = {
    {REVADIDA_QUICK_STOP_DISABLE_DRIVE, QStringLiteral("Disable Drive")},
    {REVADIDA_QUICK_STOP_SLOW_DOWN_RAMP, QStringLiteral("Slow Down On Slow Down Ramp")},
    {REVADIDA_QUICK_STOP_QUICK_STOP_RAMP, QStringLiteral("Slow Down On Quick Stop Ramp")},
    {REVADIDA_QUICK_STOP_CURRENT_LIMIT, QStringLiteral("Slow Down On the Current Limit")},
    {REVADIDA_QUICK_STOP_VOLTAGE_LIMIT, QStringLiteral("Slow Down On the Voltag Limit")},
    {REVADIDA_QUICK_STOP_SLOW_DOWN_RAMP_STAY,
     QStringLiteral("Slow Down On Slow Down Ramp And Stay In Quick Stop")},
    {REVADIDA_QUICK_STOP_QUICK_STOP_RAMP_STAY,
     QStringLiteral("Slow Down On Quick Stop Ramp And Stay In Quick Stop")},
    {REVADIDA_QUICK_STOP_CURRENT_LIMIT_STAY,
     QStringLiteral("Slow Down On the Current Limit And Stay In Quick Stop")},
    {REVADIDA_QUICK_STOP_VOLTAGE_LIMIT_STAY,
     QStringLiteral("Slow Down On the Voltag Limit And Stay In Quick Stop")},
};

namespace {
// Shared by the shutdown and disable operation tables. It is defined above them in this
// translation unit, so it is constructed before they copy it.
const QString kDisableDriveFunction =
    QStringLiteral("Disable Drive Function(switch-of the drive power stage)");
const QString kSlowDownThenDisable =
    QStringLiteral("Slow Down With Slow Down Ramp; Disable Of The Drive Function");
}  // namespace

const QMap<revadida_ShutdownOption, QString> shutdownOptionTexts = {
    {REVADIDA_SHUTDOWN_DISABLE_DRIVE, kDisableDriveFunction},
    {REVADIDA_SHUTDOWN_SLOW_DOWN_RAMP, kSlowDownThenDisable},
};

const QMap<revadida_DisableOperationOption, QString> disableOperationOptionTexts = {
    {REVADIDA_DISABLE_OPERATION_DISABLE_DRIVE, kDisableDriveFunction},
    {REVADIDA_DISABLE_OPERATION_SLOW_DOWN_RAMP, kSlowDownThenDisable},
};

const QMap<revadida_HaltOption, QString> haltOptionTexts = {
    {REVADIDA_HALT_DISABLE_DRIVE, QStringLiteral("Disable Drive")},
    {REVADIDA_HALT_SLOW_DOWN_RAMP, QStringLiteral("Slow Down On Slow Down Ramp")},
    {REVADIDA_HALT_QUICK_STOP_RAMP, QStringLiteral("Slow Down On Quick Stop Ramp")},
    {REVADIDA_HALT_CURRENT_LIMIT, QStringLiteral("Slow Down On the Current Limit")},
    {REVADIDA_HALT_VOLTAGE_LIMIT, QStringLiteral("Slow Down On the Voltag Limit")},
};

const QMap<revadida_FaultReactionOption, QString> faultReactionOptionTexts = {
    {REVADIDA_FAULT_REACTION_DISABLE_DRIVE, QStringLiteral("Disable drive function")},
    {REVADIDA_FAULT_REACTION_SLOW_DOWN_RAMP, QStringLiteral("Slow Down On Slow Down Ramp")},
    {REVADIDA_FAULT_REACTION_QUICK_STOP_RAMP, QStringLiteral("Slow Down On Quick Stop Ramp")},
    {REVADIDA_FAULT_REACTION_CURRENT_LIMIT, QStringLiteral("Slow Down On Current Limit")},
    {REVADIDA_FAULT_REACTION_VOLTAGE_LIMIT, QStringLiteral("Slow Down On Voltage Limit")},
};

// REVADIDA_MODE_NONE is shown as "Reserve".
const QMap<revadida_OperateMode, QString> operateModeTexts = {
    {REVADIDA_MODE_AUTO_TUNING, QStringLiteral("Auto Tuning")},
    {REVADIDA_MODE_INL_CALIBRATION, QStringLiteral("INL Calibration")},
    {REVADIDA_MODE_ROTOR_ALIGNING, QStringLiteral("Rotor Aligning")},
    {REVADIDA_MODE_NONE, QStringLiteral("Reserve")},
    {REVADIDA_MODE_PROFILE_POSITION, QStringLiteral("Profile Position")},
    {REVADIDA_MODE_VELOCITY, QStringLiteral("Velocity")},
    {REVADIDA_MODE_PROFILE_VELOCITY, QStringLiteral("Profile Velocity")},
    {REVADIDA_MODE_PROFILE_TORQUE, QStringLiteral("Profile Torque")},
    {REVADIDA_MODE_HOMING, QStringLiteral("Homing")},
    {REVADIDA_MODE_INTERPOLATED_POSITION, QStringLiteral("Interpolated Position")},
    {REVADIDA_MODE_CYCLIC_SYNC_POSITION, QStringLiteral("Cyclic Sync Position")},
    {REVADIDA_MODE_CYCLIC_SYNC_VELOCITY, QStringLiteral("Cyclic Sync Velocity")},
    {REVADIDA_MODE_CYCLIC_SYNC_TORQUE, QStringLiteral("Cyclic Sync Torque")},
};

namespace optiontexts {

void registerOptionTypes() {
// Each type is registered under its own spelled name, together with its data stream operators, so
// variants holding it can be written to and read from a QDataStream.
#define VK_OPTION_REGISTER(Type, texts) \
    qRegisterMetaType<Type>(#Type);     \
    qRegisterMetaTypeStreamOperators<Type>(#Type);
    VK_OPTION_TYPES(VK_OPTION_REGISTER)
#undef VK_OPTION_REGISTER
}

// A chain of id comparisons; any id other than the six gives false.
bool isOptionType(int typeId) {
#define VK_OPTION_IS(Type, texts) \
    if (typeId == qMetaTypeId<Type>()) return true;
    VK_OPTION_TYPES(VK_OPTION_IS)
#undef VK_OPTION_IS
    return false;
}

// On false, out is left unwritten; on true, it holds the enum converted to qint32.
bool optionValue(const QVariant& value, qint32* out) {
#define VK_OPTION_VALUE(Type, texts)               \
    if (value.userType() == qMetaTypeId<Type>()) { \
        *out = qint32(value.value<Type>());        \
        return true;                               \
    }
    VK_OPTION_TYPES(VK_OPTION_VALUE)
#undef VK_OPTION_VALUE
    return false;
}

// Example: a quick stop variant whose code is missing from quickStopOptionTexts, say 42, takes the
// default argument and shows "42". A variant of none of the six types falls through every test and
// gets the empty string.
QString optionText(const QVariant& value) {
#define VK_OPTION_TEXT(Type, texts)                                  \
    if (value.userType() == qMetaTypeId<Type>()) {                   \
        const Type option = value.value<Type>();                     \
        return texts.value(option, QString::number(qint32(option))); \
    }
    VK_OPTION_TYPES(VK_OPTION_TEXT)
#undef VK_OPTION_TEXT
    return QString();
}

}  // namespace optiontexts
