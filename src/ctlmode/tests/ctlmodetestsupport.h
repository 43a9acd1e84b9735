// What the control-mode tests share: a motor control over the application's motor manager whose
// errors ControlManager shows (so that the bench's presenter records them), parameter maps, and
// readers of what the program sent and what the simulated joint holds.
#pragma once

#include <QSignalSpy>
#include <QVariantMap>
#include <memory>

#include "controlmanager.h"
#include "coretestsetup.h"
#include "imotorctl.h"
#include "imotormgr.h"
#include "mitframes.h"
#include "sentframes.h"
#include "sharedtables.h"

// Initialised (profile position, Stop). Its mode ends any stream when it goes, so declare it
// after the bench's CloseDeviceAtEnd.
class ControlUnderTest : public IMotorCtl {
public:
    ControlUnderTest() : IMotorCtl(ControlManager::getInstance().getMotorMgr()) {
        connect(this, &IManager::error, &ControlManager::getInstance(),
                &ControlManager::handleError);
        init();
    }
    using IMotorCtl::replaceMode;
};

// The values the control words took, in order ("6", "7", "F", "1F").
inline QStringList controlWords(const QList<CanMsgRecord>& frames, quint8 node) {
    QStringList words;
    for (const QString& write : sdoWrites(frames, node)) {
        if (write.startsWith(QStringLiteral("6040:0="))) words << write.mid(7);
    }
    return words;
}

// The frames the program sent on id with len data bytes.
inline QList<CanMsgRecord> sentOn(const QList<CanMsgRecord>& frames, quint32 id, int len) {
    QList<CanMsgRecord> on;
    for (const CanMsgRecord& frame : sentOnly(frames)) {
        if (!frame.extended && frame.id == id && frame.data.size() == len) on << frame;
    }
    return on;
}

// The values of the set-point frames (bytes wide, signed, little-endian) on node's RPDO1 among
// the frames sent, in order; with sync, every set-point must be followed at once by a SYNC frame
// (0x80, one byte 0), without it none may follow. Empty after a warning otherwise.
inline QList<qint32> setPoints(const QList<CanMsgRecord>& frames, quint8 node, bool sync,
                               int bytes = 4) {
    QList<qint32> values;
    const QList<CanMsgRecord> sent = sentOnly(frames);
    for (int i = 0; i < sent.size(); ++i) {
        const CanMsgRecord& frame = sent[i];
        if (frame.extended || frame.id != 0x200u + node) continue;
        if (frame.data.size() != bytes) {
            qWarning("set-point frame of %d bytes", int(frame.data.size()));
            return {};
        }
        const quint32 raw = littleEndian(frame.data, 0, bytes);
        values << (bytes == 2 ? qint32(qint16(raw)) : qint32(raw));
        const bool syncFollows = i + 1 < sent.size() && sent[i + 1].id == 0x80 &&
                                 sent[i + 1].data == QByteArray(1, '\0');
        if (syncFollows != sync) {
            qWarning("set-point %d: SYNC %s", int(values.size()),
                     syncFollows ? "follows" : "missing");
            return {};
        }
    }
    return values;
}

inline int syncFrames(const QList<CanMsgRecord>& frames) {
    int count = 0;
    for (const CanMsgRecord& frame : sentOnly(frames)) count += frame.id == 0x80 ? 1 : 0;
    return count;
}

// The ten impedance limits the joint holds (0x2140..0x2149).
inline simjoint::MitLimits jointLimits(QtTestBench& bench, quint8 node) {
    return inspectJoint(bench, node, [](const simjoint::ObjectDictionary& od) {
        simjoint::MitLimits l;
        float* fields[10] = {&l.pMin,  &l.pMax,  &l.vMin,  &l.vMax, &l.kpMin,
                             &l.kpMax, &l.kdMin, &l.kdMax, &l.tMin, &l.tMax};
        for (quint16 k = 0; k < 10; ++k) *fields[k] = od.getReal(quint16(0x2140 + k), 0);
        return l;
    });
}

