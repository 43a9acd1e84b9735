// What the control modes refuse and where they stop. Bad inputs (acceleration or deceleration not
// above 0, NaN and unusable positions, streaming periods outside 1..255, impedance values that are
// not finite) are refused before anything goes on the bus, with the log line, one "执行失败" and
// false; a refused update leaves a running stream as it was. A step the joint refuses ends the
// operation there: its call is named in the log, one "执行失败" is shown, the steps before stay
// written on the joint and nothing after them is sent.
#include <QSignalSpy>
#include <QTest>
#include <limits>

#include "ctlmodetestsupport.h"
#include "mitlimits.h"
#include "modeformit.h"
#include "sharedtables.h"

namespace {

constexpr quint8 kNode = 3;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

QVariantMap goodParams(int modeId) {
    switch (modeId) {
        case ICtlMode::PP:
            return params({{Keys::PP::TargetPos, 1000},
                           {Keys::PP::Vel, 100000},
                           {Keys::PP::Acc, 1000000},
                           {Keys::PP::Dec, 1000000}});
        case ICtlMode::PV:
            return params(
                {{Keys::PV::TargetVel, 1000}, {Keys::PV::Acc, 1000}, {Keys::PV::Dec, 1000}});
        case ICtlMode::PT:
            return params({{Keys::PT::TargetTor, 10}, {Keys::PT::Slope, 100}});
        default:
            return params({{Keys::MIT::Itpv, 2},
                           {Keys::MIT::TargetPos, 0.1},
                           {Keys::MIT::Vel, 1},
                           {Keys::MIT::Acc, 5},
                           {Keys::MIT::Dec, 5},
                           {Keys::MIT::Tor, 0},
                           {Keys::MIT::KP, 10},
                           {Keys::MIT::KD, 1}});
    }
}

QVariantMap with(int modeId, const QString& key, const QVariant& value) {
    QVariantMap map = goodParams(modeId);
    map.insert(key, value);
    return map;
}

}  // namespace

class ModeInputsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initCore(); }

    void badInputsAreRefusedBeforeAnythingIsSent_data() {
        QTest::addColumn<int>("modeId");
        QTest::addColumn<QVariantMap>("given");
        const int pp = ICtlMode::PP, pv = ICtlMode::PV, pt = ICtlMode::PT, mit = ICtlMode::MIT;
        QTest::newRow("PP acceleration 0") << pp << with(pp, Keys::PP::Acc, 0);
        QTest::newRow("PP deceleration negative") << pp << with(pp, Keys::PP::Dec, -5);
        QTest::newRow("PP acceleration missing") << pp << [] {
            QVariantMap map = goodParams(ICtlMode::PP);
            map.remove(Keys::PP::Acc);
            return map;
        }();
        QTest::newRow("PP velocity NaN") << pp << with(pp, Keys::PP::Vel, kNaN);
        QTest::newRow("PP position NaN") << pp << with(pp, Keys::PP::TargetPos, kNaN);
        QTest::newRow("PP position beyond int32") << pp << with(pp, Keys::PP::TargetPos, 3e9);
        QTest::newRow("PP position -infinity") << pp << with(pp, Keys::PP::TargetPos, -kInf);
        QTest::newRow("PV acceleration 0") << pv << with(pv, Keys::PV::Acc, 0);
        QTest::newRow("PV deceleration text 0") << pv << with(pv, Keys::PV::Dec, "abc");
        QTest::newRow("PV velocity NaN") << pv << with(pv, Keys::PV::TargetVel, kNaN);
        QTest::newRow("PT torque NaN") << pt << with(pt, Keys::PT::TargetTor, kNaN);
        QTest::newRow("PT slope NaN") << pt << with(pt, Keys::PT::Slope, kNaN);
        QTest::newRow("MIT period 0") << mit << with(mit, Keys::MIT::Itpv, 0);
        QTest::newRow("MIT period negative") << mit << with(mit, Keys::MIT::Itpv, -1);
        QTest::newRow("MIT period 256") << mit << with(mit, Keys::MIT::Itpv, 256);
        QTest::newRow("MIT period 2^32 + 5") << mit << with(mit, Keys::MIT::Itpv, (1LL << 32) + 5);
        QTest::newRow("MIT period 1e10") << mit << with(mit, Keys::MIT::Itpv, 1e10);
        QTest::newRow("MIT period missing") << mit << [] {
            QVariantMap map = goodParams(ICtlMode::MIT);
            map.remove(Keys::MIT::Itpv);
            return map;
        }();
        QTest::newRow("MIT acceleration 0") << mit << with(mit, Keys::MIT::Acc, 0);
        QTest::newRow("MIT deceleration negative") << mit << with(mit, Keys::MIT::Dec, -1);
        QTest::newRow("MIT velocity negative") << mit << with(mit, Keys::MIT::Vel, -1);
        QTest::newRow("MIT target NaN") << mit << with(mit, Keys::MIT::TargetPos, kNaN);
        QTest::newRow("MIT torque infinite") << mit << with(mit, Keys::MIT::Tor, kInf);
        QTest::newRow("MIT stiffness beyond float") << mit << with(mit, Keys::MIT::KP, 1e300);
        QTest::newRow("MIT damping NaN") << mit << with(mit, Keys::MIT::KD, kNaN);
    }

    void badInputsAreRefusedBeforeAnythingIsSent() {
        QFETCH(int, modeId);
        QFETCH(QVariantMap, given);
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        ControlUnderTest ctl;
        QVERIFY(ctl.setMode(modeId));
        LogRecorder log("app");
        takeFrames();

        QVERIFY(!ctl.start(given));
        QCOMPARE(ctl.getState()->getState(), ICtlState::Stop);
        QVERIFY(sentOnly(takeFrames()).isEmpty());
        QCOMPARE(log.count("refused"), 1);
        QTRY_COMPARE(bench.presenter().texts(), QStringList{"执行失败"});
    }

    void aRefusedUpdateLeavesTheRunningMotion_data() {
        QTest::addColumn<int>("modeId");
        QTest::addColumn<QVariantMap>("given");
        QTest::newRow("PP deceleration 0")
            << int(ICtlMode::PP) << with(ICtlMode::PP, Keys::PP::Dec, 0);
        QTest::newRow("MIT period 0")
            << int(ICtlMode::MIT) << with(ICtlMode::MIT, Keys::MIT::Itpv, 0);
        QTest::newRow("MIT acceleration 0")
            << int(ICtlMode::MIT) << with(ICtlMode::MIT, Keys::MIT::Acc, 0);
    }

    void aRefusedUpdateLeavesTheRunningMotion() {
        QFETCH(int, modeId);
        QFETCH(QVariantMap, given);
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        ControlUnderTest ctl;
        QVERIFY(ctl.setMode(modeId));
        QVERIFY(ctl.start(goodParams(modeId)));
        takeFrames();

        QVERIFY(!ctl.update(given));
        QCOMPARE(ctl.getState()->getState(), ICtlState::Run);
        QVERIFY(sdoWrites(takeFrames(), kNode).isEmpty());
        QTRY_COMPARE(bench.presenter().texts(), QStringList{"执行失败"});
        if (auto* mit = qobject_cast<ModeForMIT*>(ctl.getMode())) {
            QVERIFY(mit->isStreaming());
            takeFrames();
            QList<CanMsgRecord> frames;
            QTRY_VERIFY((frames += takeFrames(), !sentOn(frames, 0x200 + kNode, 8).isEmpty()));
        }
        QVERIFY(ctl.stop());
    }

    void aFailedStepStopsTheOperationThere_data() {
        QTest::addColumn<int>("modeId");
        QTest::addColumn<bool>("update");  // else start
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QStringList>("written");
        const int pp = ICtlMode::PP, pv = ICtlMode::PV, pt = ICtlMode::PT, mit = ICtlMode::MIT;
        QTest::newRow("PP operation mode") << pp << false << "abort 0x6060"
                                           << "setOperateMode" << QStringList{"6060:0=1"};
        QTest::newRow("PP acceleration")
            << pp << false << "abort 0x6083"
            << "setProfileAcceleration"
            << QStringList{"6060:0=1", "1019:0=0", "6081:0=186A0", "6083:0=F4240"};
        QTest::newRow("PP first control word")
            << pp << false << "abort 0x6040"
            << "setControlword" << QStringList{"6060:0=1",     "1019:0=0",     "6081:0=186A0",
                                               "6083:0=F4240", "6084:0=F4240", "6040:0=6"};
        QTest::newRow("PP target after enabling")
            << pp << false << "abort 0x607A"
            << "setTargetPos"
            << QStringList{"6060:0=1", "1019:0=0", "6081:0=186A0", "6083:0=F4240", "6084:0=F4240",
                           "6040:0=6", "6040:0=7", "6040:0=F",     "607A:0=3E8"};
        QTest::newRow("PP update, SYNC counter")
            << pp << true << "abort 0x1019"
            << "setSyncCounter" << QStringList{"6060:0=1", "1019:0=0"};
        QTest::newRow("PV target velocity")
            << pv << false << "abort 0x60FF"
            << "setTargetVelocity"
            << QStringList{"6060:0=3", "1019:0=0", "6083:0=3E8", "6084:0=3E8",
                           "6040:0=6", "6040:0=7", "60FF:0=3E8"};
        QTest::newRow("PT slope") << pt << false << "abort 0x6087"
                                  << "setTorqueSlope"
                                  << QStringList{"6060:0=4", "1019:0=0", "6087:0=64"};
        QTest::newRow("PT update, target torque")
            << pt << true << "abort 0x6071"
            << "setTargetTorque" << QStringList{"6060:0=4", "1019:0=0", "6087:0=64", "6071:0=A"};
        QTest::newRow("MIT limit V_MAX") << mit << false << "abort 0x2143"
                                         << "getMitVMax" << QStringList{};
        // The RPDO1 set-up of the impedance mode, write by write.
        const QStringList setUp{"6060:0=B", "60C2:1=2",  "1019:0=0",        "1400:1=80000203",
                                "1600:0=0", "1400:2=FF", "1600:1=21300020", "1600:2=21310020",
                                "1600:0=2", "1400:1=203"};
        QTest::newRow("MIT interpolation period")
            << mit << false << "abort 0x60C2"
            << "setInterpolationTimePeriodValue" << QStringList(setUp.mid(0, 2));
        QTest::newRow("MIT mapping") << mit << false << "abort 0x1600:1"
                                     << "setRPDOMapped" << QStringList(setUp.mid(0, 7));
        QTest::newRow("MIT actual position") << mit << false << "abort 0x6064"
                                             << "getActualPos" << setUp;
        QTest::newRow("MIT counts per turn") << mit << false << "abort 0x6091:2"
                                             << "getGearRatioShaftRevolutions" << setUp;
        QTest::newRow("MIT counts per turn 0") << mit << false << ""
                                               << "0x6091:2 is 0" << setUp;
        QTest::newRow("MIT enabling") << mit << false << "abort 0x6040"
                                      << "setControlword" << setUp + QStringList{"6040:0=6"};
        QTest::newRow("MIT update, actual position") << mit << true << "abort 0x6064"
                                                     << "getActualPos" << QStringList{};
    }

    void aFailedStepStopsTheOperationThere() {
        QFETCH(int, modeId);
        QFETCH(bool, update);
        QFETCH(QString, fault);
        QFETCH(QString, logged);
        QFETCH(QStringList, written);
        std::vector<std::string> args{"--joints", "0:3"};
        if (fault.isEmpty()) args.insert(args.end(), {"--set", "0x6091:2=0"});
        QtTestBench bench(args);
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        for (int i = 0; i < mitlimits::kCount; ++i) mitlimits::value(i).store(99.0f);
        ControlUnderTest ctl;
        QVERIFY(ctl.setMode(modeId));
        if (update) QVERIFY(ctl.start(goodParams(modeId)));
        if (!fault.isEmpty()) {
            const std::string command = "joint bus=0 node=3 " + fault.toStdString();
            QVERIFY(bench.sim().control(command).rfind("ok", 0) == 0);
        }
        LogRecorder log("app");
        takeFrames();

        QVERIFY(update ? !ctl.update(goodParams(modeId)) : !ctl.start(goodParams(modeId)));
        QCOMPARE(ctl.getState()->getState(), update ? ICtlState::Run : ICtlState::Stop);
        const QList<CanMsgRecord> frames = takeFrames();
        QCOMPARE(sdoWrites(frames, kNode), written);
        QCOMPARE(log.messages().size(), 1);
        QVERIFY2(log.messages().first().contains(logged), qPrintable(log.messages().first()));
        if (!logged.startsWith("0x")) QCOMPARE(log.count("failed to revadida_" + logged), 1);
        QTRY_COMPARE(bench.presenter().texts(), QStringList{"执行失败"});
        // Nothing is streamed after a failure; a failed update has ended the stream.
        QVERIFY(sentOn(frames, 0x200 + kNode, 8).isEmpty() || update);
        if (auto* mit = qobject_cast<ModeForMIT*>(ctl.getMode())) QVERIFY(!mit->isStreaming());
        // The limits read before a failed limit read are new, the rest keep what they held.
        if (logged == "getMitVMax") {
            const QList<float> expected{-12.5f, 12.5f, -30.0f, 99, 99, 99, 99, 99, 99, 99};
            for (int i = 0; i < mitlimits::kCount; ++i)
                QCOMPARE(mitlimits::value(i).load(), expected[i]);
        }
        // Steps before the failure stay in effect on the joint.
        if (modeId == ICtlMode::PP && logged == "setTargetPos")
            QCOMPARE(jointInt(bench, kNode, 0x6041, 0) & 0x6F, 0x27);
        if (update) ctl.stop();
    }
};

VK_QTEST_MAIN(ModeInputsTest)
#include "modeinputs_test.moc"
