/*
 * Fills a joint's object dictionary in a fixed order. First comes a table of entries that are the
 * same for every joint. Then come those that depend on the preset or the node id: identity, the
 * SDO server channel, the four receive and four transmit PDO parameter sets, the loop gains, and
 * values scaled from the counts per turn. Last come the preset's own overrides and the marking of
 * the command objects that "save" skips. isVolatileObject answers from that same list of command
 * objects.
 */
#include "jointobjects.h"

#include <iterator>

#include "bootprotocol.h"
#include "jointprotocol.h"

namespace simjoint {

namespace {

constexpr Access RO = Access::ReadOnly;
constexpr Access WO = Access::WriteOnly;
constexpr Access RW = Access::ReadWrite;

// One entry of the fixed table. value is a double so that one field holds the unsigned, signed and
// Real32 power-on values; every UInt32 fits in it exactly.
struct Row {
    uint16_t index;
    uint8_t subIndex;
    ValueType type;
    Access access;
    double value;
};

using T = ValueType;

// Objects whose power-on value does not depend on the preset or the node id.
const Row kFixedRows[] = {
    // Identity and error
    {obj::kDeviceType, 0, T::UInt32, RO, 0x00020192},
    {obj::kErrorRegister, 0, T::UInt8, RO, 0},
    {obj::kErrorHistory, 0, T::UInt8, RW, 0},
    // SYNC, guarding, store and restore, heartbeat
    {obj::kCobIdSync, 0, T::UInt32, RW, cob::kSync},
    {obj::kCyclePeriod, 0, T::UInt32, RW, 0},
    {obj::kSyncWindow, 0, T::UInt32, RW, 0},
    {obj::kGuardTime, 0, T::UInt16, RW, 0},
    {obj::kLifeTimeFactor, 0, T::UInt8, RW, 0},
    {obj::kStoreParameters, 0, T::UInt8, RO, 1},
    {obj::kStoreParameters, 1, T::UInt32, RW, 1},
    {obj::kRestoreDefaults, 0, T::UInt8, RO, 1},
    {obj::kRestoreDefaults, 1, T::UInt32, RW, 1},
    {obj::kInhibitTimeEmcy, 0, T::UInt16, RW, 0},
    {obj::kConsumerHeartbeat, 0, T::UInt8, RO, 4},
    {obj::kConsumerHeartbeat, 1, T::UInt32, RW, 0},
    {obj::kConsumerHeartbeat, 2, T::UInt32, RW, 0},
    {obj::kConsumerHeartbeat, 3, T::UInt32, RW, 0},
    {obj::kConsumerHeartbeat, 4, T::UInt32, RW, 0},
    {obj::kProducerHeartbeat, 0, T::UInt16, RW, 0},
    {obj::kSyncCounterOverflow, 0, T::UInt8, RW, 0},
    // SDO client parameter (the joint has no client; the entries are kept for completeness)
    {obj::kSdoClient, 0, T::UInt8, RO, 3},
    {obj::kSdoClient, 1, T::UInt32, RW, cob::kInvalid},
    {obj::kSdoClient, 2, T::UInt32, RW, cob::kInvalid},
    {obj::kSdoClient, 3, T::UInt8, RW, 0},
    // Manufacturer: identity and communication
    {obj::kServoParameters, 0, T::UInt8, RW, 2},
    {obj::kServoParameters, 2, T::UInt16, RW, 1000},
    {obj::kSoftwareLimitState, 0, T::UInt32, RW, 0},
    {obj::kCommunicationMode, 0, T::UInt8, RW, 0},
    {obj::kCurrentLoopGains, 0, T::UInt8, RO, 4},
    {obj::kVelocityLoopGains, 0, T::UInt8, RO, 4},
    {obj::kPositionLoopGains, 0, T::UInt8, RO, 4},
    {obj::kBrake, 0, T::UInt8, RO, 2},
    {obj::kBrake, 1, T::UInt8, RW, 0},
    {obj::kBrake, 2, T::UInt8, RW, 0},
    {obj::kTemperature, 0, T::UInt8, RO, 3},
    {obj::kTemperature, 1, T::Int8, RO, 30},
    {obj::kTemperature, 2, T::Int8, RW, 85},
    {obj::kTemperature, 3, T::UInt16, RW, 1000},
    {obj::kVelocityIntegralLimit, 0, T::UInt16, RW, 1000},
    {obj::kBlockDetection, 0, T::UInt8, RO, 3},
    {obj::kBlockDetection, 2, T::UInt16, RW, 2000},
    {obj::kBlockDetection, 3, T::UInt32, RW, 1000},
    {obj::kVelocityFollowingError, 0, T::UInt8, RO, 2},
    {obj::kVelocityFollowingError, 1, T::UInt32, RW, 0},
    {obj::kVelocityFollowingError, 2, T::UInt16, RW, 0},
    {obj::kTorqueWindow, 0, T::UInt16, RW, 0},
    {obj::kTorqueWindowTime, 0, T::UInt16, RW, 0},
    {obj::kOverSpeedThreshold, 0, T::UInt32, RW, 0},
    {obj::kOverSpeedTime, 0, T::UInt16, RW, 0},
    {obj::kBrakeDelayTime, 0, T::UInt8, RW, 50},
    {obj::kI2tOverloadLimit, 0, T::UInt16, RW, 1500},
    {obj::kI2tOverloadValue, 0, T::UInt16, RO, 0},
    {obj::kMotorEncoder, 0, T::Int32, RO, 0},
    {obj::kOutputEncoder, 0, T::Int32, RO, 0},
    {obj::kThetaBias, 0, T::Int32, RO, 1234},
    {obj::kDcVoltageProtection, 0, T::UInt8, RO, 4},
    {obj::kDcVoltageProtection, 1, T::UInt32, RW, 18000},
    {obj::kDcVoltageProtection, 2, T::UInt32, RW, 100},
    {obj::kDcVoltageProtection, 3, T::UInt32, RW, 60000},
    {obj::kDcVoltageProtection, 4, T::UInt32, RW, 100},
    {obj::kShaftTorque, 0, T::Real32, RO, 0},
    {obj::kFindPointDone, 0, T::UInt32, RW, 0},
    {obj::kFindPointStart, 0, T::UInt32, RW, 0},
    {obj::kFindPointMoveMax, 0, T::UInt32, RW, 0},
    {obj::kFindPointMoveAcceleration, 0, T::UInt32, RW, 0},
    {obj::kFindPointMoveDeceleration, 0, T::UInt32, RW, 0},
    {obj::kFindPointMoveVelocity, 0, T::UInt32, RW, 0},
    {bootprotocol::kGuardIndex, 0, T::UInt32, WO, 0},
    {obj::kDateUnlock, 0, T::UInt32, WO, 0},
    {obj::kEncoderAlignment, 0, T::UInt32, RW, 0},
    {obj::kCurrentBias, 0, T::UInt8, RO, 3},
    {obj::kCurrentBias, 1, T::Int16, RW, 0},
    {obj::kCurrentBias, 2, T::Int16, RW, 0},
    {obj::kCurrentBias, 3, T::Int16, RW, 0},
    {obj::kImpedanceCommand1, 0, T::UInt32, RW, 0},
    {obj::kImpedanceCommand2, 0, T::UInt32, RW, 0},
    {obj::kImpedanceReply1, 0, T::UInt32, RW, 0},
    {obj::kImpedanceReply2, 0, T::UInt32, RW, 0},
    // Drive profile
    {obj::kErrorCode, 0, T::UInt16, RO, 0},
    {obj::kControlWord, 0, T::UInt16, RW, 0},
    {obj::kStatusWord, 0, T::UInt16, RO, 0x0250},
    {obj::kQuickStopOption, 0, T::Int16, RW, 2},
    {obj::kShutdownOption, 0, T::Int16, RW, 0},
    {obj::kDisableOperationOption, 0, T::Int16, RW, 1},
    {obj::kHaltOption, 0, T::Int16, RW, 1},
    {obj::kFaultReactionOption, 0, T::Int16, RW, 2},
    {obj::kModesOfOperation, 0, T::Int8, RW, 0},
    {obj::kModesOfOperationDisplay, 0, T::Int8, RO, 0},
    {obj::kPositionDemand, 0, T::Int32, RO, 0},
    {obj::kPositionActual, 0, T::Int32, RO, 0},
    {obj::kFollowingErrorWindow, 0, T::UInt32, RW, 0},
    {obj::kPositionWindow, 0, T::UInt32, RW, 500},
    {obj::kPositionWindowTime, 0, T::UInt16, RW, 10},
    {obj::kVelocityDemand, 0, T::Int32, RO, 0},
    {obj::kVelocityActual, 0, T::Int32, RO, 0},
    {obj::kVelocityWindow, 0, T::UInt16, RW, 2000},
    {obj::kVelocityWindowTime, 0, T::UInt16, RW, 10},
    {obj::kVelocityThreshold, 0, T::UInt16, RW, 500},
    {obj::kVelocityThresholdTime, 0, T::UInt16, RW, 10},
    {obj::kTargetTorque, 0, T::Int16, RW, 0},
    {obj::kTorqueDemand, 0, T::Int16, RO, 0},
    {obj::kTorqueActual, 0, T::Int16, RO, 0},
    {obj::kCurrentActual, 0, T::Int16, RO, 0},
    {obj::kDcLinkVoltage, 0, T::UInt32, RO, 48000},
    {obj::kTargetPosition, 0, T::Int32, RW, 0},
    {obj::kHomeOffset, 0, T::Int32, RW, 0},
    {obj::kPositionLimit, 0, T::UInt8, RO, 2},
    {obj::kPositionLimit, 1, T::Int32, RW, 0},
    {obj::kPositionLimit, 2, T::Int32, RW, 0},
    {obj::kProfileAcceleration, 0, T::UInt32, RW, 524288},
    {obj::kProfileDeceleration, 0, T::UInt32, RW, 524288},
    {obj::kQuickStopDeceleration, 0, T::UInt32, RW, 2097152},
    {obj::kTorqueSlope, 0, T::UInt32, RW, 10000},
    {obj::kGearRatio, 0, T::UInt8, RO, 2},
    {obj::kInterpolationData, 0, T::UInt8, RO, 1},
    {obj::kInterpolationData, 1, T::Int32, RW, 0},
    {obj::kInterpolationPeriod, 0, T::UInt8, RO, 2},
    {obj::kInterpolationPeriod, 1, T::UInt8, RW, 1},
    {obj::kInterpolationPeriod, 2, T::Int8, RW, -3},
    {obj::kFollowingErrorActual, 0, T::Int32, RO, 0},
    {obj::kTargetVelocity, 0, T::Int32, RW, 0},
    {obj::kSupportedModes, 0, T::UInt32, RO, 0x00000000},
};

// Written as the client node id in sub-index 3 of the SDO server parameter.
constexpr uint8_t kMasterNodeId = 127;

// A PDO mapping entry: the object, its sub-index and its width in bits.
constexpr uint32_t mapping(uint16_t index, uint8_t subIndex, uint8_t bits) {
    // The index goes in bits 31 to 16, the sub-index in bits 15 to 8 and the width in bits 7 to 0.
    // For example, mapping(0x6064, 0, 32) is 0x60640020.
    return uint32_t(index) << 16 | uint32_t(subIndex) << 8 | bits;
}

// Sub-indexes 1 and 2 are the read-only defaults and 3 and 4 the writable present gains. Sub-index
// 0, the count 4, comes from the fixed table.
void addGains(ObjectDictionary& od, uint16_t index, uint16_t defKp, uint16_t defKi, uint16_t kp,
              uint16_t ki) {
    od.add(index, 1, T::UInt16, RO, defKp);
    od.add(index, 2, T::UInt16, RO, defKi);
    od.add(index, 3, T::UInt16, RW, kp);
    od.add(index, 4, T::UInt16, RW, ki);
}

// PDO parameter sets: COB-IDs of the predefined connection set, the transmit mappings that the
// master panel reads, and receive mappings carrying the control word with one set-point each.
void addPdoSets(ObjectDictionary& od, uint8_t nodeId) {
    // Row n is RPDO n+1, and 0 marks an unused entry, so RPDO1 carries only the control word.
    const uint32_t controlWord = mapping(obj::kControlWord, 0, 16);
    const uint32_t rpdoMaps[obj::kPdoCount][2] = {
        {controlWord, 0},
        {controlWord, mapping(obj::kTargetPosition, 0, 32)},
        {controlWord, mapping(obj::kTargetVelocity, 0, 32)},
        {controlWord, mapping(obj::kTargetTorque, 0, 16)}};
    // TPDO4 maps nothing.
    const uint32_t tpdoMaps[obj::kPdoCount][3] = {
        {mapping(obj::kPositionActual, 0, 32), mapping(obj::kVelocityActual, 0, 32), 0},
        {mapping(obj::kTorqueActual, 0, 16), mapping(obj::kPositionDemand, 0, 32),
         mapping(obj::kStatusWord, 0, 16)},
        {mapping(obj::kDcLinkVoltage, 0, 32), mapping(obj::kTemperature, 1, 8),
         mapping(obj::kErrorCode, 0, 16)},
        {0, 0, 0}};
    for (uint16_t n = 0; n < obj::kPdoCount; ++n) {
        for (int tx = 0; tx < 2; ++tx) {
            const uint16_t comm = (tx ? obj::kTpdoCommunication : obj::kRpdoCommunication) + n;
            const uint16_t map = (tx ? obj::kTpdoMapping : obj::kRpdoMapping) + n;
            // The predefined connection set: for example, node 5's third TPDO gets cob::kTpdo1 + 2
            // * cob::kPdoStep + 5.
            const uint32_t cobId = (tx ? cob::kTpdo1 : cob::kRpdo1) + cob::kPdoStep * n + nodeId;
            // Sub-index 0 is the highest sub-index, 6. Sub-index 4 is never created. Sub-indexes
            // 2, 3, 5 and 6 are the transmission type (255, event-driven in CiA 301), inhibit
            // time, event timer and SYNC start value.
            od.add(comm, 0, T::UInt8, RO, 6);
            // TPDO4, whose mapping is empty, starts with the invalid bit set; every other PDO
            // starts valid.
            od.add(comm, 1, T::UInt32, RW, tx && n == 3 ? (cob::kInvalid | cobId) : cobId);
            od.add(comm, 2, T::UInt8, RW, 255);
            od.add(comm, 3, T::UInt16, RW, 0);
            od.add(comm, 5, T::UInt16, RW, 0);
            od.add(comm, 6, T::UInt8, RW, 0);
            // All eight mapping entries exist, with unused ones at 0. count tallies the non-zero
            // ones, which gives the right sub-index 0 because the tables put used entries first.
            // TPDO2 gets 3, RPDO1 gets 1 and TPDO4 gets 0.
            uint8_t count = 0;
            for (uint8_t k = 1; k <= 8; ++k) {
                uint32_t value = 0;
                if (tx && k <= 3) value = tpdoMaps[n][k - 1];
                if (!tx && k <= 2) value = rpdoMaps[n][k - 1];
                if (value != 0) ++count;
                od.add(map, k, T::UInt32, RW, value);
            }
            od.add(map, 0, T::UInt8, RW, count);
        }
    }
}

// Command objects rather than parameters; buildJointDictionary marks them non-persistent as its
// last step.
const uint16_t kVolatileIndexes[] = {
    obj::kErrorHistory,      obj::kStoreParameters, obj::kRestoreDefaults, obj::kBrake,
    obj::kFindPointDone,     obj::kFindPointStart,  obj::kDateUnlock,      obj::kImpedanceCommand1,
    obj::kImpedanceCommand2, obj::kImpedanceReply1, obj::kImpedanceReply2, obj::kControlWord,
    obj::kModesOfOperation,  obj::kTargetTorque,    obj::kTargetPosition,  obj::kInterpolationData,
    obj::kTargetVelocity};

}  // namespace

bool isVolatileObject(uint16_t index) {
    for (uint16_t v : kVolatileIndexes) {
        if (v == index) return true;
    }
    return false;
}

// The preset overrides come after every other entry has been added, so an override can name any of
// them.
void buildJointDictionary(ObjectDictionary& od, const JointPreset& p, uint8_t nodeId) {
    for (const Row& row : kFixedRows)
        od.add(row.index, row.subIndex, row.type, row.access, row.value);
    // Ten read-only error history slots; sub-index 0, the number of errors, comes from the fixed
    // table as 0.
    for (uint8_t k = 1; k <= 10; ++k) od.add(obj::kErrorHistory, k, T::UInt32, RO, 0);

    od.addString(obj::kDeviceName, 0, p.deviceName);
    od.addString(obj::kHardwareVersion, 0, p.hardwareVersion);
    od.addString(obj::kSoftwareVersion, 0, p.softwareVersion);
    od.add(obj::kCobIdEmcy, 0, T::UInt32, RW, cob::kEmcy + nodeId);
    const uint32_t identity[] = {p.vendorId, p.productCode, p.revision, p.serialNumber};
    od.add(obj::kIdentity, 0, T::UInt8, RO, p.identityHighest);
    // Identity entries stop at the fourth, the serial number, however large identityHighest is.
    for (uint8_t k = 1; k <= p.identityHighest && k <= std::size(identity); ++k)
        od.add(obj::kIdentity, k, T::UInt32, RO, identity[k - 1]);
    // The default server channel, with the optional node id of its client (the master, 127),
    // which the joint library reads like the other entries.
    od.add(obj::kSdoServer, 0, T::UInt8, RO, 3);
    // The request and response identifiers of the default server channel, offset by the node id as
    // SimJoint's SDO traffic is.
    od.add(obj::kSdoServer, 1, T::UInt32, RO, cob::kSdoRequest + nodeId);
    od.add(obj::kSdoServer, 2, T::UInt32, RO, cob::kSdoResponse + nodeId);
    od.add(obj::kSdoServer, 3, T::UInt8, RO, kMasterNodeId);
    addPdoSets(od, nodeId);

    od.add(obj::kDateCode, 0, T::UInt32, RW, p.dateCode);
    // Sub-index 1 of the servo parameters reports the node id.
    od.add(obj::kServoParameters, 1, T::UInt8, RW, nodeId);
    addGains(od, obj::kCurrentLoopGains, p.defaultGains.currentKp, p.defaultGains.currentKi,
             p.presentGains.currentKp, p.presentGains.currentKi);
    addGains(od, obj::kVelocityLoopGains, p.defaultGains.velocityKp, p.defaultGains.velocityKi,
             p.presentGains.velocityKp, p.presentGains.velocityKi);
    addGains(od, obj::kPositionLoopGains, p.defaultGains.positionKp, p.defaultGains.positionKi,
             p.presentGains.positionKp, p.presentGains.positionKi);
    od.add(obj::kBlockDetection, 1, T::UInt16, RW, p.stallTorque);
    od.add(obj::kTorqueFactor, 0, T::UInt16, RW, p.torqueFactor);
    // One Real32 object per impedance limit, at consecutive indexes from kImpedanceLimits, each at
    // sub-index 0.
    for (uint16_t k = 0; k < obj::kImpedanceLimitCount; ++k)
        od.add(obj::kImpedanceLimits + k, 0, T::Real32, RW, p.mitLimits[k]);

    // Scaled from the counts per turn. With 4096 counts, the following error window is 1024, the
    // maximum profile velocity 16384 and the profile velocity 2048.
    const double cpt = p.countsPerTurn;
    od.add(obj::kMaxTorque, 0, T::Int16, RW, p.maxTorque);
    od.add(obj::kRatedCurrent, 0, T::UInt32, RW, p.ratedCurrentMa);
    od.add(obj::kRatedTorque, 0, T::UInt32, RW, p.ratedTorque);
    od.add(obj::kFollowingErrorWindow, 0, T::UInt32, RW, cpt / 4);
    od.add(obj::kMaxProfileVelocity, 0, T::UInt32, RW, cpt * 4);
    od.add(obj::kProfileVelocity, 0, T::UInt32, RW, cpt / 2);
    // The ratio in 16.16 fixed point: a ratio of 50 gives 3276800. Sub-index 2 holds the counts
    // per turn.
    od.add(obj::kGearRatio, 1, T::UInt32, RW, double(p.gearRatio) * 65536.0);
    od.add(obj::kGearRatio, 2, T::UInt32, RW, cpt);
    // Supported modes: pp, pv, tq, ip, csp, csv, cst, and the impedance mode (bit 16).
    od.add(obj::kSupportedModes, 0, T::UInt32, RO, 0x000103CD);

    // Each override key is index << 8 | sub-index, so 0x123402 sets index 0x1234, sub-index 2.
    for (const auto& [key, value] : p.overrides)
        od.setDefault(uint16_t(key >> 8), uint8_t(key), value);

    // The volatile objects are not kept by "save" (they are commands, not parameters).
    for (uint16_t index : kVolatileIndexes) od.setPersistent(index, false);
}

}  // namespace simjoint
