// What the core's tests share: the program's ControlManager, brought up once per test program
// over a settings file of its own, and a guard that leaves the adapter closed when a test ends
// (also when it fails half-way), before its simulated bench goes.
#pragma once

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "controlmanager.h"
#include "currentjoint.h"
#include "idevmanager.h"
#include "imotormgr.h"
#include "qttestbench.h"
#include "sentframes.h"

// The time-out of an SDO call a test expects the simulated joint to answer: far beyond what a
// loaded machine takes, and waited out only where the test fails.
constexpr uint32_t kAnsweredCallMs = 10000;

// The first call writes iniContent into a fresh settings file and runs ControlManager::init on
// it; later calls return the same manager. The directory outlives the ControlManager, which
// writes its settings back at exit. The core's own calls get kAnsweredCallMs as their time-out:
// the joint's answer counts however long the machine kept a thread of the call's way waiting
// for a core; a test whose joint leaves them unanswered takes the program's own (ProgramTimeout).
inline ControlManager& initCore(const QByteArray& iniContent = {}) {
    static QTemporaryDir dir;
    static const bool initialised = [&] {
        const QString path = dir.filePath(QStringLiteral("global.ini"));
        if (!iniContent.isEmpty()) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(iniContent) != iniContent.size())
                return false;
        }
        return ControlManager::getInstance().init(path);
    }();
    if (!initialised) qFatal("the core did not start");
    setDriveTimeoutMs(kAnsweredCallMs);
    return ControlManager::getInstance();
}

// For a test whose joint leaves the core's calls unanswered (silent, its frames dropped) or answers
// them late: while it lives, those calls give up after the program's own time-out, as they do at
// the bench; it gives back the time-out it found.
struct ProgramTimeout {
    ProgramTimeout() : found_(driveTimeoutMs()) { setDriveTimeoutMs(kDefaultDriveTimeoutMs); }
    ~ProgramTimeout() { setDriveTimeoutMs(found_); }
    ProgramTimeout(const ProgramTimeout&) = delete;
    ProgramTimeout& operator=(const ProgramTimeout&) = delete;

private:
    const uint32_t found_;
};

inline IDevManager* devManager() { return ControlManager::getInstance().getDevManager(); }
inline IDeviceState::State deviceState() { return devManager()->getDeviceState()->getState(); }

// Declare after the bench: closes the core's adapter before the bench is torn down.
struct CloseDeviceAtEnd {
    CloseDeviceAtEnd() = default;
    CloseDeviceAtEnd(const CloseDeviceAtEnd&) = delete;
    CloseDeviceAtEnd& operator=(const CloseDeviceAtEnd&) = delete;
    ~CloseDeviceAtEnd() { devManager()->close(); }
};

// Puts a joint on the bench that answers node guarding 10 s late, once the adapter is open, and
// waits until the master has taken in its boot-up: a boot-up that reached the master only after
// a scan's request would count as an answer, however late the joint answers the request itself
// (as it did when the joint booted with the bench and the master was slow to read).
inline void addLateJoint(QtTestBench& bench, uint8_t node) {
    constexpr int kBootUpWaitMs = 30000;
    QCOMPARE(_revadida_requestNodeState(0, node), 0);  // unknown until the joint is heard from
    simjoint::JointConfig joint;
    joint.nodeId = node;
    joint.faults.guardDelayMs = 10000;
    bench.sim().addJoint(joint);
    revadida_NodeState state = REVADIDA_NODE_UNKNOWN;
    QVERIFY(QTest::qWaitFor(
        [&] {
            return _revadida_queryNodeState(node, &state) == 0 && state != REVADIDA_NODE_UNKNOWN;
        },
        kBootUpWaitMs));
}

// The states a spy on IDevManager::stateChanged has seen, in order.
using States = QList<IDeviceState::State>;
inline States statesOf(const QSignalSpy& spy) {
    States states;
    for (const QList<QVariant>& args : spy) states.append(args.at(0).value<IDeviceState::State>());
    return states;
}

// The parameters the connection dialog opens with: adapter 0, a CANable adapter, 1000 kbit/s.
inline DeviceParam canableAt1000() { return DeviceParam{0, REVADIDA_DEV_CANABLE, 1000}; }

// Opens the core's adapter on the bench and makes node the current joint, without setting its
// PDOs up.
inline void selectJoint(quint8 node) {
    QVERIFY(devManager()->open(canableAt1000()));
    IMotorMgr* motors = ControlManager::getInstance().getMotorMgr();
    motors->readMotorInfo(node);
    QCOMPARE(motors->getCurrentId(), int(node));
}

// look(dictionary) on the simulated joint node, under the joint's lock.
template <class Look>
auto inspectJoint(QtTestBench& bench, quint8 node, Look look) {
    return bench.sim().joint(node).inspect(
        [&look](const simjoint::SimJoint& joint) { return look(joint.dictionary()); });
}

inline quint32 jointValue(QtTestBench& bench, quint8 node, quint16 index, quint8 subIndex) {
    return inspectJoint(bench, node, [=](const simjoint::ObjectDictionary& od) {
        return quint32(od.getUInt(index, subIndex));
    });
}

// The joint's status word shows Operation Enabled.
inline bool operationEnabled(QtTestBench& bench, quint8 node) {
    return (jointValue(bench, node, 0x6041, 0) & 0x6F) == 0x27;
}

struct ObjectRef {
    quint16 index;
    quint8 subIndex;
};

// The objects of the joint, and of the master's own dictionary (unsigned, up to 32 bits), with
// their values as objectText.
inline QStringList jointObjects(QtTestBench& bench, quint8 node, const QList<ObjectRef>& objects) {
    QStringList texts;
    for (const ObjectRef& o : objects)
        texts << objectText(o.index, o.subIndex, jointValue(bench, node, o.index, o.subIndex));
    return texts;
}

inline QStringList localObjects(const QList<ObjectRef>& objects) {
    QStringList texts;
    for (const ObjectRef& o : objects) {
        quint32 value = 0;
        revadida_readLocalDirectory(o.index, o.subIndex, REVADIDA_UINT32, &value);
        texts << objectText(o.index, o.subIndex, value);
    }
    return texts;
}

// The joint's TPDO pdoNo+1 does not exist (bit 31 of its COB-ID).
inline bool isInvalidTPDO(QtTestBench& bench, quint8 node, int pdoNo) {
    return jointValue(bench, node, quint16(0x1800 + pdoNo), 1) & 0x80000000u;
}
