// The fixed parameter table of ParamsModel: 143 single rows and six series (error history,
// heartbeat consumers, the communication and mapping parameters of the four receive and the four
// transmit PDOs), 277 rows in all, each bound to the joint library's accessors of its object.
#include "paraaccessors.h"
#include "paramsmodel.h"
#include "revadida.h"

namespace {

using paraaccess::Accessors;
using paraaccess::readOnly;
using paraaccess::readWrite;

// A row read through revadida_get<stem>; writable rows also written through revadida_set<stem>.
#define VK_RO(stem) readOnly(&revadida_get##stem)
// As an example, VK_RW(GuardTime) expands to readWrite(&revadida_getGuardTime,
// &revadida_setGuardTime), so every stem given to VK_RW must name both a getter and a setter or
// the table does not compile.
#define VK_RW(stem) readWrite(&revadida_get##stem, &revadida_set##stem)

// One entry of an object that appears once, keyed by index and subindex; the name stays a UTF-8 C
// string until buildDictionary turns it into a QString.
struct SingleRow {
    quint16 index;
    quint8 subIndex;
    const char* name;
    Accessors accessors;
};

// In key order. The default SDO channel (0x1200) is its parameter set of channel 0. Key 0x2023
// is the torque window time, the object the key names.
std::vector<SingleRow> singleRows() {
    // Passed as the trailing channel argument to readWrite, so all three 0x1200 rows address the
    // same parameter set.
    const uint16_t sdoChannel = 0;
    return {
        {0x1000, 0, "Device Type", VK_RO(DeviceType)},
        {0x1001, 0, "Error Register", VK_RO(ErrorRegister)},
        {0x1003, 0, "Pre-Defined Error Field(number of errors)", VK_RO(ErrorFieldNumber)},
        {0x1005, 0, " COB-ID SYNC message", VK_RW(SyncCobid)},
        {0x1006, 0, "SyncCycle", VK_RW(SyncCycle)},
        {0x1007, 0, "Sync Window", VK_RW(SyncWindow)},
        {0x1008, 0, "Device Name", VK_RO(DeviceName)},
        {0x1009, 0, "Hardware Version", VK_RO(HardwareVersion)},
        {0x100A, 0, "Software Version", VK_RO(SoftwareVersion)},
        {0x100C, 0, "Guard Time", VK_RW(GuardTime)},
        {0x100D, 0, "Life Time Factor", VK_RW(LifeTimeFactor)},
        {0x1010, 0, "number of store parameters", VK_RO(StoreParametersNumber)},
        {0x1010, 1, "Store All Parameters", VK_RW(StoreParameters)},
        {0x1011, 0, "number of store parameters", VK_RO(RestoreDefaultParametersNumber)},
        {0x1011, 1, "ReStore All Parameters", VK_RW(RestoreDefaultParameters)},
        {0x1014, 0, "Emergency COB-ID", VK_RW(EmergencyCobid)},
        {0x1015, 0, "Emergency Inhibit Time", VK_RW(EmergencyInhibitTime)},
        {0x1016, 0, "number of Hearbeat Consumer Time parameters",
         VK_RO(HearbeatConsumerTimeParasNum)},
        {0x1017, 0, "Producer Heartbeat Time", VK_RW(ProducerHeartbeatTime)},
        {0x1018, 0, "(Identity Object)Number of Subindex", VK_RO(IdentityObjectNumber)},
        {0x1018, 1, "Vendor ID", VK_RO(VendorID)},
        {0x1018, 2, "Product Code", VK_RO(ProductCode)},
        {0x1018, 4, "Serial Number", VK_RO(SerialNumber)},
        {0x1019, 0, "Synchronous counter", VK_RW(SyncCounter)},
        {0x1200, 0, "Server SDO Number Of Entries",
         readWrite(&revadida_getServerSDONumberOfEntries, &revadida_setServerSDONumberOfEntries,
                   sdoChannel)},
        {0x1200, 1, "Server SDO CobId Client To Server",
         readWrite(&revadida_getServerSDOCobIdClientToServer,
                   &revadida_setServerSDOCobIdClientToServer, sdoChannel)},
        {0x1200, 2, "Server SDO CobId Server To Client",
         readWrite(&revadida_getServerSDOCobIdServerToClient,
                   &revadida_setServerSDOCobIdServerToClient, sdoChannel)},
        {0x2001, 0, "Number Of Servo Parameters", VK_RW(ServoParametersNumber)},
        {0x2001, 1, "Servo ID", VK_RW(ServoID)},
        {0x2001, 2, "CAN Baudrate", VK_RW(ServoCanBaudrate)},
        {0x2003, 0, "Soft Limit State", VK_RW(ServoSoftwareLimitState)},
        {0x2004, 0, "Communication Mode", VK_RW(ServoCommunicationMode)},
        {0x2010, 0, "Number Of Current Loop PI Paras", VK_RO(ServoCurrentLoopPINum)},
        {0x2010, 1, "Current Loop KP Default", VK_RO(DefaultServoCurrentLoopKP)},
        {0x2010, 2, "Current Loop KI Default", VK_RO(DefaultServoCurrentLoopKI)},
        {0x2010, 3, "Current Loop KP", VK_RW(ServoCurrentLoopKP)},
        {0x2010, 4, "Current Loop KI", VK_RW(ServoCurrentLoopKI)},
        {0x2012, 0, "Number Of Velocity Loop PI Paras", VK_RO(ServoVelocityLoopPINum)},
        {0x2012, 1, "Velocity Loop KP Default", VK_RO(DefaultServoVelocityLoopKP)},
        {0x2012, 2, "Velocity Loop KI Default", VK_RO(DefaultServoVelocityLoopKI)},
        {0x2012, 3, "Velocity Loop KP", VK_RW(ServoVelocityLoopKP)},
        {0x2012, 4, "Velocity Loop KI", VK_RW(ServoVelocityLoopKI)},
        {0x2013, 0, "Number Of Position Loop PI Paras", VK_RO(ServoPositionLoopPINum)},
        {0x2013, 1, "Position Loop KP Default", VK_RO(DefaultServoPositionLoopKP)},
        {0x2013, 2, "Position Loop KI Default", VK_RO(DefaultServoPositionLoopKI)},
        {0x2013, 3, "Position Loop KP", VK_RW(ServoPositionLoopKP)},
        {0x2013, 4, "Position Loop KI", VK_RW(ServoPositionLoopKI)},
        {0x2014, 0, "Number Of Servo Brake Paras", VK_RO(ServoBrakeParaNum)},
        {0x2014, 1, "Brake Control", VK_RW(ServoBrakeControl)},
        {0x2014, 2, "Brake State", VK_RW(BrakeState)},
        {0x2016, 0, "Number of Servo Temperature Paramaters", VK_RO(ServoTemperatureParasNum)},
        {0x2016, 1, "Servo Temperature", VK_RO(ServoTemperature)},
        {0x2016, 2, "Servo Temperature Limit", VK_RW(ServoTemperatureLimit)},
        {0x2016, 3, "Servo Temperature Limit Time", VK_RW(ServoTemperatureLimitTime)},
        {0x2017, 0, "Servo Velocity Int Limit", VK_RW(ServoVelocityIntLimit)},
        {0x2020, 0, "Number Of Servo Block Paras", VK_RO(ServoBlockParasNum)},
        {0x2020, 1, "Block Torque", VK_RW(ServoBlockTorque)},
        {0x2020, 2, "Block Time", VK_RW(ServoBlockTime)},
        {0x2020, 3, "Block Velocity", VK_RW(ServoBlockVelocity)},
        {0x2021, 0, "Number Of Velocity Flowing Error", VK_RO(ServoVelocityFlowingErrorParasNum)},
        {0x2021, 1, "Velocity Flowing Error Windows", VK_RW(ServoVelocityFlowingErrorWindows)},
        {0x2021, 2, "Velocity Flowing Error Time", VK_RW(ServoVelocityFlowingErrorTime)},
        {0x2023, 0, "Set Servo Torque Window", VK_RW(ServoTorqueWindowTime)},
        {0x2024, 0, "Servo Over Speed Threshold", VK_RW(ServoOverSpeedThreshold)},
        {0x2025, 0, "Servo Over Speed Time", VK_RW(ServoOverSpeedTime)},
        {0x2026, 0, "Servo Brake Delay Time", VK_RW(ServoBrakeDelayTime)},
        {0x2028, 0, "I2t Over Load Limit", VK_RW(I2tOverLoadLimit)},
        {0x2029, 0, "I2t Over Load Value", VK_RO(I2tOverLoadValue)},
        {0x202A, 0, "Servo First Encoder Value", VK_RO(ServoFirstEncoderValue)},
        {0x202B, 0, "Servo Second Encoder Value", VK_RO(ServoSecondEncoderValue)},
        {0x202C, 0, "Servo Theta Bias Value", VK_RO(ServoThetaBiasValue)},
        {0x202D, 0, "Number of Subindex", VK_RO(DCVolageProtectionParasNumber)},
        {0x202D, 1, "Under Voltage Threshold", VK_RW(DCUnderVoltageThreshold)},
        {0x202D, 2, "Under Voltage Time", VK_RW(DCUnderVoltageTime)},
        {0x202D, 3, "Over Voltage Threshold", VK_RW(DCOverVoltageThreshold)},
        {0x202D, 4, "Over Voltage Time", VK_RW(DCOverVoltageTime)},
        {0x2101, 0, "Find Point Done Flag", VK_RW(FindPointDoneFlag)},
        {0x2102, 0, "Find Point Start", VK_RW(FindPointStart)},
        {0x2105, 0, "Find Point Move Max", VK_RW(FindPointMoveMax)},
        {0x2106, 0, "Find Point Move Acc", VK_RW(FindPointMoveAcc)},
        {0x2107, 0, "Find Point Move Dec", VK_RW(FindPointMoveDec)},
        {0x2108, 0, "Find Point Move Velocity", VK_RW(FindPointMoveVelocity)},
        {0x2110, 0, "Torque Factor", VK_RW(TorqueFactor)},
        {0x2130, 0, "Mit Ctrl Cobcmd1", VK_RW(MitCtrlCobcmd1)},
        {0x2131, 0, "Mit Ctrl Cobcmd2", VK_RW(MitCtrlCobcmd2)},
        {0x2132, 0, "Mit Reply Cobdat1", VK_RW(MitReplyCobdat1)},
        {0x2133, 0, "Mit Reply Cobdat2", VK_RW(MitReplyCobdat2)},
        {0x2140, 0, "Mit P Min", VK_RW(MitPMin)},
        {0x2141, 0, "Mit P Max", VK_RW(MitPMax)},
        {0x2142, 0, "Mit V Min", VK_RW(MitVMin)},
        {0x2143, 0, "Mit V Max", VK_RW(MitVMax)},
        {0x2144, 0, "Mit KP Min", VK_RW(MitKPMin)},
        {0x2145, 0, "Mit KP Max", VK_RW(MitKPMax)},
        {0x2146, 0, "Mit KD Min", VK_RW(MitKDMin)},
        {0x2147, 0, "Mit KD Max", VK_RW(MitKDMax)},
        {0x2148, 0, "Mit T Min", VK_RW(MitTMin)},
        {0x2149, 0, "Mit T Max", VK_RW(MitTMax)},
        {0x603F, 0, "Error Code", VK_RO(ServoErrorCode)},
        {0x6040, 0, "Control Word", VK_RW(Controlword)},
        {0x6041, 0, "Status Word", VK_RO(StatusWord)},
        {0x605A, 0, "Quick Stop Option", VK_RW(QuickStopOption)},
        {0x605B, 0, "Shutdown Option", VK_RW(ShutdownOptionCode)},
        {0x605C, 0, "Disable Operation Option", VK_RW(DisableOperationOptionCode)},
        {0x605D, 0, "Halt Option", VK_RW(HaltOption)},
        {0x605E, 0, "Fault Reaction Option", VK_RW(FaultReactionOption)},
        {0x6060, 0, "Operate Mode", VK_RW(OperateMode)},
        {0x6061, 0, "Display Operate Mode", VK_RO(DisplayOperateMode)},
        {0x6062, 0, "Demand Pos", VK_RW(DemandPos)},
        {0x6064, 0, "ActualPos", VK_RO(ActualPos)},
        {0x6065, 0, "Following Error Window", VK_RW(FollowingErrorWindow)},
        {0x6067, 0, "Position Window", VK_RW(PositionWindow)},
        {0x6068, 0, "Position Window Time", VK_RW(PositionWindowTime)},
        {0x606B, 0, "Demand Velocity", VK_RW(DemandVelocity)},
        {0x606C, 0, "Actual Velocity", VK_RO(ActualVelocity)},
        {0x606D, 0, "Velocity Window", VK_RW(VelocityWindow)},
        {0x606E, 0, "Velocity Window Time", VK_RW(VelocityWindowTime)},
        {0x606F, 0, "Velocity Threshold", VK_RW(VelocityThreshold)},
        {0x6070, 0, "Velocity Threshold Time", VK_RW(VelocityThresholdTime)},
        {0x6071, 0, "Target Torque", VK_RW(TargetTorque)},
        {0x6072, 0, "Torque Limit", VK_RW(TorqueLimit)},
        {0x6074, 0, "Demand Torque", VK_RW(DemandTorque)},
        {0x6075, 0, "Rated Current", VK_RW(RatedCurrent)},
        {0x6076, 0, "Motor Rated Torque", VK_RW(MotorRatedTorque)},
        {0x6077, 0, "Actual Torque", VK_RO(ActualTorque)},
        {0x6078, 0, "Actual Current", VK_RO(ActualCurrent)},
        {0x6079, 0, "DC Link Circuit Voltage", VK_RW(DCLinkCircuitVoltage)},
        {0x607A, 0, "Target Pos", VK_RW(TargetPos)},
        {0x607C, 0, "Home Offset", VK_RW(HomeOffset)},
        {0x607D, 1, "Software Minimum Position", VK_RW(SoftwareMinimumPosition)},
        {0x607D, 2, "Software Maxmum Position", VK_RW(SoftwareMaxmumPosition)},
        {0x607F, 0, "Max Profile Velocity", VK_RW(MaxProfileVelocity)},
        {0x6081, 0, "Profile Velocity", VK_RW(ProfileVelocity)},
        {0x6083, 0, "Profile Acceleration", VK_RW(ProfileAcceleration)},
        {0x6084, 0, "Profile Deceleration", VK_RW(ProfileDeceleration)},
        {0x6085, 0, "Quick Stop Deceleration", VK_RW(QuickStopDeceleration)},
        {0x6087, 0, "Torque Slope", VK_RW(TorqueSlope)},
        {0x6091, 1, "Gear Ratio Motor Revolutions", VK_RW(GearRatioMotorRevolutions)},
        {0x6091, 2, "Gear Ratio Shaft Revolutions", VK_RW(GearRatioShaftRevolutions)},
        {0x60C1, 1, "Interpolation Data Record", VK_RW(InterpolationDataRecord)},
        {0x60C2, 1, "Interpolation Time Period Value", VK_RW(InterpolationTimePeriodValue)},
        {0x60F4, 0, "Actual Following Error", VK_RW(ActualFollowingError)},
        {0x60FF, 0, "Target Velocity", VK_RW(TargetVelocity)},
        {0x6502, 0, "Supported Drive Modes", VK_RO(SupportedDriveModes)},
    };
}

// The communication parameters of a PDO, each with its name after "RPDO<n> " or "TPDO<n> ":
// X(subindex, name, accessor stem after "RPDO" or "TPDO").
#define VK_PDO_COMMUNICATION(X)            \
    X(0, "Max Paras Count", MaxParasCount) \
    X(1, "COBID", CobId)                   \
    X(2, "Transmit Type", TransmitType)    \
    X(3, "Inhibit Time", InhibitTime)      \
    X(5, "Event Timer", EventTimer)        \
    X(6, "SYNC Start Value", SYNCStartValue)

// Unlike SingleRow, a communication row holds a function that makes accessors for a given channel,
// so one list of six rows serves all four channels of a direction; buildDictionary calls it with
// the channel number.
struct CommunicationRow {
    quint8 subIndex;
    const char* name;
    // Filled from the capture-free lambdas of VK_PDO_ROW, which convert to this plain function
    // pointer.
    Accessors (*accessors)(uint16_t channel);
};

// One direction of the PDOs: its names, parameter sets and accessors.
struct PdoDirection {
    // Starts every row name of the direction, followed directly by the channel number, for example
    // "RPDO2".
    const char* prefix;  // "RPDO" or "TPDO"
    // The communication object of channel n is this base plus n; for the receive direction that
    // gives 0x1400 to 0x1403.
    quint16 communicationBase;
    // The mapping object of channel n is this base plus n, for example 0x1A03 for transmit channel
    // 3.
    quint16 mappingBase;
    std::vector<CommunicationRow> communication;
    // Makes the accessors of subindex 0 of a channel's mapping object.
    Accessors (*mappedCount)(uint16_t channel);
    // Makes the accessors of one mapping entry; entry counts from 0 while the row's subindex is
    // entry + 1.
    Accessors (*mapped)(uint16_t channel, uint8_t entry);
};

// Expands to one CommunicationRow initializer followed by a comma, so
// VK_PDO_COMMUNICATION(VK_RPDO_ROW) yields the brace list of six rows; for X(1, "COBID", CobId)
// the lambda returns readWrite(&revadida_getRPDOCobId, &revadida_setRPDOCobId, channel).
#define VK_PDO_ROW(dir, sub, name, stem)                                                      \
    CommunicationRow{sub, name, [](uint16_t channel) {                                        \
                         return readWrite(&revadida_get##dir##stem, &revadida_set##dir##stem, \
                                          channel);                                           \
                     }},
// Fixes the direction so the row macro fits the three-argument X of VK_PDO_COMMUNICATION.
#define VK_RPDO_ROW(sub, name, stem) VK_PDO_ROW(RPDO, sub, name, stem)
#define VK_TPDO_ROW(sub, name, stem) VK_PDO_ROW(TPDO, sub, name, stem)

// A capture-free lambda over the direction's MaxMappedCount getter and setter, taking the channel.
#define VK_MAPPED_COUNT(dir)                                                                     \
    [](uint16_t channel) {                                                                       \
        return readWrite(&revadida_get##dir##MaxMappedCount, &revadida_set##dir##MaxMappedCount, \
                         channel);                                                               \
    }
// A capture-free lambda over the direction's Mapped getter and setter, taking the channel and the
// zero-based entry.
#define VK_MAPPED(dir)                                                                            \
    [](uint16_t channel, uint8_t entry) {                                                         \
        return readWrite(&revadida_get##dir##Mapped, &revadida_set##dir##Mapped, channel, entry); \
    }

// Aggregate-initialized in field order: prefix, the two bases, the six communication rows, then
// the two mapping factories.
const PdoDirection kReceive{
    "RPDO",         0x1400, 0x1600, {VK_PDO_COMMUNICATION(VK_RPDO_ROW)}, VK_MAPPED_COUNT(RPDO),
    VK_MAPPED(RPDO)};
// The same layout as kReceive with the transmit bases and the TPDO accessors.
const PdoDirection kTransmit{
    "TPDO",         0x1800, 0x1A00, {VK_PDO_COMMUNICATION(VK_TPDO_ROW)}, VK_MAPPED_COUNT(TPDO),
    VK_MAPPED(TPDO)};

// Channels 0 to 3, each added to the communication and mapping bases.
constexpr uint16_t kPdoChannels = 4;
// Mapping subindices 1 to 8 of each channel.
constexpr uint8_t kMappingEntries = 8;
// Subindices 1 to 10 of 0x1003, after the count row at subindex 0.
constexpr quint8 kErrorHistory = 10;
// Subindices 1 to 4 of 0x1016, after the count row at subindex 0.
constexpr quint8 kHeartbeatConsumers = 4;

}  // namespace

// Stores through paras[key], so a second add with the same key replaces the first entry instead of
// adding another.
void ParamsModel::addPara(const DictIndex& key, const QString& name, ParaData::Getter getter,
                          ParaData::Setter setter, const QVariant& prototype) {
    paras[key] = ParaData(key, std::move(getter), std::move(setter), prototype, name);
}

// Adds the single rows first, then the error history, the heartbeat consumers and the PDO objects,
// receive direction before transmit.
void ParamsModel::buildDictionary() {
    // Unpacks one Accessors value into the getter, setter and prototype that addPara takes,
    // building the key from index and subindex.
    const auto add = [this](quint32 index, quint32 subIndex, const QString& name,
                            const Accessors& accessors) {
        addPara(DictIndex{index, subIndex}, name, accessors.getter, accessors.setter,
                accessors.prototype);
    };
    // singleRows builds its vector anew on each call; this loop is its only use here.
    for (const SingleRow& row : singleRows())
        add(row.index, row.subIndex, QString::fromUtf8(row.name), row.accessors);

    // k is both the subindex and the entry passed to revadida_getErrorField, so these rows are
    // read-only.
    for (quint8 k = 1; k <= kErrorHistory; ++k) {
        // The label uses k + 1, so subindex 1 is named "Pre-Defined Error Field error2" and
        // subindex 10 "error11".
        add(0x1003, k, QStringLiteral("Pre-Defined Error Field error%1").arg(k + 1),
            readOnly(&revadida_getErrorField, k));
    }
    // All four consumer rows get the same name and differ only by subindex; k goes to the
    // accessors as the consumer number.
    for (quint8 k = 1; k <= kHeartbeatConsumers; ++k) {
        add(0x1016, k, QStringLiteral("Consumer Heartbeat Time"),
            readWrite(&revadida_getHearbeatConsumerTime, &revadida_setHearbeatConsumerTime, k));
    }
    // Each direction yields 4 channels of 6 communication rows, one count row and 8 mapping rows,
    // that is 60 rows.
    for (const PdoDirection* pdo : {&kReceive, &kTransmit}) {
        // Converted once per direction and reused in every row name of its channels.
        const QString prefix = QString::fromLatin1(pdo->prefix);
        // n is both the offset added to the bases and the channel passed to the accessor
        // factories.
        for (uint16_t n = 0; n < kPdoChannels; ++n) {
            // For example, transmit channel 3 with the COBID row gives key 0x1803:1 named "TPDO3
            // COBID".
            for (const CommunicationRow& row : pdo->communication) {
                add(pdo->communicationBase + n, row.subIndex,
                    QStringLiteral("%1%2 %3").arg(prefix).arg(int(n)).arg(QLatin1String(row.name)),
                    row.accessors(n));
            }
            // Subindex 0 of the mapping object, named for example "RPDO0 Mapped Count".
            add(pdo->mappingBase + n, 0,
                QStringLiteral("%1%2 Mapped Count").arg(prefix).arg(int(n)), pdo->mappedCount(n));
            // k runs 0 to 7 and goes to the mapped factory unchanged, while the key uses k + 1.
            for (uint8_t k = 0; k < kMappingEntries; ++k) {
                // For transmit channel 1 and k = 7 the key is 0x1A01:8 and the name "TPDO1
                // Mapped7".
                add(pdo->mappingBase + n, k + 1u,
                    QStringLiteral("%1%2 Mapped%3").arg(prefix).arg(int(n)).arg(int(k)),
                    pdo->mapped(n, k));
            }
        }
    }
}
