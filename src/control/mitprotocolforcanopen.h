// MitProtocolForCanopen (type 0): the MIT frames over the joint's PDO identifiers. A set-point is
// 8 bytes on the joint's RPDO1 identifier 0x200 + node: position 16 bits, velocity, KP, KD and
// torque 12 bits each, big-endian and packed. The feedback arrives in the joint's TPDO1
// (0x180 + node), which the set-up maps to the joint's reply words 0x2132 and 0x2133: byte 0
// unused, position in bytes 1-2, velocity in byte 3 and the high nibble of byte 4, torque in the
// low nibble of byte 4 and byte 5. The set-up loads the ten limits from the joint.
//
// Threads: as IMitProtocol.
#pragma once

#include "imitprotocol.h"

class MitProtocolForCanopen : public IMitProtocol {
    Q_OBJECT
public:
    explicit MitProtocolForCanopen(QObject* parent = nullptr);

    // The mode's PDOs removed, the limits loaded, the joint's TPDO1 (reply words) and TPDO2
    // (bus voltage, temperature, error code) set up through a Custom mode; the mode's table
    // gets them and the master's six MIT values.
    bool init(IWorkingMode* mode) override;
    void handleMsg(const CanMsgRecord& msg) override;
    void send(const Joint& joint, const MitCommand& command) override;

    // The 8 data bytes of the command; false when it cannot be sent.
    static bool encodeFrame(const MitCommand& command, quint8 data[8]);
    // The feedback in a frame received from TPDO1 of node: a standard data frame of exactly 8
    // bytes on 0x180 + node. Decoded against the shared limits.
    static bool decodeFrame(const CanMsgRecord& msg, quint8 node, MitFeedback* feedback);
};
