// The streaming modes through the motor control against a simulated joint: interpolated and
// cyclic synchronous position write their RPDO1 set-up, the joint's position as its target and
// their control words, then stream the trapezoid point by point with one SYNC after each
// set-point when synchronous, and the joint arrives; an update streams a new trapezoid from where
// the joint stands without a write (the drive keeps the start's period); stop ends the stream
// before control word 7. Cyclic synchronous velocity ramps along the profile's velocity until it
// is within 100 of the target (an exact 0 follows a ramp to 0, whose profile never ends), through
// 0 to the other sign; cyclic synchronous torque ramps linearly and ends on the exact target;
// the joint follows both. Every mode id 0-10 starts, updates where it may and stops.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

#include "ctlmodetestsupport.h"
#include "modeforcst.h"
#include "modeforcsv.h"
#include "modeforplannedposition.h"
#include "planfortrapezoidal.h"
#include "sharedtables.h"
#include "trapezoidalprofile.h"

namespace {

constexpr quint8 kNode = 3;
// The joint's static friction holds it up to 93 units from a position it is commanded to.
constexpr qint64 kArrived = 100;

QVariantMap positionParams(int modeId, float target, int itpv, bool sync) {
    const bool ip = modeId == ICtlMode::IP;
    return params({{ip ? Keys::IP::Stragety : Keys::CSP::Stragety, 0},
                   {ip ? Keys::IP::TargetPos : Keys::CSP::TargetPos, target},
                   {ip ? Keys::IP::Itpv : Keys::CSP::Itpv, itpv},
                   {ip ? Keys::IP::Vel : Keys::CSP::Vel, 200000.0f},
                   {ip ? Keys::IP::Acc : Keys::CSP::Acc, 2000000.0f},
                   {ip ? Keys::IP::Dec : Keys::CSP::Dec, 2000000.0f},
                   {ip ? Keys::IP::IsSync : Keys::CSP::IsSync, sync}});
}

QVariantMap csvParams(float target, bool sync = false) {
    return params({{Keys::CSV::Itpv, 2},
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
        points << qint32(std::trunc(profile.evaluate(float(double(t) / 1000.0)).position));
    if (endMs < 0) points << qint32(std::trunc(start));
    points << qint32(target);
    return points;
}

bool planRuns(ICtlMode* mode) {
    auto* planned = qobject_cast<ModeForPlannedPosition*>(mode);
    return planned && planned->plan() && planned->plan()->isRunning();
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
        QTRY_VERIFY_WITH_TIMEOUT(!planRuns(ctl.getMode()), 10000);
        frames += takeFrames();
        const QList<qint32> points = setPoints(frames, kNode, sync);
        QCOMPARE(points, trapezoidPoints(0, 0, 20000.9f, 2));
        QCOMPARE(syncFrames(frames), sync ? points.size() : 0);
        QCOMPARE(localInt(0x607A, 0, REVADIDA_INT32), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(jointInt(bench, kNode, 0x6064, 0) - 20000) < kArrived, 10000);

        // An update plans from where the joint stands and ticks with the new period; the drive
        // keeps the start's period, nothing is written.
        const qint64 stands = jointInt(bench, kNode, 0x6064, 0);
        QVERIFY(ctl.update(positionParams(modeId, -10000, 5, sync)));
        QCOMPARE(ctl.getState()->getState(), ICtlState::Update);
        QTRY_VERIFY_WITH_TIMEOUT(!planRuns(ctl.getMode()), 10000);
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
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(jointInt(bench, kNode, 0x6064, 0) + 10000) < kArrived, 10000);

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
        QCOMPARE(revadida_getActualPos(0, kNode, &position, 100), 0);
        QVERIFY(setPoints(takeFrames(), kNode, sync).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(jointInt(bench, kNode, 0x606C, 0) == 0, 10000);
        const qint64 rests = jointInt(bench, kNode, 0x6064, 0);
        QVERIFY2(rests > before + 1000 && rests < 1000000, qPrintable(QString::number(rests)));
        QTRY_COMPARE(infos.size(), 1);
        QCOMPARE(infos.first().first().toString(), QStringLiteral("控制停止!"));
        QVERIFY(bench.presenter().presented().isEmpty());
    }

    void cyclicVelocityRampsToTheBandOfItsTarget() {
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        ControlUnderTest ctl;
        QVERIFY(ctl.setMode(ICtlMode::CSV));
        auto* mode = qobject_cast<ModeForCSV*>(ctl.getMode());
        QVERIFY(mode);
        takeFrames();

        // From standing up to 20000: the last set-point lies within 100 of the target.
        QVERIFY(ctl.start(csvParams(20000, false)));
        QList<CanMsgRecord> frames = takeFrames();
        QCOMPARE(sdoWrites(frames, kNode),
                 streamingSetUp(9, 2, false, "60FF0020") + enabledAt("60FF:0=0"));
        QTRY_VERIFY_WITH_TIMEOUT(!mode->isStreaming(), 10000);
        frames += takeFrames();
        QList<qint32> ramp = setPoints(frames, kNode, false);
        QCOMPARE(syncFrames(frames), 0);
        QVERIFY(ramp.size() > 2);
        QCOMPARE(ramp.first(), 0);
        for (int k = 1; k < ramp.size(); ++k) QVERIFY(ramp[k] > ramp[k - 1]);
        QVERIFY(ramp.last() >= 19900 && ramp.last() <= 20000);
        QVERIFY(ramp[ramp.size() - 2] < 19900);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(jointInt(bench, kNode, 0x606C, 0) - ramp.last()) <= 2000,
                                 10000);

        // To 0 from the moving joint: the band, then the exact 0 (its profile never ends). The
        // update writes nothing: SYNC frames follow, the joint keeps its transmission type.
        QVERIFY(ctl.update(csvParams(0, true)));
        QTRY_VERIFY_WITH_TIMEOUT(!mode->isStreaming(), 10000);
        frames = takeFrames();
        QVERIFY(sdoWrites(frames, kNode).isEmpty());
        ramp = setPoints(frames, kNode, true);
        QVERIFY(ramp.size() > 3);
        for (int k = 1; k < ramp.size() - 1; ++k) QVERIFY(ramp[k] < ramp[k - 1]);
        QVERIFY(qAbs(ramp.first() - 20000) <= 2000);
        QVERIFY(ramp[ramp.size() - 2] <= 100 && ramp[ramp.size() - 2] >= 0);
        QCOMPARE(ramp.last(), 0);
        QCOMPARE(jointInt(bench, kNode, 0x1400, 2), 0xFF);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(jointInt(bench, kNode, 0x606C, 0)) <= 2000, 10000);

        // To the other sign through 0: ends within 100 of the target, no exact target.
        QVERIFY(ctl.update(csvParams(-15000)));
        QTRY_VERIFY_WITH_TIMEOUT(!mode->isStreaming(), 10000);
        ramp = setPoints(takeFrames(), kNode, false);
        QVERIFY(ramp.size() > 2);
        QVERIFY(ramp.last() <= -14900 && ramp.last() >= -15000);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(jointInt(bench, kNode, 0x606C, 0) + 15000) <= 2000, 10000);
        QCOMPARE(localInt(0x60FF, 0, REVADIDA_INT32), ramp.last());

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

