// What the control modes refuse and where they stop. Bad inputs (acceleration or deceleration not
// above 0, NaN and unusable positions, streaming periods outside 1..255, impedance values that are
// not finite, torque slopes that are no ramp) are refused before anything goes on the bus, with
// the log line, one "执行失败" and false; a refused update leaves a running stream as it was. A
// step the joint refuses ends the operation there: its call is named in the log, one "执行失败"
// is shown, the steps before stay written on the joint and nothing after them is sent.
#include <QSignalSpy>
#include <QTest>
#include <limits>

#include "ctlmodetestsupport.h"
#include "mitlimits.h"
#include "modeforcst.h"
#include "modeforcsv.h"
#include "modeformit.h"
#include "modeforplannedposition.h"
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
        // The sines stream until they are stopped.
        case ICtlMode::IP:
            return params({{Keys::IP::Stragety, 1},
                           {Keys::IP::Itpv, 2},
                           {Keys::IP::HZ, 1},
                           {Keys::IP::FZ, 1000}});
        case ICtlMode::CSP:
            return params({{Keys::CSP::Stragety, 1},
                           {Keys::CSP::Itpv, 2},
                           {Keys::CSP::HZ, 1},
                           {Keys::CSP::FZ, 1000}});
        case ICtlMode::CSV:
            return params({{Keys::CSV::Itpv, 2},
                           {Keys::CSV::Acc, 1000},
                           {Keys::CSV::Dec, 1000},
                           {Keys::CSV::TargetVel, 1000}});
        case ICtlMode::CST:
            return params(
                {{Keys::CST::Itpv, 2}, {Keys::CST::TargetTor, 10}, {Keys::CST::Slope, 100}});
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

// A trapezoid of the interpolated (IP) or cyclic synchronous position mode, one value replaced.
QVariantMap trapezoid(int modeId, const QString& key, const QVariant& value) {
    const bool ip = modeId == ICtlMode::IP;
    QVariantMap map = params({{ip ? Keys::IP::Stragety : Keys::CSP::Stragety, 0},
                              {ip ? Keys::IP::Itpv : Keys::CSP::Itpv, 2},
                              {ip ? Keys::IP::TargetPos : Keys::CSP::TargetPos, 1000},
                              {ip ? Keys::IP::Vel : Keys::CSP::Vel, 10000},
                              {ip ? Keys::IP::Acc : Keys::CSP::Acc, 100000},
                              {ip ? Keys::IP::Dec : Keys::CSP::Dec, 100000}});
    map.insert(key, value);
    return map;
}

