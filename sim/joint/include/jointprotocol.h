// The simulated joint's protocol numbers: the COB-IDs of the predefined connection set, the SDO
// initiate and NMT command specifiers, the emergency error codes it raises and the index of every
// object it holds. Constants only. The joint library keeps its own list; the two are written apart
// on purpose, so that the simulated joint checks the library instead of sharing its mistakes.
#pragma once

#include <cstdint>

namespace simjoint {

// COB-IDs: a node's own identifier is its base + node id.
namespace cob {
constexpr uint32_t kNmt = 0x000;
constexpr uint32_t kSync = 0x080;  // the default of 0x1005
constexpr uint32_t kEmcy = 0x080;
constexpr uint32_t kTpdo1 = 0x180;
constexpr uint32_t kRpdo1 = 0x200;
constexpr uint32_t kPdoStep = 0x100;       // PDO n + 1 lies 0x100 above PDO n
constexpr uint32_t kSdoResponse = 0x580;   // server to client
constexpr uint32_t kSdoRequest = 0x600;    // client to server
constexpr uint32_t kErrorControl = 0x700;  // boot-up, heartbeat, node guarding
constexpr uint32_t kNodeIdMask = 0x7F;
constexpr uint32_t kIdMask = 0x7FF;               // the 11-bit identifier in a COB-ID entry
constexpr uint32_t kInvalid = 0x80000000u;        // COB-ID entry bit 31: not in use
constexpr uint32_t kExtendedFrame = 0x20000000u;  // COB-ID entry bit 29: 29-bit identifier
}  // namespace cob

// SDO client command specifiers (the top three bits of a request's first byte).
namespace sdo_command {
constexpr uint8_t kInitiateDownload = 1;
constexpr uint8_t kInitiateUpload = 2;
}  // namespace sdo_command

// NMT command specifiers.
namespace nmt {
constexpr uint8_t kStart = 0x01;
constexpr uint8_t kStop = 0x02;
constexpr uint8_t kEnterPreOperational = 0x80;
constexpr uint8_t kResetNode = 0x81;
constexpr uint8_t kResetCommunication = 0x82;
}  // namespace nmt

// Emergency error codes the joint raises.
namespace emcy {
constexpr uint16_t kOverTemperature = 0x4210;
constexpr uint16_t kLifeGuardOrHeartbeat = 0x8130;
constexpr uint16_t kPdoLength = 0x8210;
constexpr uint16_t kFollowingError = 0x8611;
}  // namespace emcy

// Object indexes; the sub-indexes used are noted where an object has several.
namespace obj {
// Areas of the dictionary.
constexpr uint16_t kCommunicationArea = 0x1000;
constexpr uint16_t kManufacturerArea = 0x2000;

// Communication profile.
constexpr uint16_t kDeviceType = 0x1000;
constexpr uint16_t kErrorRegister = 0x1001;
constexpr uint16_t kErrorHistory = 0x1003;  // 0 count, 1-10 newest first
constexpr uint16_t kCobIdSync = 0x1005;
constexpr uint16_t kCyclePeriod = 0x1006;
constexpr uint16_t kSyncWindow = 0x1007;
constexpr uint16_t kDeviceName = 0x1008;
constexpr uint16_t kHardwareVersion = 0x1009;
constexpr uint16_t kSoftwareVersion = 0x100A;
constexpr uint16_t kGuardTime = 0x100C;
constexpr uint16_t kLifeTimeFactor = 0x100D;
constexpr uint16_t kStoreParameters = 0x1010;  // 1 "save"
constexpr uint16_t kRestoreDefaults = 0x1011;  // 1 "load"
constexpr uint16_t kCobIdEmcy = 0x1014;
constexpr uint16_t kInhibitTimeEmcy = 0x1015;
constexpr uint16_t kConsumerHeartbeat = 0x1016;  // 1-4 node id << 16 | time in ms
constexpr uint16_t kProducerHeartbeat = 0x1017;
constexpr uint16_t kIdentity = 0x1018;  // 1 vendor, 2 product, 3 revision, 4 serial
constexpr uint16_t kSyncCounterOverflow = 0x1019;
constexpr uint16_t kSdoServer = 0x1200;
constexpr uint16_t kSdoClient = 0x1280;
// The four PDOs of each kind follow their first set: index + n.
constexpr uint16_t kRpdoCommunication = 0x1400;
constexpr uint16_t kRpdoMapping = 0x1600;
constexpr uint16_t kTpdoCommunication = 0x1800;
constexpr uint16_t kTpdoMapping = 0x1A00;
constexpr uint16_t kPdoCount = 4;

// Manufacturer objects.
constexpr uint16_t kDateCode = 0x2000;
constexpr uint16_t kServoParameters = 0x2001;  // 1 servo id, 2 bit rate
constexpr uint16_t kSoftwareLimitState = 0x2003;
constexpr uint16_t kCommunicationMode = 0x2004;
constexpr uint16_t kCurrentLoopGains = 0x2010;  // 1-2 default kp, ki; 3-4 present kp, ki
constexpr uint16_t kVelocityLoopGains = 0x2012;
constexpr uint16_t kPositionLoopGains = 0x2013;
constexpr uint16_t kBrake = 0x2014;        // 1 control, 2 state
constexpr uint16_t kTemperature = 0x2016;  // 1 value, 2 limit, 3 time over the limit
constexpr uint16_t kVelocityIntegralLimit = 0x2017;
constexpr uint16_t kBlockDetection = 0x2020;  // 1 torque, 2 time, 3 velocity
constexpr uint16_t kVelocityFollowingError = 0x2021;
constexpr uint16_t kTorqueWindow = 0x2022;
constexpr uint16_t kTorqueWindowTime = 0x2023;
constexpr uint16_t kOverSpeedThreshold = 0x2024;
constexpr uint16_t kOverSpeedTime = 0x2025;
constexpr uint16_t kBrakeDelayTime = 0x2026;
constexpr uint16_t kI2tOverloadLimit = 0x2028;
constexpr uint16_t kI2tOverloadValue = 0x2029;
constexpr uint16_t kMotorEncoder = 0x202A;
constexpr uint16_t kOutputEncoder = 0x202B;
constexpr uint16_t kThetaBias = 0x202C;
constexpr uint16_t kDcVoltageProtection = 0x202D;
constexpr uint16_t kShaftTorque = 0x2030;
constexpr uint16_t kFindPointDone = 0x2101;
constexpr uint16_t kFindPointStart = 0x2102;
constexpr uint16_t kFindPointMoveMax = 0x2105;
constexpr uint16_t kFindPointMoveAcceleration = 0x2106;
constexpr uint16_t kFindPointMoveDeceleration = 0x2107;
constexpr uint16_t kFindPointMoveVelocity = 0x2108;
constexpr uint16_t kDateUnlock = 0x210C;
constexpr uint16_t kEncoderAlignment = 0x210D;
constexpr uint16_t kCurrentBias = 0x210F;  // 1-3 phases A, B, C
constexpr uint16_t kTorqueFactor = 0x2110;
constexpr uint16_t kImpedanceCommand1 = 0x2130;
constexpr uint16_t kImpedanceCommand2 = 0x2131;
constexpr uint16_t kImpedanceReply1 = 0x2132;
constexpr uint16_t kImpedanceReply2 = 0x2133;
constexpr uint16_t kImpedanceLimits = 0x2140;  // ten objects: position, velocity, kp, kd,
constexpr uint16_t kImpedanceLimitCount = 10;  // torque, each minimum then maximum

// Drive profile.
constexpr uint16_t kErrorCode = 0x603F;
constexpr uint16_t kControlWord = 0x6040;
constexpr uint16_t kStatusWord = 0x6041;
constexpr uint16_t kQuickStopOption = 0x605A;
constexpr uint16_t kShutdownOption = 0x605B;
constexpr uint16_t kDisableOperationOption = 0x605C;
constexpr uint16_t kHaltOption = 0x605D;
constexpr uint16_t kFaultReactionOption = 0x605E;
constexpr uint16_t kModesOfOperation = 0x6060;
constexpr uint16_t kModesOfOperationDisplay = 0x6061;
constexpr uint16_t kPositionDemand = 0x6062;
constexpr uint16_t kPositionActual = 0x6064;
constexpr uint16_t kFollowingErrorWindow = 0x6065;
constexpr uint16_t kPositionWindow = 0x6067;
constexpr uint16_t kPositionWindowTime = 0x6068;
constexpr uint16_t kVelocityDemand = 0x606B;
constexpr uint16_t kVelocityActual = 0x606C;
constexpr uint16_t kVelocityWindow = 0x606D;
constexpr uint16_t kVelocityWindowTime = 0x606E;
constexpr uint16_t kVelocityThreshold = 0x606F;
constexpr uint16_t kVelocityThresholdTime = 0x6070;
constexpr uint16_t kTargetTorque = 0x6071;
constexpr uint16_t kMaxTorque = 0x6072;
constexpr uint16_t kTorqueDemand = 0x6074;
constexpr uint16_t kRatedCurrent = 0x6075;
constexpr uint16_t kRatedTorque = 0x6076;
constexpr uint16_t kTorqueActual = 0x6077;
constexpr uint16_t kCurrentActual = 0x6078;
constexpr uint16_t kDcLinkVoltage = 0x6079;
constexpr uint16_t kTargetPosition = 0x607A;
constexpr uint16_t kHomeOffset = 0x607C;
constexpr uint16_t kPositionLimit = 0x607D;  // 1 minimum, 2 maximum
constexpr uint16_t kMaxProfileVelocity = 0x607F;
constexpr uint16_t kProfileVelocity = 0x6081;
constexpr uint16_t kProfileAcceleration = 0x6083;
constexpr uint16_t kProfileDeceleration = 0x6084;
constexpr uint16_t kQuickStopDeceleration = 0x6085;
constexpr uint16_t kTorqueSlope = 0x6087;
constexpr uint16_t kGearRatio = 0x6091;  // 1 ratio x 65536, 2 counts per output turn
constexpr uint16_t kInterpolationData = 0x60C1;
constexpr uint16_t kInterpolationPeriod = 0x60C2;  // 1 value, 2 power of ten (s)
constexpr uint16_t kFollowingErrorActual = 0x60F4;
constexpr uint16_t kTargetVelocity = 0x60FF;
constexpr uint16_t kSupportedModes = 0x6502;
}  // namespace obj

}  // namespace simjoint
