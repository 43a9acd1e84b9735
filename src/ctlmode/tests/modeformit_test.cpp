// The impedance mode against a simulated joint: start reads the ten limits, sets RPDO1 up for the
// two command words (NMT pauses of 50 ms, control-word pauses of 2 ms) and streams commands whose
// positions follow the profile and which the joint decodes to the commanded position within one
// quantisation step, until it stands on the target; update goes on from the last command without
// a write (in the middle of a move: streamingmodes_test), and one refused leaves the stream on its
// profile; stop ends the stream before control word 7; the protocol exchanged and setMode tried
// while the stream runs (under ThreadSanitizer too); a mode destroyed while it streams ends its
// thread and sends nothing more.
#include "modeformit.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

#include "ctlmodetestsupport.h"
#include "imitprotocolmgr.h"
#include "mitframes.h"
#include "mitlimits.h"
#include "sharedtables.h"
#include "trapezoidalprofile.h"

namespace {

constexpr quint8 kNode = 3;
constexpr double kCountsPerRad = 524288.0 / (2.0 * M_PI);
// One step of the 16-bit position field over -12.5 .. 12.5, and of the 12-bit fields.
constexpr float kPositionStep = 25.0f / 65535;
// For a stream to go on for a few hundred ticks: starved of CPU (busy loops on its cores, the
// machine loaded), streams have taken many times their length.
constexpr int kDeadlineMs = 60000;

IMitProtocolMgr* mitMgr() { return ControlManager::getInstance().getMitProtocolMgr(); }

// The command the joint holds in its two command words.
simjoint::MitSetpoint jointCommand(QtTestBench& bench, const simjoint::MitLimits& limits) {
    const quint32 w1 = quint32(jointValue(bench, kNode, 0x2130, 0));
    const quint32 w2 = quint32(jointValue(bench, kNode, 0x2131, 0));
    uint8_t data[8];
    for (int i = 0; i < 4; ++i) {
        data[i] = uint8_t(w1 >> (8 * i));
        data[4 + i] = uint8_t(w2 >> (8 * i));
    }
    return simjoint::decodeCanopenCommand(data, limits);
}

double jointPositionRad(QtTestBench& bench) {
    return double(jointInt(bench, kNode, 0x6064, 0)) / kCountsPerRad;
}

ModeForMIT* mitMode(const IMotorCtl& ctl) { return qobject_cast<ModeForMIT*>(ctl.getMode()); }

// The stream to 10 rad started in the CANopen layout, the frames before it taken; true once it
// cruises (the profile reaches 2 rad/s after 0.2 s: 150 commands of 2 ms have arrived).
bool startCruising(IMotorCtl& ctl, QtTestBench& bench) {
    if (!mitMgr()->setProtocol(0) || !ctl.setMode(ICtlMode::MIT)) return false;
    takeFrames();
    return ctl.start(mitParams(10)) &&
           QTest::qWaitFor([&] { return jointImpedancePositions(bench, kNode).count >= 150; },
                           kDeadlineMs);
}

// The first command whose position is not the profile's point at its own count of ticks of
// periodMs (within one step of the position field), or -1.
int offProfile(const QList<simjoint::MitSetpoint>& commands, const TrapezoidalProfile& profile,
               int periodMs) {
    for (int k = 0; k < commands.size(); ++k) {
        const float expected = profile.evaluate(float(double(k) * periodMs / 1000.0)).position;
        if (std::fabs(commands[k].pos - expected) > kPositionStep * 1.001f) return k;
    }
    return -1;
}

int indexOfFirstSdoWrite(const QList<CanMsgRecord>& sent) {
    for (int i = 0; i < sent.size(); ++i) {
        if (sent[i].id == 0x600u + kNode && (quint8(sent[i].data.at(0)) & 0xF3) == 0x23) return i;
    }
    return -1;
}

}  // namespace

class ModeForMitTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initCore(); }

    void startStreamsTheProfileUpdateAndStop() {
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        for (int i = 0; i < mitlimits::kCount; ++i) mitlimits::value(i).store(99.0f);
        ControlUnderTest ctl;
        QSignalSpy infos(&ctl, &IManager::info);
        QVERIFY(ctl.setMode(ICtlMode::MIT));
        takeFrames();

        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(ctl.start(mitParams(1.0f)));
        QVERIFY(elapsed.elapsed() >= 2 * 50 + 4 * 2);
        const QList<float> joint{-12.5f, 12.5f, -30.0f, 30.0f,  0.0f,
                                 500.0f, 0.0f,  5.0f,   -32.0f, 32.0f};
        for (int i = 0; i < mitlimits::kCount; ++i) QCOMPARE(mitlimits::value(i).load(), joint[i]);

        QList<CanMsgRecord> stream = takeFrames();
        // The limits are read first: the first SDO request uploads 0x2140.
        for (const CanMsgRecord& frame : sentOnly(stream)) {
            if (frame.id != 0x600u + kNode) continue;
            QCOMPARE(frame.data.left(4), QByteArray::fromHex("40402100"));
            break;
        }
        const QList<SdoWrite> writes = sdoWritesWithTimes(stream, kNode);
        QStringList texts;
        for (const SdoWrite& write : writes) texts << write.text;
        QCOMPARE(texts,
                 (QStringList{"6060:0=B", "60C2:1=2", "1019:0=0", "1400:1=80000203", "1600:0=0",
                              "1400:2=FF", "1600:1=21300020", "1600:2=21310020", "1600:0=2",
                              "1400:1=203", "6040:0=6", "6040:0=7", "6040:0=F", "6040:0=1F"}));
        const QList<NmtCommand> nmt = nmtCommands(stream);
        QCOMPARE(nmt.size(), 2);
        QCOMPARE(int(nmt[0].command), 0x81);
        QCOMPARE(int(nmt[1].command), 0x01);
        QCOMPARE(int(nmt[0].node), int(kNode));
        QVERIFY(nmt[0].time.msecsTo(nmt[1].time) >= 50);
        QVERIFY(nmt[1].time.msecsTo(writes[9].time) >= 50);
        QVERIFY(nmt[0].time >= writes[8].time);
        for (const int gap : controlWordGapsMs(stream, kNode)) QVERIFY(gap >= 2);

        // The profile is streamed to its end (ticks a loaded machine drops stretch it, the
        // commands still follow it tick by tick), and the joint comes to stand on the target.
        const simjoint::MitLimits limits = jointLimits(bench, kNode);
        QTRY_VERIFY_WITH_TIMEOUT(
            (stream += takeFrames(),
             [&] {
                 const QList<simjoint::MitSetpoint> sent = commandsIn(stream, kNode, limits);
                 return !sent.isEmpty() && std::fabs(sent.last().pos - 1.0f) <= kPositionStep;
             }()),
            10000);
        QTRY_VERIFY_WITH_TIMEOUT(std::fabs(jointPositionRad(bench) - 1.0) < 0.01, 10000);
        stream += takeFrames();
        const QList<simjoint::MitSetpoint> commands = commandsIn(stream, kNode, limits);
        TrapezoidalProfile profile;
        profile.plan(1.0f, 0.0f, 0, 2.0f, 10.0f, 10.0f);
        QCOMPARE(offProfile(commands, profile, 2), -1);
        for (int k = 0; k < commands.size(); ++k) {
            QVERIFY(std::fabs(commands[k].vel) <= 60.0f / 4095);
            QVERIFY(std::fabs(commands[k].tor - 0.5f) <= 64.0f / 4095);
            QVERIFY(std::fabs(commands[k].kp - 100.0f) <= 500.0f / 4095);
            QVERIFY(std::fabs(commands[k].kd - 2.0f) <= 5.0f / 4095);
        }
        QVERIFY(std::fabs(jointCommand(bench, limits).pos - 1.0f) <= kPositionStep);

        // Update: a new profile from the last command, without writes, NMT or control words.
        QVERIFY(ctl.update(mitParams(0.5f)));
        QCOMPARE(ctl.getState()->getState(), ICtlState::Update);
        // The joint is near the target before the last set-points of the profile have gone out.
        stream.clear();
        QTRY_VERIFY_WITH_TIMEOUT(
            (stream += takeFrames(),
             [&] {
                 const QList<simjoint::MitSetpoint> sent = commandsIn(stream, kNode, limits);
                 return !sent.isEmpty() && std::fabs(sent.last().pos - 0.5f) <= kPositionStep;
             }()),
            10000);
        QTRY_VERIFY_WITH_TIMEOUT(std::fabs(jointPositionRad(bench) - 0.5) < 0.01, 10000);
        stream += takeFrames();
        QVERIFY(sdoWrites(stream, kNode).isEmpty());
        QVERIFY(nmtCommands(stream).isEmpty());
        const QList<simjoint::MitSetpoint> updated = commandsIn(stream, kNode, limits);
        QVERIFY(!updated.isEmpty());
        QVERIFY(std::fabs(updated.first().pos - 1.0f) < 0.01f + kPositionStep);
        QVERIFY(std::fabs(updated.last().pos - 0.5f) <= kPositionStep);

        // Stop: the stream has ended when control word 7 goes out, and nothing follows.
        QVERIFY(ctl.stop());
        const QList<CanMsgRecord> stopped = sentOnly(takeFrames());
        QCOMPARE(sdoWrites(stopped, kNode), QStringList{"6040:0=7"});
        const int word = indexOfFirstSdoWrite(stopped);
        for (int i = word; i < stopped.size(); ++i) QVERIFY(stopped[i].id != 0x200u + kNode);
        qint32 position = 0;
        QCOMPARE(revadida_getActualPos(0, kNode, &position, kAnsweredCallMs), 0);
        QVERIFY(sentOn(takeFrames(), 0x200 + kNode, 8).isEmpty());
        QTRY_COMPARE(infos.size(), 1);
        QCOMPARE(infos.first().first().toString(), QStringLiteral("控制停止!"));
        QVERIFY(bench.presenter().presented().isEmpty());
    }

    // A refused update leaves the stream as it was: false, one "refused" log line and the field's
    // text, the control still running, and the commands go on along the same profile, each one
    // its point at its own count of ticks.
    void aRefusedUpdateLeavesTheStreamOnItsProfile_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("target beyond the joint's limit")
            << QString(Keys::MIT::TargetPos) << QVariant(13.0f)
            << QStringLiteral("目标位置的值13超出范围[-12.5, 12.5]!");
        QTest::newRow("stiffness not a number") << QString(Keys::MIT::KP) << QVariant(std::nanf(""))
                                                << QStringLiteral("Kp的输入\"nan\"不是有效的数值!");
        QTest::newRow("period 0") << QString(Keys::MIT::Itpv) << QVariant(0)
                                  << QStringLiteral("插补时间段值的值0超出范围[1, 255]!");
    }

    void aRefusedUpdateLeavesTheStreamOnItsProfile() {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QString, shown);
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        ControlUnderTest ctl;
        QVERIFY(startCruising(ctl, bench));
        LogRecorder log("app");

        QVariantMap refused = mitParams(5);
        refused.insert(key, value);
        QVERIFY(!ctl.update(refused));
        QCOMPARE(ctl.getState()->getState(), ICtlState::Run);
        QVERIFY(mitMode(ctl)->isStreaming());
        QCOMPARE(log.messages().size(), 1);
        QCOMPARE(log.count("refused"), 1);
        QTRY_COMPARE(bench.presenter().texts(), QStringList{shown});
        const quint64 refusedAt = jointImpedancePositions(bench, kNode).count;
        QTRY_VERIFY_WITH_TIMEOUT(jointImpedancePositions(bench, kNode).count > refusedAt + 100,
                                 kDeadlineMs);
        QVERIFY(ctl.stop());

        const QList<simjoint::MitSetpoint> commands =
            commandsIn(takeFrames(), kNode, jointLimits(bench, kNode));
        QVERIFY(quint64(commands.size()) > refusedAt + 100);
        // The profile of the start, from the joint at 0 rad.
        TrapezoidalProfile profile;
        profile.plan(10.0f, 0.0f, 0, 2.0f, 10.0f, 10.0f);
        QCOMPARE(offProfile(commands, profile, 2), -1);
    }

    // A stream that has ended (the mode stopped, as when its control word 7 did not arrive and the
    // motion still counts as running) holds its last command; an update goes on from there at
    // rest: its first command repeats it and the motion sets off from standstill, not at the
    // velocity the stream had when it ended (a step of 0 followed by one of 10.5 field steps).
    void anUpdateOfAnEndedStreamSetsOffAtRest() {
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        ControlUnderTest ctl;
        QVERIFY(startCruising(ctl, bench));
        ModeForMIT* const mode = mitMode(ctl);
        QVERIFY(mode->stop());
        const QList<qint32> before = positionFields(takeFrames(), kNode);

        QVERIFY(mode->update(mitParams(10)));
        const quint64 updatedAt = jointImpedancePositions(bench, kNode).count;
        QTRY_VERIFY_WITH_TIMEOUT(jointImpedancePositions(bench, kNode).count > updatedAt + 50,
                                 kDeadlineMs);
        QVERIFY(ctl.stop());
        const QList<qint32> after = positionFields(takeFrames(), kNode);
        QVERIFY(before.size() >= 150 && after.size() > 50);
        QCOMPARE(after.first(), before.last());
        // From the last command before the update on: it stood still there.
        const QList<qint32> seam = before.mid(before.size() - 1) + after;
        for (int k = 2; k < seam.size(); ++k)
            QVERIFY2(qAbs(seam[k] - 2 * seam[k - 1] + seam[k - 2]) <= 2,
                     qPrintable(QString::number(k)));
        QVERIFY(bench.presenter().presented().isEmpty());
    }

    // Under ThreadSanitizer too: the GUI thread exchanges the protocol and asks for other modes
    // while the stream's thread sends through whichever protocol is current.
    void protocolExchangeAndSetModeWhileStreaming() {
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        QVERIFY(mitMgr()->setProtocol(0));
        ControlUnderTest ctl;
        QVERIFY(ctl.setMode(ICtlMode::MIT));
        QVERIFY(ctl.start(mitParams(0.2f, 1)));
        ModeForMIT* const mode = qobject_cast<ModeForMIT*>(ctl.getMode());
        QVERIFY(mode);

        for (int swap = 1; swap <= 4; ++swap) {
            const int layout = swap % 2;
            QVERIFY(mitMgr()->setProtocol(layout));
            takeFrames();
            // Frames of the new layout keep coming.
            int seen = 0;
            QTRY_VERIFY([&] {
                for (const CanMsgRecord& frame : sentOnly(takeFrames())) {
                    if (layout == 0 && !frame.extended && frame.id == 0x200u + kNode) ++seen;
                    if (layout == 1 && frame.extended && frame.id >> 24 == 1) ++seen;
                }
                return seen >= 5;
            }());
            for (const int id : {int(ICtlMode::PP), int(ICtlMode::PT), 42})
                QVERIFY(!ctl.setMode(id));
            QCOMPARE(ctl.getMode(), mode);
            QVERIFY(mode->isStreaming());
        }
        QVERIFY(ctl.setMode(ICtlMode::MIT));
        QCOMPARE(ctl.getMode(), mode);
        QVERIFY(ctl.stop());
        QVERIFY(!mode->isStreaming());
        QVERIFY(ctl.setMode(ICtlMode::PP));
        QCOMPARE(mitMgr()->getProtocol()->getType(), 0);
        QVERIFY(bench.presenter().presented().isEmpty());
    }

    // The stream belongs to the joint it started on: choosing another joint meanwhile (in the menu
    // bar) sends it nothing, in either layout.
    void anotherJointChosenWhileStreamingGetsNoCommand() {
        QtTestBench bench({"--joints", "0:3,4"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        IMotorMgr* motors = ControlManager::getInstance().getMotorMgr();
        for (const int layout : {0, 1}) {
            QVERIFY(mitMgr()->setProtocol(layout));
            ControlUnderTest ctl;
            QVERIFY(ctl.setMode(ICtlMode::MIT));
            QVERIFY(ctl.start(mitParams(1.0f)));
            motors->readMotorInfo(4);
            QCOMPARE(motors->getCurrentId(), 4);
            takeFrames();
            int toStarted = 0;
            int toChosen = 0;
            QTRY_VERIFY([&] {
                for (const CanMsgRecord& frame : sentOnly(takeFrames())) {
                    const bool command = layout == 0
                                             ? !frame.extended && (frame.id & ~0x7Fu) == 0x200u
                                             : frame.extended && frame.id >> 24 == 1;
                    if (!command) continue;
                    const quint32 node = layout == 0 ? frame.id & 0x7F : frame.id & 0xFF;
                    ++(node == kNode ? toStarted : toChosen);
                }
                return toStarted >= 20;
            }());
            QCOMPARE(toChosen, 0);
            motors->readMotorInfo(kNode);
            QVERIFY(ctl.stop());
        }
    }

    void destroyedWhileStreamingItSendsNothingMore() {
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        QVERIFY(mitMgr()->setProtocol(0));
        QList<CanMsgRecord> stream;
        {
            ControlUnderTest ctl;
            QVERIFY(ctl.setMode(ICtlMode::MIT));
            // The target is where the joint stands: every command carries that position.
            QVERIFY(ctl.start(mitParams(0.0f)));
            takeFrames();
            QTRY_VERIFY((stream += takeFrames(), sentOn(stream, 0x200 + kNode, 8).size() >= 20));
        }
        const QList<CanMsgRecord> after = takeFrames();
        QVERIFY(sdoWrites(after, kNode).isEmpty());
        stream += after;
        qint32 position = 0;
        QCOMPARE(revadida_getActualPos(0, kNode, &position, kAnsweredCallMs), 0);
        QVERIFY(sentOn(takeFrames(), 0x200 + kNode, 8).isEmpty());
        for (const simjoint::MitSetpoint& command :
             commandsIn(stream, kNode, jointLimits(bench, kNode)))
            QVERIFY(std::fabs(command.pos) <= kPositionStep);
    }
};

VK_QTEST_MAIN(ModeForMitTest)
#include "modeformit_test.moc"