// The mode streams set-points now.
bool streams(ICtlMode* mode) {
    if (auto* mit = qobject_cast<ModeForMIT*>(mode)) return mit->isStreaming();
    if (auto* csv = qobject_cast<ModeForCSV*>(mode)) return csv->isStreaming();
    if (auto* cst = qobject_cast<ModeForCST*>(mode)) return cst->isStreaming();
    auto* planned = qobject_cast<ModeForPlannedPosition*>(mode);
    return planned && planned->plan() && planned->plan()->isRunning();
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
        const int ip = ICtlMode::IP;
        const int csp = ICtlMode::CSP;
        const int csv = ICtlMode::CSV;
        const int cst = ICtlMode::CST;
        QTest::newRow("IP strategy 2") << ip << with(ip, Keys::IP::Stragety, 2);
        QTest::newRow("IP strategy -1") << ip << with(ip, Keys::IP::Stragety, -1);
        QTest::newRow("IP period 0") << ip << with(ip, Keys::IP::Itpv, 0);
        QTest::newRow("IP period 300, beyond the drive's 8 bits")
            << ip << with(ip, Keys::IP::Itpv, 300);
        QTest::newRow("IP sine frequency infinite") << ip << with(ip, Keys::IP::HZ, kInf);
        QTest::newRow("IP trapezoid acceleration 0") << ip << trapezoid(ip, Keys::IP::Acc, 0);
        QTest::newRow("IP trapezoid velocity negative") << ip << trapezoid(ip, Keys::IP::Vel, -1);
        QTest::newRow("IP trapezoid target NaN") << ip << trapezoid(ip, Keys::IP::TargetPos, kNaN);
        QTest::newRow("CSP strategy 2") << csp << with(csp, Keys::CSP::Stragety, 2);
        QTest::newRow("CSP period 256") << csp << with(csp, Keys::CSP::Itpv, 256);
        QTest::newRow("CSP sine amplitude NaN") << csp << with(csp, Keys::CSP::FZ, kNaN);
        QTest::newRow("CSP trapezoid deceleration negative")
            << csp << trapezoid(csp, Keys::CSP::Dec, -5);
        QTest::newRow("CSP trapezoid target beyond int32")
            << csp << trapezoid(csp, Keys::CSP::TargetPos, 3e9);
        QTest::newRow("CSV period 0") << csv << with(csv, Keys::CSV::Itpv, 0);
        QTest::newRow("CSV acceleration 0") << csv << with(csv, Keys::CSV::Acc, 0);
        QTest::newRow("CSV deceleration negative") << csv << with(csv, Keys::CSV::Dec, -1);
        QTest::newRow("CSV velocity NaN") << csv << with(csv, Keys::CSV::TargetVel, kNaN);
        QTest::newRow("CST period missing") << cst << [] {
            QVariantMap map = goodParams(ICtlMode::CST);
            map.remove(Keys::CST::Itpv);
            return map;
        }();
        QTest::newRow("CST torque NaN") << cst << with(cst, Keys::CST::TargetTor, kNaN);
        QTest::newRow("CST slope NaN") << cst << with(cst, Keys::CST::Slope, kNaN);
        // A step, not a ramp (an infinite slope once sent one set-point of the start first).
        QTest::newRow("CST slope infinite") << cst << with(cst, Keys::CST::Slope, kInf);
        QTest::newRow("CST slope 0") << cst << with(cst, Keys::CST::Slope, 0);
        QTest::newRow("CST slope negative") << cst << with(cst, Keys::CST::Slope, -100);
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
        QTest::newRow("IP strategy 2")
            << int(ICtlMode::IP) << with(ICtlMode::IP, Keys::IP::Stragety, 2);
        QTest::newRow("CSP period 0")
            << int(ICtlMode::CSP) << with(ICtlMode::CSP, Keys::CSP::Itpv, 0);
        QTest::newRow("CSV acceleration 0")
            << int(ICtlMode::CSV) << with(ICtlMode::CSV, Keys::CSV::Acc, 0);
        QTest::newRow("CST period 300")
            << int(ICtlMode::CST) << with(ICtlMode::CST, Keys::CST::Itpv, 300);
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
        // The endless streams go on.
        if (modeId == ICtlMode::MIT || modeId == ICtlMode::IP || modeId == ICtlMode::CSP) {
            QVERIFY(streams(ctl.getMode()));
            takeFrames();
            QList<CanMsgRecord> frames;
            QTRY_VERIFY((frames += takeFrames(), setPointCount(frames, kNode) > 0));
        }
        QVERIFY(ctl.stop());
    }

    void aFailedStepStopsTheOperationThere_data() {
        QTest::addColumn<int>("modeId");
        QTest::addColumn<bool>("update");  // else start
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<QString>("shown");
        const int pp = ICtlMode::PP, pv = ICtlMode::PV, pt = ICtlMode::PT, mit = ICtlMode::MIT;
        QTest::newRow("PP operation mode")
            << pp << false << "abort 0x6060"
            << "setOperateMode" << QStringList{"6060:0=1"} << QString("执行失败");
        QTest::newRow("PP acceleration")
            << pp << false << "abort 0x6083"
            << "setProfileAcceleration"
            << QStringList{"6060:0=1", "1019:0=0", "6081:0=186A0", "6083:0=F4240"}
            << QString("执行失败");
        QTest::newRow("PP first control word")
            << pp << false << "abort 0x6040"
            << "setControlword" << QStringList{"6060:0=1",     "1019:0=0",     "6081:0=186A0",
                                               "6083:0=F4240", "6084:0=F4240", "6040:0=6"}
            << QString("执行失败");
        QTest::newRow("PP target after enabling")
            << pp << false << "abort 0x607A"
            << "setTargetPos"
            << QStringList{"6060:0=1", "1019:0=0", "6081:0=186A0", "6083:0=F4240", "6084:0=F4240",
                           "6040:0=6", "6040:0=7", "6040:0=F",     "607A:0=3E8"}
            << QString("执行失败");
        QTest::newRow("PP update, SYNC counter")
            << pp << true << "abort 0x1019"
            << "setSyncCounter" << QStringList{"6060:0=1", "1019:0=0"} << QString("执行失败");
        QTest::newRow("PV target velocity")
            << pv << false << "abort 0x60FF"
            << "setTargetVelocity"
            << QStringList{"6060:0=3", "1019:0=0", "6083:0=3E8", "6084:0=3E8",
                           "6040:0=6", "6040:0=7", "60FF:0=3E8"}
            << QString("执行失败");
        QTest::newRow("PT slope") << pt << false << "abort 0x6087"
                                  << "setTorqueSlope"
                                  << QStringList{"6060:0=4", "1019:0=0", "6087:0=64"}
                                  << QString("执行失败");
        QTest::newRow("PT update, target torque")
            << pt << true << "abort 0x6071"
            << "setTargetTorque" << QStringList{"6060:0=4", "1019:0=0", "6087:0=64", "6071:0=A"}
            << QString("执行失败");
        QTest::newRow("MIT limit V_MAX") << mit << false << "abort 0x2143"
                                         << "getMitVMax" << QStringList{} << QString("执行失败");
        // The RPDO1 set-up of the impedance mode, write by write.
        const QStringList setUp{"6060:0=B", "60C2:1=2",  "1019:0=0",        "1400:1=80000203",
                                "1600:0=0", "1400:2=FF", "1600:1=21300020", "1600:2=21310020",
                                "1600:0=2", "1400:1=203"};
        QTest::newRow("MIT interpolation period")
            << mit << false << "abort 0x60C2"
            << "setInterpolationTimePeriodValue" << QStringList(setUp.mid(0, 2))
            << QString("执行失败");
        QTest::newRow("MIT mapping")
            << mit << false << "abort 0x1600:1"
            << "setRPDOMapped" << QStringList(setUp.mid(0, 7)) << QString("执行失败");
        QTest::newRow("MIT actual position") << mit << false << "abort 0x6064"
                                             << "getActualPos" << setUp << QString("执行失败");
        QTest::newRow("MIT counts per turn")
            << mit << false << "abort 0x6091:2"
            << "getGearRatioShaftRevolutions" << setUp << QString("执行失败");
        QTest::newRow("MIT counts per turn 0") << mit << false << ""
                                               << "0x6091:2 is 0" << setUp << QString("执行失败");
        QTest::newRow("MIT enabling")
            << mit << false << "abort 0x6040"
            << "setControlword" << setUp + QStringList{"6040:0=6"} << QString("执行失败");
        QTest::newRow("MIT update, actual position")
            << mit << true << "abort 0x6064"
            << "getActualPos" << QStringList{} << QString("执行失败");
        // Each step of the streaming set-up, with the texts of the modes that have their own.
        struct SetUpStep {
            const char* name;
            const char* fault;
            const char* call;
        };
        const SetUpStep setUpSteps[] = {
            {"operation mode", "abort 0x6060", "setOperateMode"},
            {"interpolation period", "abort 0x60C2", "setInterpolationTimePeriodValue"},
            {"SYNC counter", "abort 0x1019", "setSyncCounter"},
            {"RPDO1 invalid", "abort 0x1400:1", "setRPDOCobId"},
            {"no mapping", "abort 0x1600:0", "setRPDOMaxMappedCount"},
            {"transmission type", "abort 0x1400:2", "setRPDOTransmitType"},
            {"mapping", "abort 0x1600:1", "setRPDOMapped"},
            {"mapped count", "abort 0x1600:0 after 1", "setRPDOMaxMappedCount"},
            {"RPDO1 valid", "abort 0x1400:1 after 1", "setRPDOCobId"},
        };
        const QStringList cspTexts{
            "执行失败(设置操作模式失败)",         "执行失败(设置插补周期失败)",
            "执行失败(清空同步帧计数失败)",       "执行失败(设置RPDO CobID失败)",
            "执行失败(设置RPDO最大映射数量失败)", "执行失败(设置RPDO传输类型失败)",
            "执行失败(设置RPDO映射地址失败)",     "执行失败(设置RPDO最大映射数量失败)",
            "执行失败(有效RPDOCobid失败)"};
        const QStringList cstTexts{
            "执行失败(设置操作模式失败!)",     "执行失败(设置插补周期失败!)",
            "执行失败(清除同步帧计数失败!)",   "执行失败(无效化RPDO COBID失败!)",
            "执行失败(设置最大映射数量失败!)", "执行失败(设置传输类型失败!)",
            "执行失败(设置RPDO映射地址失败!)", "执行失败(设置RPDO最大映射数量失败!)",
            "执行失败(有效化RPDO COBID失败!)"};
        const auto streamingSetUp = [](const QString& mode, const QString& entry) {
            return QStringList{"6060:0=" + mode,  "60C2:1=2", "1019:0=0",
                               "1400:1=80000203", "1600:0=0", "1400:2=FF",
                               "1600:1=" + entry, "1600:0=1", "1400:1=203"};
        };
        const int ip = ICtlMode::IP;
        const int csp = ICtlMode::CSP;
        const int csv = ICtlMode::CSV;
        const int cst = ICtlMode::CST;
        const QStringList cspSetUp = streamingSetUp("8", "607A0020");
        const QStringList cstSetUp = streamingSetUp("A", "60710010");
        for (int k = 0; k < int(std::size(setUpSteps)); ++k) {
            const SetUpStep& step = setUpSteps[k];
            QTest::newRow(qPrintable(QStringLiteral("CSP %1").arg(step.name)))
                << csp << false << step.fault << step.call << QStringList(cspSetUp.mid(0, k + 1))
                << cspTexts[k];
            QTest::newRow(qPrintable(QStringLiteral("CST %1").arg(step.name)))
                << cst << false << step.fault << step.call << QStringList(cstSetUp.mid(0, k + 1))
                << cstTexts[k];
        }
        const QStringList cspEnabled =
            cspSetUp + QStringList{"607A:0=0", "6040:0=6", "6040:0=7", "6040:0=F"};
        QTest::newRow("CSP actual position")
            << csp << false << "abort 0x6064"
            << "getActualPos" << cspSetUp << "执行失败(获取实际位置失败)";
        QTest::newRow("CSP target position")
            << csp << false << "abort 0x607A"
            << "setTargetPos" << cspSetUp + QStringList{"607A:0=0"} << "执行失败(设置目标位置失败)";
        QTest::newRow("CSP control word 7")
            << csp << false << "abort 0x6040 after 1"
            << "setControlword" << QStringList(cspEnabled.mid(0, 12)) << "执行失败(设置控制字失败)";
        QTest::newRow("CSP actual velocity")
            << csp << false << "abort 0x606C"
            << "getActualVelocity" << cspEnabled << "执行失败(获取实际速度失败)";
        const QStringList ipSetUp = streamingSetUp("7", "60C10120");
        QTest::newRow("IP interpolation period")
            << ip << false << "abort 0x60C2"
            << "setInterpolationTimePeriodValue" << QStringList(ipSetUp.mid(0, 2))
            << QString("执行失败");
        QTest::newRow("IP control word 31, 15 stays")
            << ip << false << "abort 0x6040 after 3"
            << "setControlword"
            << ipSetUp + QStringList{"607A:0=0", "6040:0=6", "6040:0=7", "6040:0=F", "6040:0=1F"}
            << QString("执行失败");
        const QStringList csvSetUp = streamingSetUp("9", "60FF0020");
        QTest::newRow("CSV actual velocity")
            << csv << false << "abort 0x606C"
            << "getActualVelocity" << csvSetUp << QString("执行失败");
        QTest::newRow("CSV target velocity")
            << csv << false << "abort 0x60FF"
            << "setTargetVelocity" << csvSetUp + QStringList{"60FF:0=0"} << QString("执行失败");
        QTest::newRow("CST actual torque")
            << cst << false << "abort 0x6077"
            << "getActualTorque" << cstSetUp << "执行失败(获取实际力矩失败!)";
        QTest::newRow("CST target torque")
            << cst << false << "abort 0x6071"
            << "setTargetTorque" << cstSetUp + QStringList{"6071:0=0"}
            << "执行失败(设置目标力矩失败!)";
        QTest::newRow("CST control word 15")
            << cst << false << "abort 0x6040 after 2"
            << "setControlword"
            << cstSetUp + QStringList{"6071:0=0", "6040:0=6", "6040:0=7", "6040:0=F"}
            << "执行失败,设置控制字失败!";
    }

    void aFailedStepStopsTheOperationThere() {
        QFETCH(int, modeId);
        QFETCH(bool, update);
        QFETCH(QString, fault);
        QFETCH(QString, logged);
        QFETCH(QStringList, written);
        QFETCH(QString, shown);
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
        QTRY_COMPARE(bench.presenter().texts(), QStringList{shown});
        // Nothing is streamed after a failure; a failed update has ended the stream.
        QVERIFY(setPointCount(frames, kNode) == 0 || update);
        QVERIFY(!streams(ctl.getMode()));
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
