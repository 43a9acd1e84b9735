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
#include "sentframes.h"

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
