/*
 * Implements the MIT protocol on the joint's PDO identifiers. init clears the working mode's PDOs,
 * loads the limits, maps TPDO1 and TPDO2 through a temporary Custom mode, and stores the mapping
 * table in the mode. send reports whether encoding succeeded, records the targets and writes the
 * packed 8-byte frame on 0x200 + node. handleMsg decodes frames from the current node against the
 * shared limits and writes the feedback. The encoder and decoder are static and use no state of
 * the object.
 */
#include "mitprotocolforcanopen.h"

#include <array>
#include <string>

#include "currentjoint.h"
#include "iworkingmode.h"
#include "mitlimits.h"
#include "mitscaling.h"
#include "revadida.h"
#include "workingmodeforcustom.h"

namespace {

// By position in the limit table; translated in the context of MitProtocolForCanopen.
const std::array<const char*, mitlimits::kCount> kLimitErrors{
    QT_TRANSLATE_NOOP("MitProtocolForCanopen", "力位混合模式初始化失败，获取P_MIN失败"),
    QT_TRANSLATE_NOOP("MitProtocolForCanopen", "力位混合模式初始化失败，获取P_MAX失败"),
    QT_TRANSLATE_NOOP("MitProtocolForCanopen", "力位混合模式初始化失败，获取V_MIN失败"),
    QT_TRANSLATE_NOOP("MitProtocolForCanopen", "力位混合模式初始化失败，获取V_MAX失败"),
    QT_TRANSLATE_NOOP("MitProtocolForCanopen", "力位混合模式初始化失败，获取KP_MIN失败"),
    QT_TRANSLATE_NOOP("MitProtocolForCanopen", "力位混合模式初始化失败，获取KP_MAX失败"),
    QT_TRANSLATE_NOOP("MitProtocolForCanopen", "力位混合模式初始化失败，获取KD_MIN失败"),
    QT_TRANSLATE_NOOP("MitProtocolForCanopen", "力位混合模式初始化失败，获取KD_MAX失败"),
    QT_TRANSLATE_NOOP("MitProtocolForCanopen", "力位混合模式初始化失败，获取T_MIN失败"),
    QT_TRANSLATE_NOOP("MitProtocolForCanopen", "力位混合模式初始化失败，获取T_MAX失败"),
};

// The set-point identifier is this base plus the node id; for example, node 5 sends on 0x205.
constexpr quint32 kCommandBase = 0x200;
// Feedback arrives on this base plus the node id; node 5 answers on 0x185.
constexpr quint32 kFeedbackBase = 0x180;

}  // namespace

MitProtocolForCanopen::MitProtocolForCanopen(QObject* parent) : IMitProtocol(Canopen, parent) {}

bool MitProtocolForCanopen::init(IWorkingMode* mode) {
    resetMode(mode);
    const Joint joint = currentJoint();
    // failed is the position of the first limit that could not be read, and it indexes both the
    // getter name for the log and the translated message; for example, failed 4 logs "failed to
    // revadida_getMitKPMin".
    const int failed = mitlimits::load(joint.devIndex, joint.nodeId);
    if (failed < mitlimits::kCount) {
        const std::string logText =
            std::string("failed to revadida_") + mitlimits::getterName(failed);
        return mode->fail(__FILE__, __LINE__, logText.c_str(), tr(kLimitErrors[size_t(failed)]));
    }

    // Mapping 0 carries the two reply words the decoder reads; mapping 1 carries 0x6079:0,
    // 0x2016:1 and 0x603F:0.
    QList<PDOMapping> mappings{
        {0, {{0x2132, 0, REVADIDA_UINT32}, {0x2133, 0, REVADIDA_UINT32}}},
        {1,
         {{0x6079, 0, REVADIDA_UINT32}, {0x2016, 1, REVADIDA_INT8}, {0x603F, 0, REVADIDA_UINT16}}},
    };
    bool configured = false;
    {
        // The helper Custom mode lives only in this block, so it is gone before the result is
        // checked.
        WorkingModeForCustom custom(mode->getOwner());
        configured = custom.addPDOs(mappings);
    }
    if (!configured) {
        return mode->fail(__FILE__, __LINE__, "failed to config pdo",
                          tr("力位混合模式初始化失败，配置pdo失败!"));
    }
    // The master's local MIT values are appended after addPDOs has run, so they go into the mode's
    // table without being configured on the joint.
    mappings.append(localValuesMapping());
    mode->storeMappings(mappings);
    return true;
}

void MitProtocolForCanopen::handleMsg(const CanMsgRecord& msg) {
    MitFeedback feedback;
    if (decodeFrame(msg, currentNode(), &feedback)) writeFeedback(feedback);
}

void MitProtocolForCanopen::send(const Joint& joint, const MitCommand& command) {
    quint8 data[mitscaling::kFrameBytes];
    const bool encoded = encodeFrame(command, data);
    // noteEncoded is told about failures too; after a failure no targets are recorded and nothing
    // is written.
    noteEncoded(encoded);
    if (!encoded) return;
    writeTargets(command);
    revadida_writeCanData(joint.devIndex, uint16_t(kCommandBase + joint.nodeId), data,
                          mitscaling::kFrameBytes);
}

// The layout uses 12-bit fields: position fills bytes 0-1, velocity's top 8 bits go in byte 2 and
// its low nibble shares byte 3 with KP's top nibble, and KD and torque pair the same way in bytes
// 5-7. For example, vel 0xABC and kp 0x123 give data[2]=0xAB, data[3]=0xC1 and data[4]=0x23.
bool MitProtocolForCanopen::encodeFrame(const MitCommand& command, quint8 data[8]) {
    mitscaling::RawCommand raw;
    if (!mitscaling::encodeCommand(command, mitscaling::kFull12, &raw)) return false;
    data[0] = quint8(raw.pos >> 8);
    data[1] = quint8(raw.pos);
    data[2] = quint8(raw.vel >> 4);
    // encode clamps each field to 4095, so these shifts do not spill into the neighbouring field.
    data[3] = quint8((raw.vel & 0x0F) << 4 | raw.kp >> 8);
    data[4] = quint8(raw.kp);
    data[5] = quint8(raw.kd >> 4);
    data[6] = quint8((raw.kd & 0x0F) << 4 | raw.tor >> 8);
    data[7] = quint8(raw.tor);
    return true;
}

bool MitProtocolForCanopen::decodeFrame(const CanMsgRecord& msg, quint8 node,
                                        MitFeedback* feedback) {
    // Only what the joint sent: a command of ours must never be read back as its feedback.
    if (msg.direction != 0 || msg.extended || msg.remote || msg.id != kFeedbackBase + node ||
        msg.data.size() != mitscaling::kFrameBytes)
        return false;
    // Each byte is taken unsigned, so a stored 0xFF becomes 255 rather than -1 before shifting.
    const auto byte = [&msg](int i) { return quint32(quint8(msg.data.at(i))); };
    using mitscaling::decode;
    // Byte 0 is skipped; position is the 16-bit value in bytes 1-2, so bytes 0x80 0x00 give 32768,
    // just past the middle of P_MIN..P_MAX.
    feedback->pos = decode(byte(1) << 8 | byte(2), P_MIN, P_MAX, mitscaling::kFull16);
    // Byte 4 is split: its high nibble ends the velocity and its low nibble starts the torque.
    feedback->vel = decode(byte(3) << 4 | byte(4) >> 4, V_MIN, V_MAX, mitscaling::kFull12);
    feedback->tor = decode((byte(4) & 0x0F) << 8 | byte(5), T_MIN, T_MAX, mitscaling::kFull12);
    return true;
}
