/*
 * Implements the PDO set-up steps shared by the working modes. It derives COB-IDs and mapping
 * words, and makes one joint TPDO invalid with a single remote write. It writes the master's local
 * RPDO objects in an order that keeps the RPDO invalid until its mapping is complete, and it sends
 * NMT commands to the current joint.
 */
#include "pdosetup.h"

#include <QThread>

#include "currentjoint.h"
#include "iworkingmode.h"
#include "tarvo_log.h"

namespace pdosetup {

// For example, pdoNo 2 on node 5 gives 0x180 + 0x200 + 5 = 0x385, which is the 1802:1 value the
// tests expect.
quint32 cobId(int pdoNo, quint8 node) { return 0x180u + 0x100u * quint32(pdoNo) + node; }

quint32 mappingValue(const PDOMapEntry& entry) {
    // The index fills the top 16 bits, the low byte of the subindex comes next, and the bit length
    // (dataTypeSize times 8) fills the low byte. For example, 0x6064:0 INT32 gives 0x60640020.
    return quint32(entry.index) << 16 | quint32(entry.subIndex & 0xFF) << 8 |
           quint32(IWorkingMode::dataTypeSize(entry.dataType) * 8);
}

bool invalidateTPDO(int pdoNo) {
    const Joint joint = currentJoint();
    if (revadida_setTPDOCobId(joint.devIndex, joint.nodeId, uint16_t(pdoNo),
                              kInvalidBit | cobId(pdoNo, joint.nodeId), driveTimeoutMs()) == 0)
        return true;
    LOG_Helper("app", tarvo::LogLevel::ERROR, __FILE__, __LINE__).getSS()
        << "failed to revadida_setTPDOCobId";
    return false;
}

void setupMasterRPDO(const PDOMapping& mapping, int samplingPeriodMs, quint8 node) {
    const auto n = uint16_t(mapping.pdoNo);
    const quint32 valid = cobId(mapping.pdoNo, node);
    // The RPDO is invalid and its count is 0 while the entries change. Only the final count and
    // then the plain COB-ID make it live again.
    revadida_setLocalRPDOCobId(n, kInvalidBit | valid);
    revadida_setLocalRPDOMaxMappedCount(n, 0);
    revadida_setLocalRPDOTransmitType(n, 255);
    revadida_setLocalRPDOInhibitTime(n, 0);
    revadida_setLocalRPDOEventTimer(n, uint16_t(samplingPeriodMs));
    revadida_setLocalRPDOSYNCStartValue(n, 0);
    for (int i = 0; i < mapping.entries.size(); ++i)
        revadida_setLocalRPDOMapped(n, uint8_t(i), mappingValue(mapping.entries.at(i)));
    revadida_setLocalRPDOMaxMappedCount(n, uint8_t(mapping.entries.size()));
    revadida_setLocalRPDOCobId(n, valid);
}

int nmt(revadida_NMTState command) {
    const Joint joint = currentJoint();
    return revadida_setNodeState(joint.devIndex, joint.nodeId, command);
}

void pauseAfterNmt() { QThread::msleep(kNmtPauseMs); }

}  // namespace pdosetup
