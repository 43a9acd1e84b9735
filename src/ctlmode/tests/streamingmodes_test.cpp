// The streaming modes through the motor control against a simulated joint: interpolated and
// cyclic synchronous position write their RPDO1 set-up, the joint's position as its target and
// their control words, then stream the trapezoid point by point with one SYNC after each
// set-point when synchronous, and the joint arrives; an update streams a new trapezoid from the
// target the last one ended on without a write (the drive keeps the start's period); stop ends
// the stream before control word 7. Cyclic synchronous velocity ramps linearly to its exact
// target, through 0 to the other sign; cyclic synchronous torque ramps linearly to its target
// and ends on it; the joint follows both. No stream steps further between two set-points (or
// impedance command positions) than its limits allow in one period, as the joint records them,
// also across an update in the middle of a stream, which goes on from the last set-point on the
// same grid of ticks (the impedance mode's without a change of its velocity); an update reads
// nothing from the joint, and one refused leaves the stream running; a move the position modes
// could only make as a jump (a velocity of 0, longer than 2^31 ms) or that would pass beyond the
// int32 positions (its set-points stuck at the end of the range) is refused before any
// set-point, a start's refusal with nothing on the bus but its reads of the joint's position and
// velocity. Every mode id 0-10 starts, updates where it may and stops.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <string>

#include "ctlmodetestsupport.h"
#include "modeforcst.h"
#include "modeforcsv.h"
#include "modeformit.h"
#include "modeforplannedposition.h"
#include "planfortrapezoidal.h"
#include "sharedtables.h"
#include "trapezoidalprofile.h"

namespace {

constexpr quint8 kNode = 3;
// The joint's static friction holds it up to 93 units from a position it is commanded to.
constexpr qint64 kArrived = 100;
// For a stream of at most half a second to end, or the joint to settle: starved of CPU (busy
// loops on its cores, the machine loaded), such a stream has taken 25 s.
constexpr int kDeadlineMs = 60000;

// A joint its load holds where it stands: a torque limit (1% of the rated torque) below its
// static friction, and no following-error fault, so that it stays in Operation Enabled while the
// set-points run away from it. Its own position, velocity and torque then tell nothing of where a
// stream stands.
const std::vector<std::string> kHeldJoint{"--joints",    "0:3",   "--set",
                                          "0x6072:0=10", "--set", "0x6065:0=0"};

// A trapezoid of the position modes.
QVariantMap moveParams(int modeId, double target, int itpv, float vel, float acc, float dec,
                       bool sync = false) {
    const bool ip = modeId == ICtlMode::IP;
    return params({{ip ? Keys::IP::Stragety : Keys::CSP::Stragety, 0},
                   {ip ? Keys::IP::TargetPos : Keys::CSP::TargetPos, target},
                   {ip ? Keys::IP::Itpv : Keys::CSP::Itpv, itpv},
                   {ip ? Keys::IP::Vel : Keys::CSP::Vel, vel},
                   {ip ? Keys::IP::Acc : Keys::CSP::Acc, acc},
                   {ip ? Keys::IP::Dec : Keys::CSP::Dec, dec},
                   {ip ? Keys::IP::IsSync : Keys::CSP::IsSync, sync}});
}

QVariantMap positionParams(int modeId, float target, int itpv, bool sync) {
    return moveParams(modeId, target, itpv, 200000.0f, 2000000.0f, 2000000.0f, sync);
}

QVariantMap csvParams(float target, bool sync = false, int itpv = 2) {
    return params({{Keys::CSV::Itpv, itpv},
                   {Keys::CSV::IsSync, sync},
                   {Keys::CSV::Acc, 200000.0f},
                   {Keys::CSV::Dec, 200000.0f},
                   {Keys::CSV::TargetVel, target}});
}

QVariantMap cstParams(float target, float slope, int itpv, bool sync = false) {
    return params({{Keys::CST::TargetTor, target},
                   {Keys::CST::Slope, slope},
                   {Keys::CST::Itpv, itpv},
                   {Keys::CST::IsSync, sync}});
}

// The RPDO1 set-up of a streaming mode, write by write.
QStringList streamingSetUp(int operationMode, int period, bool sync, const QString& entry) {
    return {QStringLiteral("6060:0=%1").arg(operationMode, 0, 16).toUpper(),
            QStringLiteral("60C2:1=%1").arg(period, 0, 16).toUpper(),
            "1019:0=0",
            "1400:1=80000203",
            "1600:0=0",
            sync ? "1400:2=1" : "1400:2=FF",
            "1600:1=" + entry,
            "1600:0=1",
            "1400:1=203"};
}

// The target written, then the drive enabled with 6, 7 and 15.
QStringList enabledAt(const QString& target) {
    return {target, "6040:0=6", "6040:0=7", "6040:0=F"};
}

// The set-points of a trapezoid from start to target, as the plan sends them.
QList<qint32> trapezoidPoints(float start, float startVel, float target, int itpv) {
    TrapezoidalProfile profile;
    profile.plan(target, start, startVel, 200000.0f, 2000000.0f, 2000000.0f);
    const qint32 endMs = PlanForTrapezoidal::endMs(profile);
    QList<qint32> points;
    for (qint64 t = 0; t <= endMs; t += itpv)
        points << PlanForTrapezoidal::standingAt(profile, t).position;
    if (endMs < 0) points << qint32(std::trunc(start));
    points << qint32(target);
    return points;
}

QVariantMap with(QVariantMap map, const QString& key, const QVariant& value) {
    map.insert(key, value);
    return map;
}

// The rows of a test run in each position mode: column "modeId", IP and CSP.
void positionModeRows() {
    QTest::addColumn<int>("modeId");
    QTest::newRow("IP") << int(ICtlMode::IP);
    QTest::newRow("CSP") << int(ICtlMode::CSP);
}

// A sine of the position modes.
QVariantMap sineParams(int modeId, float hz, double fz, int itpv) {
    const bool ip = modeId == ICtlMode::IP;
    return params({{ip ? Keys::IP::Stragety : Keys::CSP::Stragety, 1},
                   {ip ? Keys::IP::Itpv : Keys::CSP::Itpv, itpv},
                   {ip ? Keys::IP::HZ : Keys::CSP::HZ, hz},
                   {ip ? Keys::IP::FZ : Keys::CSP::FZ, fz}});
}

// The set-point object a mode of ids 5 to 8 streams into: index << 8 | sub-index.
int streamedObject(int modeId) {
    switch (modeId) {
        case ICtlMode::IP:
            return 0x60C101;
        case ICtlMode::CSP:
            return 0x607A00;
        case ICtlMode::CSV:
            return 0x60FF00;
        default:
            return 0x607100;
    }
}

// The joint's record of what a mode of ids 5 to 9 streamed: the set-points of its object, the
// position fields of the impedance commands.
simjoint::SetpointSteps streamedSetpoints(QtTestBench& bench, int modeId) {
    if (modeId == ICtlMode::MIT) return jointImpedancePositions(bench, kNode);
    const int object = streamedObject(modeId);
    return jointSetpoints(bench, kNode, quint16(object >> 8), quint8(object));
}

// What a mode of ids 5 to 9 sent among frames, in the units of streamedSetpoints.
QList<qint32> streamedValues(const QList<CanMsgRecord>& frames, int modeId, bool sync) {
    if (modeId == ICtlMode::MIT) return positionFields(frames, kNode);
    return setPoints(frames, kNode, sync, modeId == ICtlMode::CST ? 2 : 4);
}

// The control word that keeps a mode of ids 5 to 9 enabled: 31 in IP and MIT, else 15.
qint64 enabledWord(int modeId) {
    return modeId == ICtlMode::IP || modeId == ICtlMode::MIT ? 0x1F : 0xF;
}

// Every frame the program sent, in order: "read IIII:S" for an SDO upload request to the node
// (the joint library's markers left out), "write IIII:S" for any other SDO request to it, "NMT"
// for an NMT command, else "frame ID".
QStringList sentKinds(const QList<CanMsgRecord>& frames) {
    QStringList kinds;
    for (const CanMsgRecord& frame : sentOnly(frames)) {
        if (frame.extended || frame.id != 0x600u + kNode || frame.data.size() != 8) {
            kinds << (!frame.extended && frame.id == 0
                          ? QStringLiteral("NMT")
                          : QStringLiteral("frame %1").arg(frame.id, 0, 16));
            continue;
        }
        if (sdoMarkers({frame}, kNode) == 1) continue;
        const QString object = QStringLiteral("%1:%2")
                                   .arg(littleEndian(frame.data, 1, 2), 4, 16, QLatin1Char('0'))
                                   .arg(quint8(frame.data.at(3)), 0, 16)
                                   .toUpper();
        kinds << (quint8(frame.data.at(0)) == 0x40 ? "read " : "write ") + object;
    }
    return kinds;
}

// The two reads a start of a position mode checks its plan with, and nothing else.
const QStringList kPositionAndVelocityRead{"read 6064:0", "read 606C:0"};

bool planRuns(ICtlMode* mode) {
    auto* planned = qobject_cast<ModeForPlannedPosition*>(mode);
    return planned && planned->plan() && planned->plan()->isRunning();
}

// A mode of ids 5 to 9 streams set-points (or commands) now.
bool streams(ICtlMode* mode) {
    if (auto* csv = qobject_cast<ModeForCSV*>(mode)) return csv->isStreaming();
    if (auto* cst = qobject_cast<ModeForCST*>(mode)) return cst->isStreaming();
    if (auto* mit = qobject_cast<ModeForMIT*>(mode)) return mit->isStreaming();
    return planRuns(mode);
}

}  // namespace

class StreamingModesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initCore(); }

    void positionModesStreamTheTrapezoid_data() {
        QTest::addColumn<int>("modeId");
        QTest::addColumn<bool>("sync");
        QTest::addColumn<QStringList>("enabling");  // after the set-up
        const QStringList ipWords{"607A:0=0", "6040:0=6", "6040:0=7", "6040:0=F", "6040:0=1F"};
        const QStringList cspWords{"607A:0=0", "6040:0=6", "6040:0=7", "6040:0=F"};
        QTest::newRow("IP on receipt") << int(ICtlMode::IP) << false << ipWords;
        QTest::newRow("IP synchronous") << int(ICtlMode::IP) << true << ipWords;
        QTest::newRow("CSP on receipt") << int(ICtlMode::CSP) << false << cspWords;
        QTest::newRow("CSP synchronous") << int(ICtlMode::CSP) << true << cspWords;
    }

    void positionModesStreamTheTrapezoid() {
        QFETCH(int, modeId);
        QFETCH(bool, sync);
        QFETCH(QStringList, enabling);
        const bool ip = modeId == ICtlMode::IP;
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        ControlUnderTest ctl;
        QSignalSpy infos(&ctl, &IManager::info);
        QVERIFY(ctl.setMode(modeId));
        QCOMPARE(jointInt(bench, kNode, 0x6064, 0), 0);
        takeFrames();

        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(ctl.start(positionParams(modeId, 20000.9f, 2, sync)));
        // Two NMT pauses and a pause after each control word.
        QVERIFY(elapsed.elapsed() >= 2 * 50 + enabling.size() - 1);
        QCOMPARE(ctl.getState()->getState(), ICtlState::Run);
        QList<CanMsgRecord> frames = takeFrames();
        QCOMPARE(sdoWrites(frames, kNode),
                 streamingSetUp(ip ? 7 : 8, 2, sync, ip ? "60C10120" : "607A0020") + enabling);
        const QList<NmtCommand> nmt = nmtCommands(frames);
        QCOMPARE(nmt.size(), 2);
        QCOMPARE(int(nmt[0].command), 0x81);
        QCOMPARE(int(nmt[1].command), 0x01);

        // The trapezoid to its end, then the joint arrives.
        QTRY_VERIFY_WITH_TIMEOUT(!planRuns(ctl.getMode()), kDeadlineMs);
        frames += takeFrames();
        const QList<qint32> points = setPoints(frames, kNode, sync);
        QCOMPARE(points, trapezoidPoints(0, 0, 20000.9f, 2));
        QCOMPARE(syncFrames(frames), sync ? points.size() : 0);
        QCOMPARE(localInt(0x607A, 0, REVADIDA_INT32), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(jointInt(bench, kNode, 0x6064, 0) - 20000) < kArrived,
                                 kDeadlineMs);

        // An update plans from the target, where the joint stands, and ticks with the new period;
        // the drive keeps the start's period, nothing is written.
        const qint64 stands = jointInt(bench, kNode, 0x6064, 0);
        QVERIFY(ctl.update(positionParams(modeId, -10000, 5, sync)));
        QCOMPARE(ctl.getState()->getState(), ICtlState::Update);
        QTRY_VERIFY_WITH_TIMEOUT(!planRuns(ctl.getMode()), kDeadlineMs);
        frames = takeFrames();
        QVERIFY(sdoWrites(frames, kNode).isEmpty());
        QVERIFY(nmtCommands(frames).isEmpty());
        const QList<qint32> updated = setPoints(frames, kNode, sync);
        QVERIFY(!updated.isEmpty());
        QVERIFY(qAbs(updated.first() - stands) < kArrived);
        QCOMPARE(updated.last(), -10000);
        // 30000 units at 200000 units/s with 0.1 s ramps: 0.25 s in ticks of 5 ms.
        QVERIFY(qAbs(updated.size() - (250 / 5 + 2)) <= 1);
        QCOMPARE(jointInt(bench, kNode, 0x60C2, 1), 2);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(jointInt(bench, kNode, 0x6064, 0) + 10000) < kArrived,
                                 kDeadlineMs);

        // A long move stopped on its way: no set-point after control word 7, the target never
        // sent, and the joint comes to rest on the way.
        const qint64 before = jointInt(bench, kNode, 0x6064, 0);
        QVERIFY(ctl.update(params({{ip ? Keys::IP::Stragety : Keys::CSP::Stragety, 0},
                                   {ip ? Keys::IP::TargetPos : Keys::CSP::TargetPos, 1e9},
                                   {ip ? Keys::IP::Itpv : Keys::CSP::Itpv, 2},
                                   {ip ? Keys::IP::Vel : Keys::CSP::Vel, 100000},
                                   {ip ? Keys::IP::Acc : Keys::CSP::Acc, 1000000},
                                   {ip ? Keys::IP::Dec : Keys::CSP::Dec, 1000000},
                                   {ip ? Keys::IP::IsSync : Keys::CSP::IsSync, sync}})));
        frames.clear();
        QTRY_VERIFY((frames += takeFrames(), setPointCount(frames, kNode) > 100));
        QVERIFY(ctl.stop());
        QCOMPARE(ctl.getState()->getState(), ICtlState::Stop);
        QVERIFY(!planRuns(ctl.getMode()));
        frames = sentOnly(takeFrames());
        QCOMPARE(sdoWrites(frames, kNode), QStringList{"6040:0=7"});
        bool wordSeen = false;
        for (const CanMsgRecord& frame : frames) {
            wordSeen = wordSeen || frame.id == 0x600u + kNode;
            QVERIFY(!(wordSeen && frame.id == 0x200u + kNode));
            if (frame.id == 0x200u + kNode) QVERIFY(littleEndian(frame.data, 0, 4) != 1000000000u);
        }
        qint32 position = 0;
        QCOMPARE(revadida_getActualPos(0, kNode, &position, kAnsweredCallMs), 0);
        QVERIFY(setPoints(takeFrames(), kNode, sync).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(jointInt(bench, kNode, 0x606C, 0) == 0, kDeadlineMs);
        const qint64 rests = jointInt(bench, kNode, 0x6064, 0);
        QVERIFY2(rests > before + 1000 && rests < 1000000, qPrintable(QString::number(rests)));
        QTRY_COMPARE(infos.size(), 1);
        QCOMPARE(infos.first().first().toString(), QStringLiteral("控制停止!"));
        QVERIFY(bench.presenter().presented().isEmpty());
    }

    void cyclicVelocityRampsToItsTarget() {
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        ControlUnderTest ctl;
        QVERIFY(ctl.setMode(ICtlMode::CSV));
        auto* mode = qobject_cast<ModeForCSV*>(ctl.getMode());
        QVERIFY(mode);
        takeFrames();

        // From standing up to 20000 by 400 a tick, the target itself last.
        QVERIFY(ctl.start(csvParams(20000, false)));
        QList<CanMsgRecord> frames = takeFrames();
        QCOMPARE(sdoWrites(frames, kNode),
                 streamingSetUp(9, 2, false, "60FF0020") + enabledAt("60FF:0=0"));
        QTRY_VERIFY_WITH_TIMEOUT(!mode->isStreaming(), kDeadlineMs);
        frames += takeFrames();
        QList<qint32> ramp = setPoints(frames, kNode, false);
        QCOMPARE(syncFrames(frames), 0);
        QList<qint32> expected;
        for (qint32 v = 0; v <= 20000; v += 400) expected << v;
        QCOMPARE(ramp, expected);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(jointInt(bench, kNode, 0x606C, 0) - 20000) <= 2000,
                                 kDeadlineMs);

        // To 0 from the moving joint, ending on 0. The update writes nothing: SYNC frames
        // follow, the joint keeps its transmission type.
        QVERIFY(ctl.update(csvParams(0, true)));
        QTRY_VERIFY_WITH_TIMEOUT(!mode->isStreaming(), kDeadlineMs);
        frames = takeFrames();
        QVERIFY(sdoWrites(frames, kNode).isEmpty());
        ramp = setPoints(frames, kNode, true);
        QVERIFY(ramp.size() > 3);
        for (int k = 1; k < ramp.size(); ++k) QVERIFY(ramp[k] < ramp[k - 1]);
        QVERIFY(qAbs(ramp.first() - 20000) <= 2000);
        QCOMPARE(ramp.last(), 0);
        QCOMPARE(jointInt(bench, kNode, 0x1400, 2), 0xFF);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(jointInt(bench, kNode, 0x606C, 0)) <= 2000, kDeadlineMs);

        // To the other sign through 0, ending on the target.
        QVERIFY(ctl.update(csvParams(-15000)));
        QTRY_VERIFY_WITH_TIMEOUT(!mode->isStreaming(), kDeadlineMs);
        ramp = setPoints(takeFrames(), kNode, false);
        QVERIFY(ramp.size() > 2);
        QCOMPARE(ramp.last(), -15000);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(jointInt(bench, kNode, 0x606C, 0) + 15000) <= 2000,
                                 kDeadlineMs);
        QCOMPARE(localInt(0x60FF, 0, REVADIDA_INT32), -15000);

        // Stopped during a slow ramp: no final set-point, then control word 7.
        QVERIFY(ctl.update(params({{Keys::CSV::Itpv, 2},
                                   {Keys::CSV::Acc, 1000},
                                   {Keys::CSV::Dec, 1000},
                                   {Keys::CSV::TargetVel, 0}})));
        frames.clear();
        QTRY_VERIFY((frames += takeFrames(), setPointCount(frames, kNode) > 2));
        QVERIFY(ctl.stop());
        QVERIFY(!mode->isStreaming());
        frames += takeFrames();
        QCOMPARE(sdoWrites(frames, kNode), QStringList{"6040:0=7"});
        QVERIFY(!setPoints(frames, kNode, false).contains(0));
        QVERIFY(bench.presenter().presented().isEmpty());
    }

    // The ramp itself, over times no bench would wait for: the velocity moves by the
    // acceleration per second, never past the target, and ends on it once the time for the
    // distance is over, however long (500000 at 100 per s^2 lasts 5000 s).
    void cyclicVelocityRampReachesAnyTarget_data() {
        QTest::addColumn<qint32>("startVel");
        QTest::addColumn<float>("targetVel");
        QTest::addColumn<float>("acc");
        QTest::addColumn<qint32>("reached");
        QTest::newRow("500000 at 100 per s^2") << 0 << 500000.0f << 100.0f << 500000;
        QTest::newRow("through 0 to the other sign") << 3000 << -2000.0f << 1000.0f << -2000;
        QTest::newRow("down to 0") << -70000 << 0.0f << 20000.0f << 0;
        QTest::newRow("target beyond int32 saturated") << 0 << 1e10f << 1e9f << 2147483647;
        QTest::newRow("fractions truncated toward zero") << 0 << -10.9f << 3.0f << -10;
    }

    void cyclicVelocityRampReachesAnyTarget() {
        QFETCH(qint32, startVel);
        QFETCH(float, targetVel);
        QFETCH(float, acc);
        QFETCH(qint32, reached);
        ModeForCSV::Ramp ramp;
        ramp.startVel = startVel;
        ramp.targetVel = targetVel;
        ramp.acc = acc;
        const double distance = std::fabs(double(reached) - double(startVel));
        const qint64 endMs = qint64(std::ceil(distance / double(acc) * 1000.0));
        QCOMPARE(ModeForCSV::CSVThread::velocityAt(ramp, 0), startVel);
        QCOMPARE(ModeForCSV::CSVThread::velocityAt(ramp, endMs), reached);
        QCOMPARE(ModeForCSV::CSVThread::velocityAt(ramp, endMs * 3), reached);
        // Every 10th of the way: the distance covered by then, truncated toward zero.
        const double sign = reached > startVel ? 1.0 : -1.0;
        for (int k = 1; k < 10; ++k) {
            const qint64 tMs = endMs * k / 10;
            const double exact = double(startVel) + sign * double(acc) * double(tMs) / 1000.0;
            QCOMPARE(ModeForCSV::CSVThread::velocityAt(ramp, tMs), qint32(std::trunc(exact)));
        }
    }

    void cyclicTorqueRampsToItsExactTarget_data() {
        QTest::addColumn<float>("target");
        QTest::addColumn<float>("slope");
        QTest::addColumn<int>("itpv");
        QTest::addColumn<QList<qint32>>("expected");  // after the start torque 0 ramp, if any
        QList<qint32> rising;
        for (int k = 0; k <= 40; ++k) rising << qint32(std::trunc(2.5 * k));
        rising << 100;
        QTest::newRow("rising 2.5 per tick, then the target") << 100.0f << 250.0f << 10 << rising;
        QTest::newRow("a negative slope at its magnitude") << 100.0f << -250.0f << 10 << rising;
        QList<qint32> falling;
        for (int k = 0; k <= 25; ++k) falling << qint32(std::trunc(-2.0 * k));
        falling << -50;
        QTest::newRow("falling 2 per tick") << -50.0f << 400.0f << 5 << falling;
        QTest::newRow("target at the start: two set-points")
            << 0.0f << 100.0f << 5 << QList<qint32>{0, 0};
    }

    void cyclicTorqueRampsToItsExactTarget() {
        QFETCH(float, target);
        QFETCH(float, slope);
        QFETCH(int, itpv);
        QFETCH(QList<qint32>, expected);
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        ControlUnderTest ctl;
        QVERIFY(ctl.setMode(ICtlMode::CST));
        auto* mode = qobject_cast<ModeForCST*>(ctl.getMode());
        QVERIFY(mode);
        takeFrames();

        QVERIFY(ctl.start(cstParams(target, slope, itpv, true)));
        QTRY_VERIFY_WITH_TIMEOUT(!mode->isStreaming(), kDeadlineMs);
        const QList<CanMsgRecord> frames = takeFrames();
        QCOMPARE(sdoWrites(frames, kNode),
                 streamingSetUp(0xA, itpv, true, "60710010") + enabledAt("6071:0=0"));
        QCOMPARE(setPoints(frames, kNode, true, 2), expected);
        QCOMPARE(syncFrames(frames), expected.size());
        QCOMPARE(localInt(0x6071, 0, REVADIDA_INT16), qint64(expected.last()));
        // The joint's torque demand follows.
        QTRY_COMPARE_WITH_TIMEOUT(jointInt(bench, kNode, 0x6074, 0), qint64(expected.last()),
                                  kDeadlineMs);
        QVERIFY(ctl.stop());
        QCOMPARE(sdoWrites(takeFrames(), kNode), QStringList{"6040:0=7"});
        QVERIFY(bench.presenter().presented().isEmpty());
    }

    void cyclicTorqueUpdateAndStop() {
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        ControlUnderTest ctl;
        QVERIFY(ctl.setMode(ICtlMode::CST));
        auto* mode = qobject_cast<ModeForCST*>(ctl.getMode());
        QVERIFY(ctl.start(cstParams(50, 5000, 2)));
        QTRY_VERIFY_WITH_TIMEOUT(!mode->isStreaming() && jointInt(bench, kNode, 0x6077, 0) == 50,
                                 kDeadlineMs);
        takeFrames();

        // From the torque the ramp ended on, the joint's, written nowhere but in the stream.
        QVERIFY(ctl.update(cstParams(-30, 400, 5)));
        QTRY_VERIFY_WITH_TIMEOUT(!mode->isStreaming(), kDeadlineMs);
        QList<CanMsgRecord> frames = takeFrames();
        QVERIFY(sdoWrites(frames, kNode).isEmpty());
        QList<qint32> expected;
        for (int k = 0; k <= 40; ++k) expected << qint32(std::trunc(50 - 2.0 * k));
        expected << -30;
        QCOMPARE(setPoints(frames, kNode, false, 2), expected);
        QCOMPARE(jointInt(bench, kNode, 0x60C2, 1), 2);

        // Stopped during a long ramp: no target, then control word 7.
        QVERIFY(ctl.update(cstParams(1000, 1, 2)));
        frames.clear();
        QTRY_VERIFY((frames += takeFrames(), setPointCount(frames, kNode) > 2));
        QVERIFY(ctl.stop());
        QVERIFY(!mode->isStreaming());
        frames += takeFrames();
        QCOMPARE(sdoWrites(frames, kNode), QStringList{"6040:0=7"});
        QVERIFY(!setPoints(frames, kNode, false, 2).contains(1000));
        QVERIFY(bench.presenter().presented().isEmpty());
    }

    // What the joint received of each stream, from the start to its end: no step between two
    // consecutive set-points beyond what the limits allow in one period (velocity, acceleration
    // or slope times the period, +1 for the truncation), and the stream ends on its target.
    void streamedSetPointsStepNoFurtherThanTheirLimits_data() {
        QTest::addColumn<int>("modeId");
        QTest::addColumn<QVariantMap>("given");
        QTest::addColumn<int>("object");  // index << 8 | sub-index
        QTest::addColumn<qint64>("largestStep");
        QTest::addColumn<qint64>("last");
        const int ip = ICtlMode::IP, csp = ICtlMode::CSP, csv = ICtlMode::CSV, cst = ICtlMode::CST;
        QTest::newRow("IP trapezoid, 5 ms") << ip << positionParams(ip, 20000, 5, false) << 0x60C101
                                            << qint64(1001) << qint64(20000);
        QTest::newRow("CSP trapezoid backward, 10 ms, synchronous")
            << csp << positionParams(csp, -30000, 10, true) << 0x607A00 << qint64(2001)
            << qint64(-30000);
        QTest::newRow("CSV up, 5 ms")
            << csv << csvParams(20000, false, 5) << 0x60FF00 << qint64(1001) << qint64(20000);
        // Braking from 1000000 at 100 per s^2 takes 5e9 units: the velocity of a trapezoidal move
        // of 1e9 units would peak at 447213 and fall back; the ramp goes up to the target.
        QTest::newRow("CSV up with a deceleration far below the acceleration")
            << csv
            << params({{Keys::CSV::Itpv, 5},
                       {Keys::CSV::Acc, 1e7},
                       {Keys::CSV::Dec, 100},
                       {Keys::CSV::TargetVel, 1e6}})
            << 0x60FF00 << qint64(50001) << qint64(1000000);
        QTest::newRow("CST falling, 5 ms")
            << cst << cstParams(-300, 3000, 5) << 0x607100 << qint64(16) << qint64(-300);
    }

    void streamedSetPointsStepNoFurtherThanTheirLimits() {
        QFETCH(int, modeId);
        QFETCH(QVariantMap, given);
        QFETCH(int, object);
        QFETCH(qint64, largestStep);
        QFETCH(qint64, last);
        const auto index = quint16(object >> 8);
        const auto subIndex = quint8(object);
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        ControlUnderTest ctl;
        QVERIFY(ctl.setMode(modeId));
        takeFrames();

        QVERIFY(ctl.start(given));
        QTRY_VERIFY_WITH_TIMEOUT(!streams(ctl.getMode()), kDeadlineMs);
        // The last set-point arrived (the record counts the start's own write of the target too,
        // but in IP, whose target object is not the streamed one).
        QTRY_COMPARE_WITH_TIMEOUT(jointSetpoints(bench, kNode, index, subIndex).last, last,
                                  kDeadlineMs);
        const simjoint::SetpointSteps steps = jointSetpoints(bench, kNode, index, subIndex);
        QVERIFY2(qint64(steps.largestStep) <= largestStep,
                 qPrintable(QStringLiteral("largest step %1").arg(steps.largestStep)));
        QVERIFY(steps.count > 10);
        QVERIFY(ctl.stop());
        QVERIFY2(bench.presenter().presented().isEmpty(),
                 qPrintable(bench.presenter().texts().join(QLatin1Char('|'))));
    }

    // A trapezoid the position modes could only stream as a jump from the start to the target
    // (a velocity of 0, or a move longer than 2^31 ms) is refused before any set-point: false, one
    // message ("速度必须大于0!" naming the field, "执行失败" for the move), the state as it was and
    // no set-point on the bus or in the joint. A velocity is refused before anything is sent; the
    // move's length once the start has read the joint's position and velocity, which are all it
    // sends then; an update sends nothing.
    void positionModesRefuseAMoveThatWouldJump_data() {
        QTest::addColumn<int>("modeId");
        QTest::addColumn<bool>("update");  // else start
        QTest::addColumn<QString>("key");  // of the velocity
        QTest::addColumn<double>("vel");
        QTest::addColumn<QStringList>("sent");
        const int ip = ICtlMode::IP, csp = ICtlMode::CSP;
        QTest::newRow("IP velocity 0") << ip << false << Keys::IP::Vel << 0.0 << QStringList();
        QTest::newRow("CSP velocity 0") << csp << false << Keys::CSP::Vel << 0.0 << QStringList();
        QTest::newRow("CSP update, velocity 0")
            << csp << true << Keys::CSP::Vel << 0.0 << QStringList();
        // 100000 units at 0.01 per s: 1e10 ms.
        QTest::newRow("IP move beyond 2^31 ms")
            << ip << false << Keys::IP::Vel << 0.01 << kPositionAndVelocityRead;
        QTest::newRow("CSP move beyond 2^31 ms")
            << csp << false << Keys::CSP::Vel << 0.01 << kPositionAndVelocityRead;
        QTest::newRow("IP update, move beyond 2^31 ms")
            << ip << true << Keys::IP::Vel << 0.01 << QStringList();
    }

    void positionModesRefuseAMoveThatWouldJump() {
        QFETCH(int, modeId);
        QFETCH(bool, update);
        QFETCH(QString, key);
        QFETCH(double, vel);
        QFETCH(QStringList, sent);
        const bool ip = modeId == ICtlMode::IP;
        const quint16 index = ip ? 0x60C1 : 0x607A;
        const quint8 subIndex = ip ? 1 : 0;
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        ControlUnderTest ctl;
        QVERIFY(ctl.setMode(modeId));
        if (update) {
            QVERIFY(ctl.start(positionParams(modeId, 1000, 2, false)));
            QTRY_VERIFY_WITH_TIMEOUT(!planRuns(ctl.getMode()), kDeadlineMs);
            QTRY_COMPARE_WITH_TIMEOUT(jointSetpoints(bench, kNode, index, subIndex).last,
                                      qint64(1000), kDeadlineMs);
            QCOMPARE(bench.sim().control("joint bus=0 node=3 setpoints reset"), std::string("ok"));
        }
        QVariantMap given = positionParams(modeId, 100000, 2, false);
        given.insert(key, vel);
        LogRecorder log("app");
        takeFrames();

        QVERIFY(update ? !ctl.update(given) : !ctl.start(given));
        QCOMPARE(ctl.getState()->getState(), update ? ICtlState::Run : ICtlState::Stop);
        QVERIFY(!planRuns(ctl.getMode()));
        QCOMPARE(log.count("refused"), 1);
        QTRY_COMPARE(
            bench.presenter().texts(),
            QStringList{vel > 0 ? QStringLiteral("执行失败") : QStringLiteral("速度必须大于0!")});
        QCOMPARE(sentKinds(takeFrames()), sent);
        QCOMPARE(jointSetpoints(bench, kNode, index, subIndex).count, quint64(0));
        if (!update) QVERIFY(!operationEnabled(bench, kNode));
        if (update) QVERIFY(ctl.stop());
    }

    // An update in the middle of a stream takes it over between two ticks: the new plan or ramp
    // continues from the last set-point sent and the old one's own velocity there, on the same
    // grid of ticks. What the joint received from the start to the stop steps no further than
    // the larger of the two plans' limits in one period (+1 for the truncation); the set-points
    // around the update tick on without one standing still; where the period stays, the steps
    // change by no more than the acceleration allows (+2 for the truncation of three values: a
    // tick lost, a tick sent twice or a motion that stops at the update would change them by a
    // whole step); the joint stays in Operation Enabled. The joint is held where it stands, so a
    // plan made from where it measures itself jumps back across the update. Among the moves are
    // some the new plan cannot brake into in time (braking at its Dec would take it past the
    // target), which a plan braking to 0 short of the target would end with the target sent at
    // once: cruising at 200000 per s and on to a target 4e6 ahead with Dec 1000, a step of 3.8e6;
    // cruising at 100000 per s with 45000 to go and Dec below Acc, one of some 20000.
    void anUpdateContinuesTheStreamWithoutAJump_data() {
        QTest::addColumn<int>("modeId");
        QTest::addColumn<QVariantMap>("first");
        QTest::addColumn<QVariantMap>("then");
        QTest::addColumn<int>("ticksBefore");  // set-points of the first stream before the update
        QTest::addColumn<qint64>("largestStep");
        QTest::addColumn<bool>("ticksOn");          // every set-point around the update moves on
        QTest::addColumn<qint64>("largestChange");  // between consecutive steps; -1: not checked
        // then's target this far beyond the last set-point received before the update (0: as
        // given), and the set-points of the new stream before the stop.
        QTest::addColumn<double>("ahead");
        QTest::addColumn<int>("ticksAfter");
        const int ip = ICtlMode::IP;
        const int csp = ICtlMode::CSP;
        const int csv = ICtlMode::CSV;
        const int cst = ICtlMode::CST;
        // Cruising at 200000 per s: 400 a tick of 2 ms.
        QTest::newRow("IP cruising, slower on")
            << ip << positionParams(ip, 1e9f, 2, false)
            << with(positionParams(ip, 1e9f, 2, false), Keys::IP::Vel, 100000.0f) << 150
            << qint64(401) << true << qint64(-1) << 0.0 << 50;
        QTest::newRow("CSP cruising, back to 0, synchronous")
            << csp << positionParams(csp, 1e9f, 2, true) << positionParams(csp, 0, 2, true) << 150
            << qint64(401) << true << qint64(-1) << 0.0 << 50;
        QTest::newRow("CSP cruising, on in ticks of 5 ms")
            << csp << positionParams(csp, 1e9f, 2, false) << positionParams(csp, 1e9f, 5, false)
            << 150 << qint64(1001) << true << qint64(-1) << 0.0 << 50;
        // 2 pi x 2 Hz x 20000: at most 251328 per s, 503 a tick; the trapezoid starts at the
        // sine's velocity.
        QTest::newRow("IP sine, then a trapezoid")
            << ip << sineParams(ip, 2, 20000, 2) << positionParams(ip, -1e9f, 2, false) << 150
            << qint64(503) << false << qint64(-1) << 0.0 << 50;
        // The sine is centred on the last set-point and sets off at its own velocity.
        QTest::newRow("CSP cruising, then a sine")
            << csp << positionParams(csp, 1e9f, 2, false) << sineParams(csp, 2, 20000, 2) << 150
            << qint64(503) << false << qint64(-1) << 0.0 << 50;
        // 50000 per s^2: 100 a tick.
        const QVariantMap csvUp = params({{Keys::CSV::Itpv, 2},
                                          {Keys::CSV::Acc, 50000},
                                          {Keys::CSV::Dec, 50000},
                                          {Keys::CSV::TargetVel, 1e6}});
        QTest::newRow("CSV ramping up, then back to 0")
            << csv << csvUp << with(csvUp, Keys::CSV::TargetVel, 0) << 150 << qint64(101) << true
            << qint64(-1) << 0.0 << 50;
        // 4 a tick; the joint's torque stops at its limit while the set-points go on (for 15 s,
        // so that the ramp still runs when a loaded machine gets round to the update).
        QTest::newRow("CST beyond the joint's torque limit, then back to 0")
            << cst << cstParams(30000, 2000, 2) << cstParams(0, 2000, 2) << 200 << qint64(5) << true
            << qint64(-1) << 0.0 << 50;
        // 1 ms ticks: 200000 per s is 200 a tick, 100000 per s 100.
        for (const int mode : {ip, csp}) {
            const char* name = mode == ip ? "IP" : "CSP";
            QTest::newRow(
                qPrintable(QStringLiteral("%1 cruising at 200000, on 4e6 with Dec 1000").arg(name)))
                << mode << moveParams(mode, 1e9f, 1, 200000, 400000, 400000)
                << moveParams(mode, 0, 1, 20000, 400000, 1000) << 700 << qint64(201) << true
                << qint64(3) << 4e6 << 700;
            QTest::newRow(qPrintable(
                QStringLiteral("%1 cruising at 100000, 45000 to go with Dec below Acc").arg(name)))
                << mode << moveParams(mode, 1e9f, 1, 100000, 200000, 100000)
                << moveParams(mode, 0, 1, 100000, 200000, 100000) << 700 << qint64(101) << true
                << qint64(3) << 45000.0 << 700;
        }
        // Impedance, cruising at 2 rad/s: 0.004 rad a tick of 2 ms, 10.5 steps of the position
        // field (25 rad / 65535); 10 rad/s^2 changes a step by 0.1 of a field step.
        const int mit = ICtlMode::MIT;
        QTest::newRow("MIT cruising, on to a nearer target")
            << mit << mitParams(10) << mitParams(6) << 150 << qint64(11) << true << qint64(2) << 0.0
            << 50;
        QTest::newRow("MIT cruising, faster to a target further on")
            << mit << mitParams(10) << mitParams(8, 2, 3.0f) << 150 << qint64(16) << true
            << qint64(2) << 0.0 << 50;
        QTest::newRow("MIT cruising, back to 0") << mit << mitParams(10) << mitParams(0) << 150
                                                 << qint64(11) << false << qint64(2) << 0.0 << 50;
        QTest::newRow("MIT cruising, on in ticks of 5 ms")
            << mit << mitParams(10) << mitParams(6, 5) << 150 << qint64(27) << true << qint64(-1)
            << 0.0 << 50;
    }

    void anUpdateContinuesTheStreamWithoutAJump() {
        QFETCH(int, modeId);
        QFETCH(QVariantMap, first);
        QFETCH(QVariantMap, then);
        QFETCH(int, ticksBefore);
        QFETCH(qint64, largestStep);
        QFETCH(bool, ticksOn);
        QFETCH(qint64, largestChange);
        QFETCH(double, ahead);
        QFETCH(int, ticksAfter);
        QtTestBench bench(kHeldJoint);
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        ControlUnderTest ctl;
        QVERIFY(ctl.setMode(modeId));
        const bool sync = modeId == ICtlMode::CSP && first.value(Keys::CSP::IsSync).toBool();

        QVERIFY(ctl.start(first));
        QTRY_VERIFY_WITH_TIMEOUT(streamedSetpoints(bench, modeId).count >= quint64(ticksBefore),
                                 kDeadlineMs);
        QList<CanMsgRecord> sent = sentOnly(takeFrames());
        // The stream's last set-point may still wait for its SYNC: it goes with the frames after.
        QList<CanMsgRecord> carried;
        if (sync && !sent.isEmpty() && sent.last().id == 0x200u + kNode) carried << sent.takeLast();
        const QList<qint32> before = streamedValues(sent, modeId, sync);
        if (ahead != 0) {
            const QString key = modeId == ICtlMode::IP ? Keys::IP::TargetPos : Keys::CSP::TargetPos;
            then.insert(key, double(streamedSetpoints(bench, modeId).last) + ahead);
        }
        QVERIFY(ctl.update(then));
        QCOMPARE(ctl.getState()->getState(), ICtlState::Update);
        QVERIFY(streams(ctl.getMode()));
        const quint64 updatedAt = streamedSetpoints(bench, modeId).count;
        // (A stream that jumped to its target has ended there.)
        QTRY_VERIFY_WITH_TIMEOUT(
            streamedSetpoints(bench, modeId).count > updatedAt + quint64(ticksAfter) ||
                !streams(ctl.getMode()),
            kDeadlineMs);
        QVERIFY(operationEnabled(bench, kNode));
        QCOMPARE(jointInt(bench, kNode, 0x6040, 0), enabledWord(modeId));
        QVERIFY(ctl.stop());
        const QList<qint32> after = streamedValues(carried + takeFrames(), modeId, sync);

        const simjoint::SetpointSteps steps = streamedSetpoints(bench, modeId);
        QVERIFY2(qint64(steps.largestStep) <= largestStep,
                 qPrintable(QStringLiteral("largest step %1").arg(steps.largestStep)));
        QVERIFY(before.size() >= 2 && after.size() >= 10);
        if (ticksOn) {
            // A stream stopped and begun again would send its last set-point twice.
            const QList<qint32> seam = before.mid(before.size() - 2) + after.mid(0, 10);
            for (int k = 1; k < seam.size(); ++k)
                QVERIFY2(seam[k] != seam[k - 1], qPrintable(QString::number(seam[k])));
        }
        if (largestChange >= 0) {
            const QList<qint32> all = before + after;
            for (int k = 2; k < all.size(); ++k) {
                const qint64 change = qint64(all[k]) - 2 * qint64(all[k - 1]) + all[k - 2];
                QVERIFY2(qAbs(change) <= largestChange,
                         qPrintable(QStringLiteral("set-point %1 (the update after %2): %3")
                                        .arg(k)
                                        .arg(before.size())
                                        .arg(change)));
            }
        }
        QVERIFY2(bench.presenter().presented().isEmpty(),
                 qPrintable(bench.presenter().texts().join(QLatin1Char('|'))));
    }

    // An update once the stream has ended by itself starts from the set-point it ended on (a
    // trapezoid's target at rest, a ramp's target), not from where the joint, held where it
    // stands, measures itself: its first set-point is that one again.
    void anUpdateAfterTheEndStartsFromTheLastSetPoint_data() {
        QTest::addColumn<int>("modeId");
        QTest::addColumn<QVariantMap>("first");
        QTest::addColumn<QVariantMap>("then");
        QTest::addColumn<qint32>("ended");
        const int ip = ICtlMode::IP;
        const int csp = ICtlMode::CSP;
        QTest::newRow("IP") << ip << positionParams(ip, 20000, 2, false)
                            << positionParams(ip, 0, 2, false) << 20000;
        QTest::newRow("CSP") << csp << positionParams(csp, -20000, 2, false)
                             << positionParams(csp, 0, 2, false) << -20000;
        QTest::newRow("CSV") << int(ICtlMode::CSV) << csvParams(20000) << csvParams(0) << 20000;
        QTest::newRow("CST") << int(ICtlMode::CST) << cstParams(50, 5000, 2)
                             << cstParams(0, 5000, 2) << 50;
    }

    void anUpdateAfterTheEndStartsFromTheLastSetPoint() {
        QFETCH(int, modeId);
        QFETCH(QVariantMap, first);
        QFETCH(QVariantMap, then);
        QFETCH(qint32, ended);
        QtTestBench bench(kHeldJoint);
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        ControlUnderTest ctl;
        QVERIFY(ctl.setMode(modeId));

        QVERIFY(ctl.start(first));
        QTRY_VERIFY_WITH_TIMEOUT(!streams(ctl.getMode()), kDeadlineMs);
        QCOMPARE(streamedValues(takeFrames(), modeId, false).last(), ended);
        QVERIFY(ctl.update(then));
        QTRY_VERIFY_WITH_TIMEOUT(!streams(ctl.getMode()), kDeadlineMs);
        const QList<qint32> updated = streamedValues(takeFrames(), modeId, false);
        QVERIFY(updated.size() >= 2);
        QCOMPARE(updated.first(), ended);
        QCOMPARE(updated.last(), 0);
        QVERIFY(ctl.stop());
        QVERIFY(bench.presenter().presented().isEmpty());
    }

    // A refused update in the middle of a move (to a target so far at so low a velocity that the
    // move would outlast 2^31 ms) leaves the stream as it was: false, one "refused" log line and
    // "执行失败", the control still running, and the set-points go on cruising: the joint keeps
    // its speed in Operation Enabled. Ending the stream before the check would stop the joint
    // within one period under the running look.
    void aRefusedUpdateLeavesTheStreamRunning_data() { positionModeRows(); }

    void aRefusedUpdateLeavesTheStreamRunning() {
        QFETCH(int, modeId);
        const QString velKey = modeId == ICtlMode::IP ? Keys::IP::Vel : Keys::CSP::Vel;
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        ControlUnderTest ctl;
        QVERIFY(ctl.setMode(modeId));
        QVERIFY(ctl.start(positionParams(modeId, 1e9f, 2, false)));
        QTRY_VERIFY_WITH_TIMEOUT(jointInt(bench, kNode, 0x606C, 0) > 150000, kDeadlineMs);
        LogRecorder log("app");
        takeFrames();

        QVERIFY(!ctl.update(with(positionParams(modeId, 1e9f, 2, false), velKey, 0.4f)));
        QCOMPARE(ctl.getState()->getState(), ICtlState::Run);
        QVERIFY(streams(ctl.getMode()));
        QCOMPARE(log.count("refused"), 1);
        QTRY_COMPARE(bench.presenter().texts(), QStringList{"执行失败"});
        QList<CanMsgRecord> frames;
        QTRY_VERIFY_WITH_TIMEOUT((frames += takeFrames(), setPointCount(frames, kNode) > 100),
                                 kDeadlineMs);
        QTRY_VERIFY_WITH_TIMEOUT(jointInt(bench, kNode, 0x606C, 0) > 150000, kDeadlineMs);
        QVERIFY(operationEnabled(bench, kNode));
        QCOMPARE(jointInt(bench, kNode, 0x6040, 0), enabledWord(modeId));
        QVERIFY(sdoRequests(frames, kNode) == 0);
        QVERIFY(ctl.stop());
        const simjoint::SetpointSteps steps = streamedSetpoints(bench, modeId);
        QVERIFY2(steps.largestStep <= 401,
                 qPrintable(QStringLiteral("largest step %1").arg(steps.largestStep)));
    }

    // A plan whose set-points would pass beyond the int32 positions is refused by name before any
    // of it is sent, and the stream runs on as it was. Cruising at 200000 per s (1 ms) toward
    // 2147480000, the same target with Acc = Dec = 1000 brakes through 2e7 units, far past
    // 2^31 - 1; a sine of amplitude 2e7 around the last set-point reaches past it too. Taken, such
    // an update would stick its set-points at 2147483647 (after 2147483512, then +135, then steps
    // of 0), a stop from 200000 per s within one period, and hold them there for some 200 s. The
    // stream starts from 2130000000 (the joint held there by its home offset), so that
    // it still cruises, with every point of its cruise braking past the end, whenever a loaded
    // machine gets round to the update: false, one "refused" log line naming the range and
    // "执行失败", the control still running the same plan, whose set-points go on as planned with
    // nothing else sent.
    void anUpdateBeyondTheInt32PositionsIsRefused_data() {
        QTest::addColumn<int>("modeId");
        QTest::addColumn<QVariantMap>("then");
        const int ip = ICtlMode::IP;
        const int csp = ICtlMode::CSP;
        for (const int mode : {csp, ip}) {
            const char* name = mode == ip ? "IP" : "CSP";
            QTest::newRow(qPrintable(QStringLiteral("%1 braking past 2^31 - 1").arg(name)))
                << mode << moveParams(mode, 2147480000.0f, 1, 200000, 1000, 1000);
            QTest::newRow(qPrintable(QStringLiteral("%1 sine reaching past 2^31 - 1").arg(name)))
                << mode << sineParams(mode, 1, 2e7f, 1);
        }
    }

    void anUpdateBeyondTheInt32PositionsIsRefused() {
        QFETCH(int, modeId);
        QFETCH(QVariantMap, then);
        std::vector<std::string> args = kHeldJoint;
        args.insert(args.end(), {"--set", "0x607C:0=2130000000"});
        QtTestBench bench(args);
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        ControlUnderTest ctl;
        QVERIFY(ctl.setMode(modeId));
        auto* mode = qobject_cast<ModeForPlannedPosition*>(ctl.getMode());
        QVERIFY(mode);
        takeFrames();
        QVERIFY(ctl.start(moveParams(modeId, 2147480000.0f, 1, 200000, 2000000, 2000000)));
        QList<CanMsgRecord> frames = takeFrames();
        QTRY_VERIFY_WITH_TIMEOUT((frames += takeFrames(), setPointCount(frames, kNode) >= 150),
                                 kDeadlineMs);
        const auto* running = qobject_cast<PlanForTrapezoidal*>(mode->plan());
        QVERIFY(running);
        LogRecorder log("app");
        frames += takeFrames();

        QVERIFY(!ctl.update(then));
        QCOMPARE(ctl.getState()->getState(), ICtlState::Run);
        QCOMPARE(mode->plan(), running);
        QVERIFY(running->isRunning());
        QCOMPARE(log.count("refused"), 1);
        QCOMPARE(log.count("beyond the int32 positions"), 1);
        QTRY_COMPARE(bench.presenter().texts(), QStringList{"执行失败"});
        QList<CanMsgRecord> after;
        QTRY_VERIFY_WITH_TIMEOUT((after += takeFrames(), setPointCount(after, kNode) > 100),
                                 kDeadlineMs);
        QVERIFY(running->isRunning());
        QVERIFY(operationEnabled(bench, kNode));
        QCOMPARE(jointInt(bench, kNode, 0x6040, 0), enabledWord(modeId));
        // Since the update nothing but set-points.
        for (const CanMsgRecord& frame : sentOnly(after)) QCOMPARE(frame.id, 0x200u + kNode);

        // Every set-point from the start on is the running plan's own, one period after the other.
        const QList<qint32> points = setPoints(frames + after, kNode, false);
        QCOMPARE(points.first(), 2130000000);
        const TrapezoidalProfile profile = PlanForTrapezoidal::profileOf(running->params());
        for (int k = 0; k < points.size(); ++k)
            QCOMPARE(points[k], PlanForTrapezoidal::standingAt(profile, k).position);
        QVERIFY(ctl.stop());
        const simjoint::SetpointSteps steps = streamedSetpoints(bench, modeId);
        QVERIFY2(steps.largestStep <= 201,
                 qPrintable(QStringLiteral("largest step %1").arg(steps.largestStep)));
    }

    // A sine that would reach beyond the int32 positions from the joint's position is refused
    // once the start has read that position and the velocity, before it writes anything: those
    // two reads are all it sends, and nothing streams.
    void aStartBeyondTheInt32PositionsIsRefused_data() { positionModeRows(); }

    void aStartBeyondTheInt32PositionsIsRefused() {
        QFETCH(int, modeId);
        std::vector<std::string> args = kHeldJoint;
        args.insert(args.end(), {"--set", "0x607C:0=-2130000000"});
        QtTestBench bench(args);
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        ControlUnderTest ctl;
        QVERIFY(ctl.setMode(modeId));
        LogRecorder log("app");
        takeFrames();

        QVERIFY(!ctl.start(sineParams(modeId, 1, 2e7f, 1)));
        QCOMPARE(ctl.getState()->getState(), ICtlState::Stop);
        QVERIFY(!planRuns(ctl.getMode()));
        QCOMPARE(log.count("beyond the int32 positions"), 1);
        QTRY_COMPARE(bench.presenter().texts(), QStringList{"执行失败"});
        QCOMPARE(sentKinds(takeFrames()), kPositionAndVelocityRead);
        QCOMPARE(streamedSetpoints(bench, modeId).count, quint64(0));
        QVERIFY(!operationEnabled(bench, kNode));
    }

    // The ends of the int32 range are targets like any other. Given as typed (doubles, as the
    // control panel sends them), 2147483647, 2147483600, -2147483647 and -2147483648 run from
    // rest 50000 units short of them and end on their exact target frame, with every step within
    // Vel times the period; nothing is refused. (As floats the first two would be 2^31, refused as
    // beyond the range, and -2147483647 would end on -2147483648.)
    void theEndsOfTheRangeAreTargets_data() {
        QTest::addColumn<int>("modeId");
        QTest::addColumn<double>("target");
        for (const int mode : {int(ICtlMode::IP), int(ICtlMode::CSP)}) {
            for (const double target : {2147483647.0, 2147483600.0, -2147483647.0, -2147483648.0}) {
                QTest::newRow(qPrintable(QStringLiteral("%1 to %2")
                                             .arg(mode == ICtlMode::IP ? "IP" : "CSP")
                                             .arg(target, 0, 'f', 0)))
                    << mode << target;
            }
        }
    }

    void theEndsOfTheRangeAreTargets() {
        QFETCH(int, modeId);
        QFETCH(double, target);
        const qint32 start = qint32(target - std::copysign(50000.0, target));
        std::vector<std::string> args = kHeldJoint;
        args.insert(args.end(), {"--set", "0x607C:0=" + std::to_string(start)});
        QtTestBench bench(args);
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        ControlUnderTest ctl;
        QVERIFY(ctl.setMode(modeId));
        LogRecorder log("app");
        takeFrames();

        QVERIFY(ctl.start(moveParams(modeId, target, 1, 200000, 2000000, 2000000)));
        QTRY_VERIFY_WITH_TIMEOUT(!planRuns(ctl.getMode()), kDeadlineMs);
        const QList<qint32> points = setPoints(takeFrames(), kNode, false);
        QVERIFY(points.size() > 2);
        QCOMPARE(points.first(), start);
        QCOMPARE(points.last(), qint32(target));
        const int object = streamedObject(modeId);
        // The last set-point left with the plan's end; the joint takes it when it arrives.
        QTRY_COMPARE_WITH_TIMEOUT(jointInt(bench, kNode, quint16(object >> 8), quint8(object)),
                                  qint64(target), kDeadlineMs);
        const simjoint::SetpointSteps steps = streamedSetpoints(bench, modeId);
        QVERIFY2(steps.largestStep <= 201,
                 qPrintable(QStringLiteral("largest step %1").arg(steps.largestStep)));
        QCOMPARE(log.count("refused"), 0);
        QVERIFY(bench.presenter().presented().isEmpty());
        QVERIFY(ctl.stop());
    }

    // A sine of amplitude 2147483647 around 0 spans the whole range: it starts, and over one
    // period (200 ticks of 5 ms at 1 Hz) its crest and trough are +-2147483647 exactly, with every
    // step within 2 pi HZ FZ times the period.
    void aSineAcrossTheWholeRangeStarts_data() { positionModeRows(); }

    void aSineAcrossTheWholeRangeStarts() {
        QFETCH(int, modeId);
        QtTestBench bench(kHeldJoint);
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        ControlUnderTest ctl;
        QVERIFY(ctl.setMode(modeId));
        LogRecorder log("app");
        takeFrames();

        QVERIFY(ctl.start(sineParams(modeId, 1, 2147483647.0, 5)));
        QList<CanMsgRecord> frames;
        QTRY_VERIFY_WITH_TIMEOUT((frames += takeFrames(), setPointCount(frames, kNode) > 200),
                                 kDeadlineMs);
        QVERIFY(ctl.stop());
        frames += takeFrames();
        const QList<qint32> points = setPoints(frames, kNode, false);
        QCOMPARE(points.first(), 0);
        QCOMPARE(*std::max_element(points.begin(), points.end()), 2147483647);
        QCOMPARE(*std::min_element(points.begin(), points.end()), -2147483647);
        const double limit = 6.283185307179586 * 2147483647.0 * 0.005 + 1;
        const simjoint::SetpointSteps steps = streamedSetpoints(bench, modeId);
        QVERIFY2(double(steps.largestStep) <= limit,
                 qPrintable(QStringLiteral("largest step %1").arg(steps.largestStep)));
        QCOMPARE(log.count("refused"), 0);
        QVERIFY(bench.presenter().presented().isEmpty());
    }

    // A start whose plan only the joint's velocity makes pass beyond the range leaves the drive
    // as it found it. A joint that runs free (no friction, its brake open) coasts with the drive
    // off (control word 7, still in profile velocity) at 2e6 units/s, 2e9 units on: a trapezoid
    // to 2147000000 at Acc = Dec = 1000 fits from rest, but from that speed it brakes through 2e9
    // units, far past 2^31 - 1. The start reads the joint's position and velocity and is refused
    // with "执行失败" and one log line naming the range: those two reads are all it puts on the
    // bus (no mode of operation, no RPDO1 set-up, no NMT reset under the moving shaft, no control
    // word, no set-point), and the joint keeps its mode, its control word and its speed.
    void aStartRefusedWithTheJointsVelocityLeavesTheDriveAlone_data() { positionModeRows(); }

    void aStartRefusedWithTheJointsVelocityLeavesTheDriveAlone() {
        QFETCH(int, modeId);
        QtTestBench bench({"--joints", "0:3", "--preset", "RJ08M-freewheel", "--set", "0x2014:1=1",
                           "--set", "0x607C:0=2000000000"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        ControlUnderTest ctl;
        QVERIFY(ctl.setMode(ICtlMode::PV));
        QVERIFY(ctl.start(params({{Keys::PV::TargetVel, 2000000.0},
                                  {Keys::PV::Acc, 4000000.0},
                                  {Keys::PV::Dec, 4000000.0}})));
        QTRY_VERIFY_WITH_TIMEOUT(jointInt(bench, kNode, 0x606C, 0) >= 1990000, kDeadlineMs);
        QVERIFY(ctl.stop());
        QVERIFY(!operationEnabled(bench, kNode));
        const qint64 coasting = jointInt(bench, kNode, 0x606C, 0);
        QVERIFY(coasting >= 1990000);
        QCOMPARE(jointInt(bench, kNode, 0x6060, 0), 3);
        QCOMPARE(jointInt(bench, kNode, 0x6040, 0), 7);
        QVERIFY(ctl.setMode(modeId));
        LogRecorder log("app");
        takeFrames();

        QVERIFY(!ctl.start(moveParams(modeId, 2147000000.0, 1, 200000, 1000, 1000)));
        QCOMPARE(ctl.getState()->getState(), ICtlState::Stop);
        QVERIFY(!planRuns(ctl.getMode()));
        QCOMPARE(log.count("beyond the int32 positions"), 1);
        QTRY_COMPARE(bench.presenter().texts(), QStringList{"执行失败"});
        QCOMPARE(sentKinds(takeFrames()), kPositionAndVelocityRead);
        QCOMPARE(jointInt(bench, kNode, 0x6060, 0), 3);
        QCOMPARE(jointInt(bench, kNode, 0x6040, 0), 7);
        QVERIFY(!operationEnabled(bench, kNode));
        QCOMPARE(streamedSetpoints(bench, modeId).count, quint64(0));
        QCOMPARE(jointInt(bench, kNode, 0x606C, 0), coasting);
    }

    // An update asks the joint nothing: with its actual position, velocity or torque refused by
    // abort (the impedance mode's counts per turn too, or no answer at all), the update goes
    // through and the stream goes on with SDO requests none. (An update that read the joint would
    // end there at a failed read, the stream already ended under the running look.)
    void anUpdateReadsNothingFromTheJoint_data() {
        QTest::addColumn<int>("modeId");
        QTest::addColumn<QVariantMap>("given");
        QTest::addColumn<QString>("fault");
        const int ip = ICtlMode::IP;
        const int csp = ICtlMode::CSP;
        const QVariantMap csvLong = params({{Keys::CSV::Itpv, 2},
                                            {Keys::CSV::Acc, 1000},
                                            {Keys::CSV::Dec, 1000},
                                            {Keys::CSV::TargetVel, 100000}});
        QTest::newRow("IP, actual position")
            << ip << positionParams(ip, 1e9f, 2, false) << "abort 0x6064";
        QTest::newRow("IP, actual velocity")
            << ip << positionParams(ip, 1e9f, 2, false) << "abort 0x606C";
        QTest::newRow("CSP, actual position")
            << csp << positionParams(csp, 1e9f, 2, false) << "abort 0x6064";
        QTest::newRow("CSP, actual velocity")
            << csp << positionParams(csp, 1e9f, 2, false) << "abort 0x606C";
        QTest::newRow("CSV, actual velocity") << int(ICtlMode::CSV) << csvLong << "abort 0x606C";
        QTest::newRow("CST, actual torque")
            << int(ICtlMode::CST) << cstParams(1000, 10, 2) << "abort 0x6077";
        const int mit = ICtlMode::MIT;
        QTest::newRow("MIT, actual position") << mit << mitParams(10) << "abort 0x6064";
        QTest::newRow("MIT, counts per turn") << mit << mitParams(10) << "abort 0x6091";
        QTest::newRow("MIT, no answer at all") << mit << mitParams(10) << "silent on";
    }

    void anUpdateReadsNothingFromTheJoint() {
        QFETCH(int, modeId);
        QFETCH(QVariantMap, given);
        QFETCH(QString, fault);
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        ControlUnderTest ctl;
        QVERIFY(ctl.setMode(modeId));
        QVERIFY(ctl.start(given));
        const std::string command = "joint bus=0 node=3 " + fault.toStdString();
        QVERIFY(bench.sim().control(command).rfind("ok", 0) == 0);
        LogRecorder log("app");
        takeFrames();

        QVERIFY(ctl.update(given));
        QCOMPARE(ctl.getState()->getState(), ICtlState::Update);
        QList<CanMsgRecord> frames;
        QTRY_VERIFY_WITH_TIMEOUT((frames += takeFrames(), setPointCount(frames, kNode) > 20),
                                 kDeadlineMs);
        QVERIFY(streams(ctl.getMode()));
        QCOMPARE(sdoRequests(frames, kNode), 0);
        QVERIFY(log.messages().isEmpty());
        QVERIFY(bench.sim().control("joint bus=0 node=3 clear").rfind("ok", 0) == 0);
        QVERIFY(operationEnabled(bench, kNode));
        QVERIFY(ctl.stop());
        QVERIFY(bench.presenter().presented().isEmpty());
    }

    // Every mode the panels offer, through the motor control: start, update where the mode
    // takes one (the looping modes refuse it and stay in Run), stop with control word 7.
    void everyModeStartsUpdatesAndStops_data() {
        QTest::addColumn<int>("modeId");
        QTest::addColumn<QVariantMap>("given");
        QTest::addColumn<bool>("updates");
        const QVariantMap pp = params({{Keys::PP::TargetPos, 1000},
                                       {Keys::PP::Vel, 100000},
                                       {Keys::PP::Acc, 1000000},
                                       {Keys::PP::Dec, 1000000}});
        const QVariantMap pv =
            params({{Keys::PV::TargetVel, 1000}, {Keys::PV::Acc, 10000}, {Keys::PV::Dec, 10000}});
        const QVariantMap mit = params({{Keys::MIT::Itpv, 2},
                                        {Keys::MIT::TargetPos, 0.1},
                                        {Keys::MIT::Vel, 1},
                                        {Keys::MIT::Acc, 5},
                                        {Keys::MIT::Dec, 5},
                                        {Keys::MIT::KP, 10},
                                        {Keys::MIT::KD, 1}});
        QTest::newRow("0 PP") << int(ICtlMode::PP) << pp << true;
        QTest::newRow("1 LoopPP") << int(ICtlMode::LoopPP)
                                  << params({{Keys::LPP::TargetPos, 1000},
                                             {Keys::LPP::Vel, 100000},
                                             {Keys::LPP::Acc, 1000000},
                                             {Keys::LPP::Dec, 1000000},
                                             {Keys::LPP::Vel2, 100000},
                                             {Keys::LPP::Acc2, 1000000},
                                             {Keys::LPP::Dec2, 1000000}})
                                  << false;
        QTest::newRow("2 PV") << int(ICtlMode::PV) << pv << true;
        QTest::newRow("3 LoopPV") << int(ICtlMode::LoopPV)
                                  << params({{Keys::LPV::TargetVel, 1000},
                                             {Keys::LPV::Acc, 10000},
                                             {Keys::LPV::Dec, 10000},
                                             {Keys::LPV::Acc2, 10000},
                                             {Keys::LPV::Dec2, 10000},
                                             {Keys::LPV::Delay, 0.2}})
                                  << false;
        QTest::newRow("4 PT") << int(ICtlMode::PT)
                              << params({{Keys::PT::TargetTor, 10}, {Keys::PT::Slope, 100}})
                              << true;
        QTest::newRow("5 IP") << int(ICtlMode::IP) << positionParams(ICtlMode::IP, 1000, 2, false)
                              << true;
        QTest::newRow("6 CSP") << int(ICtlMode::CSP) << positionParams(ICtlMode::CSP, 1000, 2, true)
                               << true;
        QTest::newRow("7 CSV") << int(ICtlMode::CSV) << csvParams(1000) << true;
        QTest::newRow("8 CST") << int(ICtlMode::CST) << cstParams(10, 100, 2) << true;
        QTest::newRow("9 MIT") << int(ICtlMode::MIT) << mit << true;
        QTest::newRow("10 LoopMIT") << int(ICtlMode::LoopMIT)
                                    << params({{Keys::LMIT::Itpv, 2},
                                               {Keys::LMIT::Delay, 0.2},
                                               {Keys::LMIT::TargetPos, 0.1},
                                               {Keys::LMIT::Vel, 1},
                                               {Keys::LMIT::Acc, 5},
                                               {Keys::LMIT::Dec, 5},
                                               {Keys::LMIT::Vel2, 1},
                                               {Keys::LMIT::Acc2, 5},
                                               {Keys::LMIT::Dec2, 5}})
                                    << false;
    }

    void everyModeStartsUpdatesAndStops() {
        QFETCH(int, modeId);
        QFETCH(QVariantMap, given);
        QFETCH(bool, updates);
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        ControlUnderTest ctl;
        QSignalSpy states(&ctl, &IMotorCtl::motorCtlStateChanged);
        QVERIFY(ctl.setMode(modeId));
        QVERIFY(ctl.start(given));
        QCOMPARE(ctl.getState()->getState(), ICtlState::Run);
        QCOMPARE(ctl.update(given), updates);
        QCOMPARE(ctl.getState()->getState(), updates ? ICtlState::Update : ICtlState::Run);
        takeFrames();
        QVERIFY(ctl.stop());
        QCOMPARE(ctl.getState()->getState(), ICtlState::Stop);
        QCOMPARE(sdoWrites(takeFrames(), kNode).last(), QStringLiteral("6040:0=7"));
        QCOMPARE(states.size(), updates ? 3 : 2);
        // Nothing streams or loops on after the stop.
        qint32 position = 0;
        QCOMPARE(revadida_getActualPos(0, kNode, &position, kAnsweredCallMs), 0);
        const QList<CanMsgRecord> after = takeFrames();
        QCOMPARE(setPointCount(after, kNode), 0);
        QVERIFY(sdoWrites(after, kNode).isEmpty());
        QVERIFY(bench.presenter().presented().isEmpty());
    }
};

VK_QTEST_MAIN(StreamingModesTest)
#include "streamingmodes_test.moc"