    void cyclicTorqueRampsToItsExactTarget_data() {
        QTest::addColumn<float>("target");
        QTest::addColumn<float>("slope");
        QTest::addColumn<int>("itpv");
        QTest::addColumn<QList<qint32>>("expected");  // after the start torque 0 ramp, if any
        QList<qint32> rising;
        for (int k = 0; k <= 40; ++k) rising << qint32(std::trunc(2.5 * k));
        rising << 100;
        QTest::newRow("rising 2.5 per tick, then the target") << 100.0f << 250.0f << 10 << rising;
        QList<qint32> falling;
        for (int k = 0; k <= 25; ++k) falling << qint32(std::trunc(-2.0 * k));
        falling << -50;
        QTest::newRow("negative slope falls by its magnitude") << -50.0f << -400.0f << 5 << falling;
        QTest::newRow("slope 0 is a step") << 80.0f << 0.0f << 5 << QList<qint32>{0, 80};
        QTest::newRow("target at the start: two set-points")
            << 0.0f << 100.0f << 5 << QList<qint32>{0, 0};
        QTest::newRow("target beyond int16 clamped, never wrapped")
            << 40000.0f << 0.0f << 5 << QList<qint32>{0, 32767};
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
        QTRY_VERIFY_WITH_TIMEOUT(!mode->isStreaming(), 10000);
        const QList<CanMsgRecord> frames = takeFrames();
        QCOMPARE(sdoWrites(frames, kNode),
                 streamingSetUp(0xA, itpv, true, "60710010") + enabledAt("6071:0=0"));
        QCOMPARE(setPoints(frames, kNode, true, 2), expected);
        QCOMPARE(syncFrames(frames), expected.size());
        QCOMPARE(localInt(0x6071, 0, REVADIDA_INT16), qint64(expected.last()));
        // The joint's torque demand follows.
        QTRY_COMPARE_WITH_TIMEOUT(jointInt(bench, kNode, 0x6074, 0), qint64(expected.last()),
                                  10000);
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
        QVERIFY(ctl.start(cstParams(50, 0, 2)));
        QTRY_VERIFY_WITH_TIMEOUT(!mode->isStreaming() && jointInt(bench, kNode, 0x6077, 0) == 50,
                                 10000);
        takeFrames();

        // From the joint's torque, written nowhere but in the stream.
        QVERIFY(ctl.update(cstParams(-30, 400, 5)));
        QTRY_VERIFY_WITH_TIMEOUT(!mode->isStreaming(), 10000);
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
        QCOMPARE(revadida_getActualPos(0, kNode, &position, 100), 0);
        const QList<CanMsgRecord> after = takeFrames();
        QCOMPARE(setPointCount(after, kNode), 0);
        QVERIFY(sdoWrites(after, kNode).isEmpty());
        QVERIFY(bench.presenter().presented().isEmpty());
    }
};

VK_QTEST_MAIN(StreamingModesTest)
#include "streamingmodes_test.moc"
