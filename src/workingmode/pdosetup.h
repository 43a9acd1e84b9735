// The PDO set-up steps that several working modes and both MIT protocols share: identifiers and
// mapping values, invalidating one of the joint's TPDOs, the master's side of one PDO, and the
// NMT commands with their pause. The joint is currentJoint(); remote calls time out after 100 ms.
//
// Threads: the GUI thread (they block it for their transfers and pauses).
#pragma once

#include <QtGlobal>

#include "pdomapping.h"
#include "revadida.h"

namespace pdosetup {

// Bit 31 of a COB-ID: the PDO does not exist.
constexpr quint32 kInvalidBit = 0x80000000u;
// The joint answers for a while after an NMT command; the set-up waits this long after each.
constexpr int kNmtPauseMs = 50;

// The COB-ID of PDO number pdoNo of the node: 0x180 + 0x100 pdoNo + node.
quint32 cobId(int pdoNo, quint8 node);
// As written to a mapping object: index, subindex and bit length.
quint32 mappingValue(const PDOMapEntry& entry);

// Makes the joint's TPDO pdoNo+1 invalid; on failure logs "failed to revadida_setTPDOCobId" and
// gives false, showing nothing.
bool invalidateTPDO(int pdoNo);
// The master's RPDO of the mapping, invalid while it is rewritten: type 255, event timer
// samplingPeriodMs, the entries, then valid on the joint's identifier. Results not looked at
// (local writes fail only for a PDO number the master lacks).
void setupMasterRPDO(const PDOMapping& mapping, int samplingPeriodMs, quint8 node);
// Sends the NMT command to the current joint; the library's status.
int nmt(revadida_NMTState command);
// The wait after an NMT command.
void pauseAfterNmt();

}  // namespace pdosetup