// The impedance commands of the CANopen layout among frames, as the joint decodes them.
inline QList<simjoint::MitSetpoint> commandsIn(const QList<CanMsgRecord>& frames, quint8 node,
                                               const simjoint::MitLimits& limits) {
    QList<simjoint::MitSetpoint> commands;
    for (const CanMsgRecord& frame : sentOn(frames, 0x200 + node, 8)) {
        commands << simjoint::decodeCanopenCommand(
            reinterpret_cast<const uint8_t*>(frame.data.constData()), limits);
    }
    return commands;
}

// The position fields of those commands (steps of 25 rad / 65535 within the joint's limits).
inline QList<qint32> positionFields(const QList<CanMsgRecord>& frames, quint8 node) {
    QList<qint32> fields;
    for (const simjoint::MitSetpoint& command : commandsIn(frames, node, simjoint::MitLimits()))
        fields << qint32(command.posField);
    return fields;
}

inline qint64 jointInt(QtTestBench& bench, quint8 node, quint16 index, quint8 subIndex) {
    return inspectJoint(bench, node, [=](const simjoint::ObjectDictionary& od) {
        return od.getInt(index, subIndex);
    });
}

inline QVariantMap params(std::initializer_list<std::pair<QString, QVariant>> entries) {
    QVariantMap map;
    for (const auto& entry : entries) map.insert(entry.first, entry.second);
    return map;
}

// An impedance move to target (rad) at vel (rad/s), 10 rad/s^2 both ways, a command every itpv ms.
inline QVariantMap mitParams(float target, int itpv = 2, float vel = 2.0f) {
    return params({{Keys::MIT::Itpv, itpv},
                   {Keys::MIT::TargetPos, target},
                   {Keys::MIT::Vel, vel},
                   {Keys::MIT::Acc, 10.0f},
                   {Keys::MIT::Dec, 10.0f},
                   {Keys::MIT::Tor, 0.5f},
                   {Keys::MIT::KP, 100.0f},
                   {Keys::MIT::KD, 2.0f}});
}

// The gaps between consecutive control-word writes, in ms (the log's clock has whole ms).
inline QList<int> controlWordGapsMs(const QList<CanMsgRecord>& frames, quint8 node) {
    QList<int> gaps;
    QTime last;
    for (const SdoWrite& write : sdoWritesWithTimes(frames, node)) {
        if (!write.text.startsWith(QStringLiteral("6040:0="))) continue;
        if (last.isValid()) gaps << last.msecsTo(write.time);
        last = write.time;
    }
    return gaps;
}

// The joint's status word shows target reached (bit 10).
inline bool targetReached(QtTestBench& bench, quint8 node) {
    return jointInt(bench, node, 0x6041, 0) & 0x0400;
}

inline qint64 localInt(quint16 index, quint8 subIndex, revadida_DataType type) {
    qint64 value = 0;
    switch (type) {
        case REVADIDA_INT16: {
            qint16 v = 0;
            revadida_readLocalDirectory(index, subIndex, type, &v);
            value = v;
            break;
        }
        default: {
            qint32 v = 0;
            revadida_readLocalDirectory(index, subIndex, REVADIDA_INT32, &v);
            value = v;
            break;
        }
    }
    return value;
}

// The simulated joint's record of the set-points it received into a set-point object (0x607A:0,
// 0x60C1:1, 0x60FF:0, 0x6071:0) since its mode of operation was last written.
inline simjoint::SetpointSteps jointSetpoints(QtTestBench& bench, quint8 node, quint16 index,
                                              quint8 subIndex) {
    return bench.sim().joint(node).inspect(
        [=](const simjoint::SimJoint& joint) { return *joint.setpoints().of(index, subIndex); });
}

// The simulated joint's record of the positions of the impedance commands it received, in steps
// of their 16-bit field, since its mode of operation was last written.
inline simjoint::SetpointSteps jointImpedancePositions(QtTestBench& bench, quint8 node) {
    return bench.sim().joint(node).inspect(
        [](const simjoint::SimJoint& joint) { return joint.setpoints().impedancePositions(); });
}
