// What the core's tests read back from the device manager's frame log: the frames the program
// sent, the SDO downloads among them as "index:sub=value" texts, and its NMT commands with the
// time they went out. Drain the log (takeFrames) before the step a test looks at.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include "canmsgrecord.h"
#include "idevmanager.h"

// Every frame logged since the last call but the SDO aborts (drained too), oldest first.
inline QList<CanMsgRecord> takeFrames() {
    QList<CanMsgRecord> frames;
    IDevManager::takeErrorFrames(frames);
    frames.clear();
    IDevManager::takeLogFrames(frames);
    return frames;
}

inline QList<CanMsgRecord> sentOnly(const QList<CanMsgRecord>& frames) {
    QList<CanMsgRecord> sent;
    for (const CanMsgRecord& frame : frames) {
        if (frame.direction == 1) sent.append(frame);
    }
    return sent;
}

inline quint32 littleEndian(const QByteArray& bytes, int from, int count) {
    quint32 value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | quint8(bytes.at(from + i));
    return value;
}

// "1802:1=80000385": an object and its value, hexadecimal, upper case, no leading zeros in the
// subindex and the value.
inline QString objectText(quint32 index, quint32 subIndex, quint32 value) {
    return QStringLiteral("%1:%2=%3")
        .arg(index, 4, 16, QLatin1Char('0'))
        .arg(subIndex, 0, 16)
        .arg(value, 0, 16)
        .toUpper();
}

struct SdoWrite {
    QString text;  // objectText
    QTime time;
};

// The expedited SDO downloads sent to node, with the time each went out.
inline QList<SdoWrite> sdoWritesWithTimes(const QList<CanMsgRecord>& frames, quint8 node) {
    QList<SdoWrite> writes;
    for (const CanMsgRecord& frame : sentOnly(frames)) {
        if (frame.extended || frame.id != 0x600u + node || frame.data.size() != 8) continue;
        const quint8 command = quint8(frame.data.at(0));
        // Expedited with the size given: 0x23 (4 bytes) to 0x2F (1 byte).
        if ((command & 0xF3) != 0x23) continue;
        const int bytes = 4 - (command >> 2 & 0x03);
        writes.append({objectText(littleEndian(frame.data, 1, 2), quint8(frame.data.at(3)),
                                  littleEndian(frame.data, 4, bytes)),
                       frame.time});
    }
    return writes;
}

// The expedited SDO downloads sent to node, as objectText.
inline QStringList sdoWrites(const QList<CanMsgRecord>& frames, quint8 node) {
    QStringList texts;
    for (const SdoWrite& write : sdoWritesWithTimes(frames, node)) texts << write.text;
    return texts;
}

// The SDO requests of any kind sent to node.
inline int sdoRequests(const QList<CanMsgRecord>& frames, quint8 node) {
    int count = 0;
    for (const CanMsgRecord& frame : sentOnly(frames)) {
        if (!frame.extended && frame.id == 0x600u + node) ++count;
    }
    return count;
}

// An object as index << 8 | subIndex.
inline quint32 objectKey(quint16 index, quint8 subIndex) { return quint32(index) << 8 | subIndex; }

// The joint library's markers among them, as objectKey: it asks for an upload of an object of the
// communication area (0x1000 to 0x1FFF) right before a request where an earlier answer could stand
// in the way. ownReads: the objects the step's own calls read (once per read); the uploads of the
// communication area beyond them are the markers. A marker may name an object a call of the step
// reads too, so the uploads are matched per object, not told apart frame by frame.
inline QList<quint32> sdoMarkerObjects(const QList<CanMsgRecord>& frames, quint8 node,
                                       QList<quint32> ownReads = {}) {
    QList<quint32> markers;
    for (const CanMsgRecord& frame : sentOnly(frames)) {
        if (frame.extended || frame.id != 0x600u + node || frame.data.size() < 4) continue;
        const auto index = quint16(quint8(frame.data[1]) | quint8(frame.data[2]) << 8);
        if (quint8(frame.data[0]) != 0x40 || index < 0x1000 || index > 0x1FFF) continue;
        const quint32 key = objectKey(index, quint8(frame.data[3]));
        if (!ownReads.removeOne(key)) markers.append(key);
    }
    return markers;
}

inline int sdoMarkers(const QList<CanMsgRecord>& frames, quint8 node,
                      const QList<quint32>& ownReads = {}) {
    return sdoMarkerObjects(frames, node, ownReads).size();
}

// The set-point frames sent to node's RPDO1 (the streams of the cyclic and impedance modes), so
// far: while a stream runs its last SYNC may still be on the way.
inline int setPointCount(const QList<CanMsgRecord>& frames, quint8 node) {
    int count = 0;
    for (const CanMsgRecord& frame : sentOnly(frames)) {
        if (!frame.extended && frame.id == 0x200u + node) ++count;
    }
    return count;
}

struct NmtCommand {
    quint8 command = 0;
    quint8 node = 0;
    QTime time;
};

inline QList<NmtCommand> nmtCommands(const QList<CanMsgRecord>& frames) {
    QList<NmtCommand> commands;
    for (const CanMsgRecord& frame : sentOnly(frames)) {
        if (frame.extended || frame.id != 0 || frame.data.size() != 2) continue;
        commands.append({quint8(frame.data.at(0)), quint8(frame.data.at(1)), frame.time});
    }
    return commands;
}
