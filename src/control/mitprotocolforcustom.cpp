/*
 * Implements the MIT protocol on 29-bit identifiers. init only clears the mode's PDOs and stores
 * the master's local MIT values as its table. send packs a command into one extended frame, and
 * handleMsg decodes the current node's replies against the shared limits. All five fields are
 * scaled to 16 bits, and the torque travels inside the identifier.
 */
#include "mitprotocolforcustom.h"

#include "currentjoint.h"
#include "iworkingmode.h"
#include "mitlimits.h"
#include "mitscaling.h"

namespace {

// This mark is added to torque << 8 and the node; with torque at most 0xFFFF and node 0xFF the sum
// is 0x01FFFFFF, which stays within 29 bits.
constexpr quint32 kCommandMark = 0x01000000;
constexpr quint32 kFeedbackMark = 0x01;

// Writes the low 16 bits of value high byte first; higher bits are dropped, and encode's clamp to
// 65535 leaves them empty.
void putBigEndian(quint8* out, quint32 value) {
    out[0] = quint8(value >> 8);
    out[1] = quint8(value);
}

}  // namespace

MitProtocolForCustom::MitProtocolForCustom(QObject* parent) : IMitProtocol(Custom, parent) {}

bool MitProtocolForCustom::init(IWorkingMode* mode) {
    resetMode(mode);
    mode->storeMappings({localValuesMapping()});
    return true;
}

void MitProtocolForCustom::handleMsg(const CanMsgRecord& msg) {
    MitFeedback feedback;
    if (decodeFrame(msg, currentNode(), &feedback)) writeFeedback(feedback);
}

void MitProtocolForCustom::send(const Joint& joint, const MitCommand& command) {
    _revadida_CanMsg frame{};
    const bool encoded = encodeFrame(command, joint.nodeId, &frame);
    noteEncoded(encoded);
    if (!encoded) return;
    writeTargets(command);
    revadida_writeCanMsg(joint.devIndex, &frame);
}

bool MitProtocolForCustom::encodeFrame(const MitCommand& command, quint8 node,
                                       _revadida_CanMsg* frame) {
    mitscaling::RawCommand raw;
    if (!mitscaling::encodeCommand(command, mitscaling::kFull16, &raw)) return false;
    // For example, torque raw 0x8000 sent to node 3 gives identifier 0x01800003.
    frame->id = kCommandMark + (raw.tor << 8) + node;
    frame->remote = 0;
    frame->extended = 1;
    frame->len = mitscaling::kFrameBytes;
    putBigEndian(frame->data, raw.pos);
    putBigEndian(frame->data + 2, raw.vel);
    putBigEndian(frame->data + 4, raw.kp);
    putBigEndian(frame->data + 6, raw.kd);
    return true;
}

bool MitProtocolForCustom::decodeFrame(const CanMsgRecord& msg, quint8 node,
                                       MitFeedback* feedback) {
    // Only what the joint sent: with node 1 a command of ours can carry the reply's marks.
    if (msg.direction != 0 || !msg.extended || msg.remote || (msg.id & 0xFF) != kFeedbackMark ||
        (msg.id >> 8 & 0xFF) != node || msg.data.size() != mitscaling::kFrameBytes)
        return false;
    // Reads a big-endian 16-bit field from bytes i and i+1, taking each byte unsigned.
    const auto word = [&msg](int i) {
        return quint32(quint8(msg.data.at(i))) << 8 | quint8(msg.data.at(i + 1));
    };
    using mitscaling::decode;
    using mitscaling::kFull16;
    // A word of 65535 decodes to P_MAX and 0 decodes to P_MIN; while the limits are still 0.0,
    // every field decodes to 0.
    feedback->pos = decode(word(0), P_MIN, P_MAX, kFull16);
    feedback->vel = decode(word(2), V_MIN, V_MAX, kFull16);
    feedback->tor = decode(word(4), T_MIN, T_MAX, kFull16);
    return true;
}
