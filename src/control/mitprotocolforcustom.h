// MitProtocolForCustom (type 1): the MIT frames over 29-bit identifiers. A set-point goes on
// 0x01000000 + torque << 8 + node (the torque, 16 bits, inside the identifier) with position,
// velocity, KP and KD as 16-bit big-endian fields; the joint answers on 0x02000000 + node << 8 + 1
// with position, velocity and torque as 16-bit fields. The set-up only makes the joint's TPDOs
// invalid: the decoder uses the limits as last loaded (0.0 before any load).
//
// Threads: as IMitProtocol.
#pragma once

#include "imitprotocol.h"
#include "revadida.h"

class MitProtocolForCustom : public IMitProtocol {
    Q_OBJECT
public:
    explicit MitProtocolForCustom(QObject* parent = nullptr);

    // The mode's PDOs removed; its table gets the master's six MIT values; true.
    bool init(IWorkingMode* mode) override;
    void handleMsg(const CanMsgRecord& msg) override;
    void send(const Joint& joint, const MitCommand& command) override;

    // The frame of the command to node; false when it cannot be sent.
    static bool encodeFrame(const MitCommand& command, quint8 node, _revadida_CanMsg* frame);
    // The feedback in a frame received from node: a 29-bit data frame of exactly 8 bytes whose
    // identifier has 1 in bits 7-0 and the node in bits 15-8 (higher bits not looked at).
    static bool decodeFrame(const CanMsgRecord& msg, quint8 node, MitFeedback* feedback);
};
