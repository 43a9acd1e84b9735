// Profile position, velocity and torque through the motor control against a simulated joint:
// the objects and control words each start and update writes, in order, with the 2 ms pauses
// after each control word; the joint reaching the target position, velocity or torque; the
// conversions of accepted values (truncation toward zero, the largest unsigned value whole) into
// the joint's and the master's objects (values that do not fit are refused: modeinputs_test);
// and the stop's control word 7 with its "控制停止!".
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include "ctlmodetestsupport.h"
#include "sharedtables.h"

namespace {

// The node of the one joint the bench creates with "--joints 0:3".
constexpr quint8 kNode = 3;
// Least pause, in ms, after each control word; checked both by elapsed time and by the gaps
// between control-word frames.
constexpr int kPauseMs = 2;

// Vel 500000 and Acc and Dec 4000000 show up in the expected writes as 7A120 and 3D0900.
QVariantMap ppParams(float target, bool relative, bool immediately) {
    return params({{Keys::PP::TargetPos, target},
                   {Keys::PP::Vel, 500000.0f},
                   {Keys::PP::Acc, 4000000.0f},
                   {Keys::PP::Dec, 4000000.0f},
                   {Keys::PP::IsRelative, relative},
                   {Keys::PP::IdImediately, immediately}});
}

// Masks the value to its low bits before formatting, so a negative shows the pattern the SDO
// carries: hex(-20000, 32) gives FFFFB1E0.
QString hex(qint64 value, int bits) {
    return QString::number(quint64(value) & ((quint64(1) << bits) - 1), 16).toUpper();
}

}  // namespace

class ProfileModesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initCore(); }

    // Each row's word adds 0x20 for an immediate change and 0x40 for a relative target to 0xF: F,
    // 2F, 4F, 6F.
    void profilePositionStartsUpdatesAndStops_data() {
        QTest::addColumn<bool>("relative");
        QTest::addColumn<bool>("immediately");
        QTest::addColumn<QString>("word");
        QTest::newRow("absolute, queued") << false << false << "F";
        QTest::newRow("absolute, immediately") << false << true << "2F";
        QTest::newRow("relative, queued") << true << false << "4F";
        QTest::newRow("relative, immediately") << true << true << "6F";
    }

    void profilePositionStartsUpdatesAndStops() {
        QFETCH(bool, relative);
        QFETCH(bool, immediately);
        QFETCH(QString, word);
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        ControlUnderTest ctl;
        QSignalSpy infos(&ctl, &IManager::info);
        // Drains the frames sent so far, so the next take holds only what the start sent.
        takeFrames();

        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(ctl.start(ppParams(50000.7f, relative, immediately)));
        // Four control words, each followed by its pause.
        QVERIFY(elapsed.elapsed() >= 4 * kPauseMs);
        QCOMPARE(ctl.getState()->getState(), ICtlState::Run);
        QList<CanMsgRecord> frames = takeFrames();
        // The word with bit 4 set raises the new set-point: F becomes 1F, 6F becomes 7F.
        const QString newSetPoint = hex(word.toUInt(nullptr, 16) | 0x10, 16);
        // Mode 1, 1019 cleared, velocity, acceleration, deceleration, then 6 and 7, the word with
        // bit 4 low, the target (50000.7 truncated to C350), and bit 4 raised last.
        QCOMPARE(sdoWrites(frames, kNode),
                 (QStringList{"6060:0=1", "1019:0=0", "6081:0=7A120", "6083:0=3D0900",
                              "6084:0=3D0900", "6040:0=6", "6040:0=7", "6040:0=" + word,
                              "607A:0=C350", "6040:0=" + newSetPoint}));
        for (const int gap : controlWordGapsMs(frames, kNode)) QVERIFY(gap >= kPauseMs);
        // The local copy holds the truncated target, and 60FF the 500000 given as Vel.
        QCOMPARE(localInt(0x607A, 0, REVADIDA_INT32), 50000);
        QCOMPARE(localInt(0x60FF, 0, REVADIDA_INT32), 500000);
        // The joint took the set-point (bit 12) and arrives.
        QTRY_VERIFY_WITH_TIMEOUT(targetReached(bench, kNode), 10000);
        QVERIFY(jointInt(bench, kNode, 0x6041, 0) & 0x1000);
        // Bit 12 of the status word (6041) marks the set-point taken; the position (6064) must
        // land within 500 of the target.
        QVERIFY(qAbs(jointInt(bench, kNode, 0x6064, 0) - 50000) <= 500);

        // An update hands over the next target without 6 and 7; bit 4 goes low first.
        QVERIFY(ctl.update(ppParams(-20000.9f, relative, immediately)));
        QCOMPARE(ctl.getState()->getState(), ICtlState::Update);
        frames = takeFrames();
        // -20000.9 truncates toward zero to -20000, sent as FFFFB1E0 between the lowered and the
        // raised word.
        QCOMPARE(
            sdoWrites(frames, kNode),
            (QStringList{"6060:0=1", "1019:0=0", "6081:0=7A120", "6083:0=3D0900", "6084:0=3D0900",
                         "6040:0=" + word, "607A:0=FFFFB1E0", "6040:0=" + newSetPoint}));
        for (const int gap : controlWordGapsMs(frames, kNode)) QVERIFY(gap >= kPauseMs);
        // A relative target adds to the first one (50000 - 20000 = 30000); an absolute one is
        // -20000 itself.
        const qint64 second = relative ? 30000 : -20000;
        QTRY_VERIFY_WITH_TIMEOUT(
            targetReached(bench, kNode) && qAbs(jointInt(bench, kNode, 0x6064, 0) - second) <= 500,
            10000);

        QVERIFY(ctl.stop());
        // The stop sends control word 7 alone; it reports through one info signal, and the
        // presenter shows nothing.
        QCOMPARE(sdoWrites(takeFrames(), kNode), QStringList{"6040:0=7"});
        QTRY_COMPARE(infos.size(), 1);
        QCOMPARE(infos.first().first().toString(), QStringLiteral("控制停止!"));
        QVERIFY(bench.presenter().presented().isEmpty());
    }

    void velocityAndTorqueReachTheirSetPoints_data() {
        QTest::addColumn<int>("modeId");
        QTest::addColumn<QVariantMap>("startParams");
        QTest::addColumn<QStringList>("startWrites");
        QTest::addColumn<QVariantMap>("updateParams");
        QTest::addColumn<QStringList>("updateWrites");
        QTest::addColumn<int>("reached");  // object holding what the joint reached
        QTest::addColumn<int>("startValue");
        QTest::addColumn<int>("updateValue");
        QTest::addColumn<int>("tolerance");
        // PV writes mode 3, 1000000 as F4240 and 100000.9 truncated to 186A0; the update changes
        // Acc to 1E8480 and sends -50000 as FFFF3CB0, with no 6 and 7.
        QTest::newRow("profile velocity")
            << int(ICtlMode::PV)
            << params({{Keys::PV::Acc, 1000000},
                       {Keys::PV::Dec, 1000000},
                       {Keys::PV::TargetVel, 100000.9}})
            << QStringList{"6060:0=3", "1019:0=0", "6083:0=F4240", "6084:0=F4240",
                           "6040:0=6", "6040:0=7", "60FF:0=186A0", "6040:0=F"}
            << params({{Keys::PV::Acc, 2000000},
                       {Keys::PV::Dec, 1000000},
                       {Keys::PV::TargetVel, -50000}})
            << QStringList{"6060:0=3",     "1019:0=0",        "6083:0=1E8480",
                           "6084:0=F4240", "60FF:0=FFFF3CB0", "6040:0=F"}
            << 0x606C << 100000 << -50000 << 2000;
        // PT writes mode 4, slope 1000 as 3E8 and 100.9 truncated to 64; -50.9 becomes -50, FFCE
        // in 16 bits. A tolerance of 0 requires the torque demand (6074) to match exactly.
        QTest::newRow("profile torque")
            << int(ICtlMode::PT) << params({{Keys::PT::Slope, 1000}, {Keys::PT::TargetTor, 100.9}})
            << QStringList{"6060:0=4", "1019:0=0",  "6087:0=3E8", "6040:0=6",
                           "6040:0=7", "6071:0=64", "6040:0=F"}
            << params({{Keys::PT::Slope, 500}, {Keys::PT::TargetTor, -50.9}})
            << QStringList{"6060:0=4", "1019:0=0", "6087:0=1F4", "6071:0=FFCE", "6040:0=F"}
            << 0x6074 << 100 << -50 << 0;
    }

    void velocityAndTorqueReachTheirSetPoints() {
        QFETCH(int, modeId);
        QFETCH(QVariantMap, startParams);
        QFETCH(QStringList, startWrites);
        QFETCH(QVariantMap, updateParams);
        QFETCH(QStringList, updateWrites);
        QFETCH(int, reached);
        QFETCH(int, startValue);
        QFETCH(int, updateValue);
        QFETCH(int, tolerance);
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        ControlUnderTest ctl;
        QVERIFY(ctl.setMode(modeId));
        // 60FF is read as 32 bits and 6071 as 16, so a negative torque such as -50 comes back with
        // its sign rather than as 65486.
        const quint16 target = modeId == ICtlMode::PV ? 0x60FF : 0x6071;
        const revadida_DataType type = modeId == ICtlMode::PV ? REVADIDA_INT32 : REVADIDA_INT16;
        takeFrames();

        QVERIFY(ctl.start(startParams));
        QList<CanMsgRecord> frames = takeFrames();
        QCOMPARE(sdoWrites(frames, kNode), startWrites);
        for (const int gap : controlWordGapsMs(frames, kNode)) QVERIFY(gap >= kPauseMs);
        QCOMPARE(localInt(target, 0, type), qint64(startValue));
        QTRY_VERIFY_WITH_TIMEOUT(
            targetReached(bench, kNode) &&
                qAbs(jointInt(bench, kNode, quint16(reached), 0) - startValue) <= tolerance,
            10000);

        QVERIFY(ctl.update(updateParams));
        QCOMPARE(sdoWrites(takeFrames(), kNode), updateWrites);
        QCOMPARE(localInt(target, 0, type), qint64(updateValue));
        QTRY_VERIFY_WITH_TIMEOUT(
            targetReached(bench, kNode) &&
                qAbs(jointInt(bench, kNode, quint16(reached), 0) - updateValue) <= tolerance,
            10000);
        QVERIFY(ctl.stop());
        QCOMPARE(sdoWrites(takeFrames(), kNode), QStringList{"6040:0=7"});
        QVERIFY(bench.presenter().presented().isEmpty());
    }

    void acceptedValuesAreConverted_data() {
        QTest::addColumn<int>("modeId");
        QTest::addColumn<QVariantMap>("given");
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("localIndex");  // 0: no local mirror looked at
        QTest::addColumn<int>("localValue");
        // Every row starts from an absolute, immediate PP map; the lambda takes the map by value,
        // so each row changes one key in its own copy and pp stays as it was.
        const QVariantMap pp = ppParams(0, false, true);
        const auto with = [](QVariantMap map, const QString& key, const QVariant& value) {
            map.insert(key, value);
            return map;
        };
        // 1000.7 becomes 1000 (3E8) and -1000.7 becomes -1000 (FFFFFC18); both round toward zero,
        // not down.
        QTest::newRow("PP position truncated")
            << int(ICtlMode::PP) << with(pp, Keys::PP::TargetPos, 1000.7) << "607A:0=3E8" << 0x607A
            << 1000;
        QTest::newRow("PP negative position truncated")
            << int(ICtlMode::PP) << with(pp, Keys::PP::TargetPos, -1000.7) << "607A:0=FFFFFC18"
            << 0x607A << -1000;
        // Text is taken as a real and truncated: "1234.9" becomes 1234, written 4D2.
        QTest::newRow("PP position as text")
            << int(ICtlMode::PP) << with(pp, Keys::PP::TargetPos, "1234.9") << "607A:0=4D2"
            << 0x607A << 1234;
        // 4294967295 is too large for int32 yet arrives as FFFFFFFF; no local copy is checked for
        // it.
        QTest::newRow("PP velocity up to 2^32 - 1 arrives whole")
            << int(ICtlMode::PP) << with(pp, Keys::PP::Vel, 4294967295.0) << "6081:0=FFFFFFFF" << 0
            << 0;
        const QVariantMap pv = params({{Keys::PV::Acc, 1000}, {Keys::PV::Dec, 1000}});
        QTest::newRow("PV velocity truncated")
            << int(ICtlMode::PV) << with(pv, Keys::PV::TargetVel, -1500.9) << "60FF:0=FFFFFA24"
            << 0x60FF << -1500;
        // A target velocity of 0 is accepted and written as 0, not refused.
        QTest::newRow("PV velocity 0 enables standing still")
            << int(ICtlMode::PV) << with(pv, Keys::PV::TargetVel, 0) << "60FF:0=0" << 0x60FF << 0;
        const QVariantMap pt = params({{Keys::PT::Slope, 100}});
        // 120.9 becomes 120 (78); -120.9 becomes -120, FF88 in the 16-bit torque object.
        QTest::newRow("PT torque truncated")
            << int(ICtlMode::PT) << with(pt, Keys::PT::TargetTor, 120.9) << "6071:0=78" << 0x6071
            << 120;
        QTest::newRow("PT negative torque truncated")
            << int(ICtlMode::PT) << with(pt, Keys::PT::TargetTor, -120.9) << "6071:0=FF88" << 0x6071
            << -120;
    }

    void acceptedValuesAreConverted() {
        QFETCH(int, modeId);
        QFETCH(QVariantMap, given);
        QFETCH(QString, written);
        QFETCH(int, localIndex);
        QFETCH(int, localValue);
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        ControlUnderTest ctl;
        QVERIFY(ctl.setMode(modeId));
        takeFrames();
        QVERIFY(ctl.start(given));
        // Only the one converted write matters here, so its presence is checked, not the whole
        // sequence.
        QVERIFY(sdoWrites(takeFrames(), kNode).contains(written));
        if (localIndex != 0) {
            // 6071 is read with the 16-bit type, every other object with the 32-bit one.
            QCOMPARE(localInt(quint16(localIndex), 0,
                              localIndex == 0x6071 ? REVADIDA_INT16 : REVADIDA_INT32),
                     qint64(localValue));
        }
        QVERIFY(ctl.stop());
        QVERIFY(bench.presenter().presented().isEmpty());
    }
};

VK_QTEST_MAIN(ProfileModesTest)
#include "profilemodes_test.moc"
