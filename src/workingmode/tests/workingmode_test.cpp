// The PDO manager and its working modes against simulated joints: the defaults without sampling
// keys, the SDO writes and NMT commands of a Custom PDO with either trigger, its data arriving,
// mappings refused before anything is sent, an abort stopping the set-up with its text, the
// Master set (TPDO4 of the Custom mode taken away, signed temperature), the Listen mode on the
// master only, and the manager's mode changes and signals.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include "coretestsetup.h"
#include "ipdomanager.h"
#include "isdomanager.h"
#include "isettings.h"
#include "sentframes.h"
#include "sharedtables.h"

// Lets PDOMapping serve as a QTest data column in the refusal test.
Q_DECLARE_METATYPE(PDOMapping)

namespace {

IPDOManager* pdoMgr() { return ControlManager::getInstance().getPDOManager(); }
ISettings* settings() { return ControlManager::getInstance().getSettings(); }

// Stores the sampling period and trigger so that a later reloadPDOConfig uses them.
void storeSampling(int periodMs, int trigerWay) {
    settings()->setValue(Keys::PDO::SamplingPeriod, periodMs);
    settings()->setValue(Keys::PDO::TrigerWay, trigerWay);
}

// A value of the master's dictionary as the plot reads it: with the type of its mapping.
QVariant mappedValue(const PDOMapEntry& entry) {
    // Reads with the entry's type, so a signed mapping such as the INT8 temperature comes back
    // negative.
    QVariant value;
    ControlManager::getInstance().getSDOManager()->readLocal(
        quint16(entry.index), quint8(entry.subIndex), entry.dataType, &value);
    return value;
}

// The joint's TPDOs of type 1 send on SYNC, which the plot sends in the program.
void sendSync() { revadida_writeCanData(0, 0x80, nullptr, 0); }

// PDO number 2, the joint's TPDO3, carries 6 bytes (INT32 plus UINT16), which is within the 8-byte
// limit.
const PDOMapping kPositionAndStatus{2, {{0x6064, 0, REVADIDA_INT32}, {0x6041, 0, REVADIDA_UINT16}}};

// Both signals of the manager, in the order they came.
struct SignalRecord : QObject {
    QStringList events;
    explicit SignalRecord(IPDOManager* manager) {
        connect(manager, &IPDOManager::pdoConfigUpdated, this, [this] { events << "updated"; });
        connect(manager, &IPDOManager::pdoInitialized, this, [this] { events << "initialized"; });
        connect(manager, &IPDOManager::workModeChanged, this,
                [this](IWorkingMode::Mode m) { events << "mode " + QString::number(m); });
    }
};

}  // namespace

class WorkingModeTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before every test function.
    void initTestCase() { initCore(); }

    // First: the settings hold no sampling keys yet.
    void defaultsWithoutSamplingKeys() {
        // Must run before any test stores these keys, so this test comes first.
        QVERIFY(!settings()->value(Keys::PDO::TrigerWay).isValid());
        QVERIFY(!settings()->value(Keys::PDO::SamplingPeriod).isValid());
        const std::unique_ptr<IWorkingMode> custom =
            IWorkingMode::create(nullptr, IWorkingMode::Custom);
        // Without stored keys, a mode reads trigger 1 (SYNC) and a period of 5 ms.
        QCOMPARE(custom->getTrigerWay(), 1);
        QCOMPARE(custom->getSamplingPeriod(), 5);

        QtTestBench bench({"--joints", "0:5"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(5);
        // Drains the frames sent while the bench came up, so only the reload's frames are checked.
        takeFrames();
        QCOMPARE(pdoMgr()->getWorkingMode()->getMode(), IWorkingMode::Master);
        // Runs the Master set-up. The checks below show that it writes transmit type 1 and event
        // timer 5 to the joint, and that it stores these defaults in the settings.
        QVERIFY(pdoMgr()->reloadPDOConfig());
        const QStringList writes = sdoWrites(takeFrames(), 5);
        for (const char* write : {"1800:2=1", "1800:5=5", "1801:2=1", "1802:5=5"})
            QVERIFY2(writes.contains(write), qPrintable(write));
        // The master's RPDO1 event timer takes the default period of 5.
        QCOMPARE(localObjects({{0x1400, 5}}), QStringList{"1400:5=5"});
        QCOMPARE(settings()->value(Keys::PDO::TrigerWay).toInt(), 1);
        QCOMPARE(settings()->value(Keys::PDO::SamplingPeriod).toInt(), 5);
    }

    void customPdoOnTheJointAndTheMaster_data() {
        QTest::addColumn<int>("trigerWay");
        QTest::addColumn<QString>("transmitType");
        // The value is preset in 0x607C and expected back from the mapped 0x6064 at the end.
        QTest::addColumn<int>("offset");  // the joint's position, in counts
        // Transmit type 1 means SYNC; 0xFF means the event timer.
        QTest::newRow("on SYNC") << 1 << "1" << 1111;
        QTest::newRow("on the event timer") << 0 << "FF" << 2222;
    }

    void customPdoOnTheJointAndTheMaster() {
        QFETCH(int, trigerWay);
        QFETCH(QString, transmitType);
        QFETCH(int, offset);
        const std::string home = "0x607C:0=" + std::to_string(offset);
        QtTestBench bench({"--joints", "0:5", "--set", home});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(5);
        QVERIFY(pdoMgr()->setWorkingMode(IWorkingMode::Custom));
        QVERIFY(pdoMgr()->configPDO(10, trigerWay));
        // configPDO runs the Custom init, which drops every mapping.
        QVERIFY(pdoMgr()->getPDOMappings().isEmpty());
        takeFrames();
        QSignalSpy updated(pdoMgr(), &IPDOManager::pdoConfigUpdated);

        // The two NMT pauses make addPDO take at least 100 ms.
        QElapsedTimer took;
        took.start();
        QVERIFY(pdoMgr()->addPDO(kPositionAndStatus));
        const qint64 tookMs = took.elapsed();
        const QList<CanMsgRecord> frames = takeFrames();
        // The order follows setupPDOs. It writes the invalid COB-ID, count 0, type, inhibit 0,
        // event timer 0xA (10 ms) and SYNC start 0. Then it writes both entries, count 2 and
        // finally the valid COB-ID 0x385.
        QCOMPARE(sdoWrites(frames, 5),
                 (QStringList{"1802:1=80000385", "1A02:0=0", "1802:2=" + transmitType, "1802:3=0",
                              "1802:5=A", "1802:6=0", "1A02:1=60640020", "1A02:2=60410010",
                              "1A02:0=2", "1802:1=385"}));
        const QList<NmtCommand> nmt = nmtCommands(frames);
        QCOMPARE(nmt.size(), 2);
        // Standard NMT codes: 0x81 resets the node and 0x01 starts it.
        QCOMPARE(int(nmt[0].command), 0x81);
        QCOMPARE(int(nmt[0].node), 5);
        QCOMPARE(int(nmt[1].command), 0x01);
        QCOMPARE(int(nmt[1].node), 5);
        // The pause after the reset, kNmtPauseMs, separates the two commands.
        QVERIFY(nmt[0].time.msecsTo(nmt[1].time) >= 50);
        QVERIFY(tookMs >= 100);  // a pause after each command
        QCOMPARE(updated.size(), 1);
        QCOMPARE(pdoMgr()->getPDOMappings().value(2), kPositionAndStatus.entries);

        // The master's RPDO3 takes the joint's TPDO3.
        QCOMPARE(
            localObjects(
                {{0x1402, 1}, {0x1402, 2}, {0x1402, 5}, {0x1602, 0}, {0x1602, 1}, {0x1602, 2}}),
            (QStringList{"1402:1=385", "1402:2=FF", "1402:5=A", "1602:0=2", "1602:1=60640020",
                         "1602:2=60410010"}));
        const PDOMapEntry position = kPositionAndStatus.entries.first();
        if (trigerWay != 0) {
            // The comma expression sends a SYNC on each retry, because a type-1 TPDO only sends
            // after one.
            QTRY_COMPARE((sendSync(), mappedValue(position).toInt()), offset);
        } else {
            QTRY_COMPARE(mappedValue(position).toInt(), offset);
        }
        // A successful set-up shows no message.
        QVERIFY(bench.presenter().presented().isEmpty());
    }

    void wrongMappingsAreRefusedBeforeAnythingIsSent_data() {
        QTest::addColumn<PDOMapping>("mapping");
        QTest::addColumn<QString>("logText");
        const PDOMapEntry int32Entry{0x6064, 0, REVADIDA_INT32};
        const PDOMapEntry int8Entry{0x2016, 1, REVADIDA_INT8};
        // The sizes must be 1 to 8 bytes: an empty list, 12 bytes and 9 bytes are all refused.
        QTest::newRow("no entries") << PDOMapping{1, {}} << "invalid map size";
        QTest::newRow("three int32, 12 bytes")
            << PDOMapping{1, {int32Entry, int32Entry, int32Entry}} << "invalid map size";
        QTest::newRow("9 bytes") << PDOMapping{1, {int32Entry, int32Entry, int8Entry}}
                                 << "invalid map size";
        // Code 9 lies outside the 2 to 8 type codes and is refused with the same log text.
        QTest::newRow("an unknown type code")
            << PDOMapping{1, {{0x6064, 0, 9}}} << "invalid map size";
        // PDO numbers run from 0 to 3.
        QTest::newRow("PDO number 4") << PDOMapping{4, {int32Entry}} << "invalid pdo number";
    }

    void wrongMappingsAreRefusedBeforeAnythingIsSent() {
        QFETCH(PDOMapping, mapping);
        QFETCH(QString, logText);
        QtTestBench bench({"--joints", "0:5"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(5);
        QVERIFY(pdoMgr()->setWorkingMode(IWorkingMode::Custom));
        // An existing PDO lets the last check show that a refused mapping leaves the stored ones
        // untouched.
        QVERIFY(pdoMgr()->addPDO({0, {{0x6041, 0, REVADIDA_UINT16}}}));
        const PDOMappings before = pdoMgr()->getPDOMappings();
        takeFrames();
        LogRecorder log("app");
        QSignalSpy updated(pdoMgr(), &IPDOManager::pdoConfigUpdated);

        QVERIFY(!pdoMgr()->addPDO(mapping));
        // Exactly one log line with the expected text.
        QCOMPARE(log.count(logText), 1);
        // The refusal happens before any frame goes out.
        QVERIFY(sentOnly(takeFrames()).isEmpty());
        QCOMPARE(updated.size(), 0);
        QCOMPARE(pdoMgr()->getPDOMappings(), before);
    }

    void anAbortStopsTheSetUpWithItsText_data() {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("logText");
        QTest::addColumn<QString>("errorText");
        QTest::newRow("COB-ID") << "1802:1"
                                << "failed to revadida_setTPDOCobId"
                                << "主控模式初始化失败，设置TPDO Cobid失败！";
        // The first write to 1A02:0 is the count 0 of the first pass, so the set-up stops early.
        QTest::newRow("mapping count") << "1A02:0"
                                       << "failed to revadida_setTPDOMaxMappedCount"
                                       << "主控模式初始化失败，设置TPDO映射数量失败！";
        QTest::newRow("transmission type") << "1802:2"
                                           << "failed to revadida_setTPDOTransmitType"
                                           << "主控模式初始化失败，设置TPDO传输类型失败！";
        QTest::newRow("inhibit time") << "1802:3"
                                      << "failed to revadida_setTPDOInhibitTime"
                                      << "主控模式初始化失败，设置InhibitTime失败！";
        QTest::newRow("event timer") << "1802:5"
                                     << "failed to revadida_setTPDOEventTimer"
                                     << "主控模式初始化失败，设置TPDO定时周期失败！";
        QTest::newRow("SYNC start value") << "1802:6"
                                          << "failed to revadida_setTPDOSYNCStartValue"
                                          << "主控模式初始化失败，设置TPDO同步帧起始值失败！";
        // The entry write follows the master's RPDO3 set-up, which setupMasterRPDO has already
        // done for this PDO.
        QTest::newRow("mapping entry") << "1A02:2"
                                       << "failed to revadida_setTPDOMapped"
                                       << "主控模式初始化失败，设置TPDO映射地址！";
    }

    void anAbortStopsTheSetUpWithItsText() {
        QFETCH(QString, object);
        QFETCH(QString, logText);
        QFETCH(QString, errorText);
        QtTestBench bench({"--joints", "0:5"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(5);
        QVERIFY(pdoMgr()->setWorkingMode(IWorkingMode::Custom));
        QVERIFY(pdoMgr()->configPDO(5, 1));
        // Makes the simulated joint abort the SDO write to that object; the control answer must
        // start with "ok".
        const std::string fault = "joint bus=0 node=5 abort 0x" + object.toStdString();
        QVERIFY(bench.sim().control(fault).rfind("ok", 0) == 0);
        takeFrames();
        LogRecorder log("app");
        QSignalSpy updated(pdoMgr(), &IPDOManager::pdoConfigUpdated);

        QVERIFY(!pdoMgr()->addPDO(kPositionAndStatus));
        // The shown text is awaited with retries; it must be the only one.
        QTRY_COMPARE(bench.presenter().texts(), QStringList{errorText});
        QCOMPARE(log.count(logText), 1);
        const QList<CanMsgRecord> frames = takeFrames();
        const QStringList writes = sdoWrites(frames, 5);
        QVERIFY(!writes.isEmpty());
        // runSteps stops at the first failed step, so the aborted object is the last one written.
        QVERIFY2(writes.last().startsWith(object + "="), qPrintable(writes.join(' ')));
        // The set-up never reaches the NMT reset.
        QVERIFY(nmtCommands(frames).isEmpty());
        QCOMPARE(updated.size(), 0);
        // storeMappings runs only after every step succeeds.
        QVERIFY(pdoMgr()->getPDOMappings().isEmpty());
    }

    void masterModeSetsUpItsFixedSet() {
        QtTestBench bench({"--joints", "0:5"});
        // Below freezing: the temperature is signed.
        simjoint::JointConfig cold;
        cold.nodeId = 6;
        cold.preset.ambientC = -10.0;
        bench.sim().addJoint(cold);
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(6);
        // With period 5 and SYNC, the checks below expect transmit type 1.
        storeSampling(5, 1);
        // The Custom mode leaves a valid TPDO4 behind.
        QVERIFY(pdoMgr()->setWorkingMode(IWorkingMode::Custom));
        QVERIFY(pdoMgr()->reloadPDOConfig());
        // PDO number 3 makes the joint's TPDO4 valid, which the Master init must undo.
        QVERIFY(pdoMgr()->addPDO({3, {{0x6041, 0, REVADIDA_UINT16}}}));
        QVERIFY(!isInvalidTPDO(bench, 6, 3));
        // Recording starts after the Custom set-up, so only the Master switch's signals are seen.
        SignalRecord signals_(pdoMgr());

        QVERIFY(pdoMgr()->setWorkingMode(IWorkingMode::Master));
        QVERIFY(pdoMgr()->reloadPDOConfig());
        // The mode change (Master is 0) comes first, then updated, then initialized.
        QCOMPARE(signals_.events, (QStringList{"mode 0", "updated", "initialized"}));
        const PDOMappings expected{{0, {{0x6064, 0, REVADIDA_INT32}, {0x606C, 0, REVADIDA_INT32}}},
                                   {1,
                                    {{0x6077, 0, REVADIDA_INT16},
                                     {0x6062, 0, REVADIDA_INT32},
                                     {0x6041, 0, REVADIDA_UINT16}}},
                                   {2,
                                    {{0x6079, 0, REVADIDA_UINT32},
                                     {0x2016, 1, REVADIDA_INT8},
                                     {0x603F, 0, REVADIDA_UINT16}}},
                                   {3,
                                    {{0x607A, 0, REVADIDA_INT32},
                                     {0x60FF, 0, REVADIDA_INT32},
                                     {0x6071, 0, REVADIDA_INT16}}}};
        QCOMPARE(pdoMgr()->getPDOMappings(), expected);
        QVERIFY(isInvalidTPDO(bench, 6, 3));
        // For node 6 the COB-IDs are 0x186, 0x286 and 0x386. 0x20160108 maps 0x2016 subindex 1
        // with 8 bits.
        QCOMPARE(jointObjects(bench, 6,
                              {{0x1800, 1},
                               {0x1800, 2},
                               {0x1801, 1},
                               {0x1801, 2},
                               {0x1802, 1},
                               {0x1802, 2},
                               {0x1A02, 2}}),
                 (QStringList{"1800:1=186", "1800:2=1", "1801:1=286", "1801:2=1", "1802:1=386",
                              "1802:2=1", "1A02:2=20160108"}));

        // Entry 1 of PDO 2 is 0x2016:1, INT8.
        const PDOMapEntry temperature = expected[2].at(1);
        QTRY_COMPARE((sendSync(), mappedValue(temperature).toInt()), -10);
        QVERIFY(bench.presenter().presented().isEmpty());
    }

    void listenModeSetsUpTheMasterOnly() {
        QtTestBench bench({"--joints", "0:5"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(5);
        storeSampling(20, 1);
        QVERIFY(pdoMgr()->setWorkingMode(IWorkingMode::Listen));
        takeFrames();
        QVERIFY(pdoMgr()->reloadPDOConfig());
        QList<CanMsgRecord> frames = takeFrames();
        // No SDO reaches the joint; the only command sent is the NMT start from init.
        QCOMPARE(sdoRequests(frames, 5), 0);
        QCOMPARE(nmtCommands(frames).size(), 1);
        QCOMPARE(int(nmtCommands(frames).first().command), 0x01);

        const PDOMapping torque{1, {{0x6077, 0, REVADIDA_INT16}, {0x6041, 0, REVADIDA_UINT16}}};
        QVERIFY(pdoMgr()->addPDO(torque));
        // 0x285 is 0x180 + 0x100 + 5. 0x14 is the stored 20 ms period, and 0x60770010 maps 0x6077
        // with 16 bits.
        QCOMPARE(localObjects({{0x1401, 1}, {0x1401, 5}, {0x1601, 0}, {0x1601, 1}}),
                 (QStringList{"1401:1=285", "1401:5=14", "1601:0=2", "1601:1=60770010"}));
        QCOMPARE(pdoMgr()->getPDOMappings().value(1), torque.entries);
        // removePDO succeeds and drops the mapping, even though the Listen disablePDO sends
        // nothing and returns false.
        QVERIFY(pdoMgr()->removePDO(1));
        QVERIFY(pdoMgr()->getPDOMappings().isEmpty());
        // Neither adding nor removing sends a frame in this mode.
        QVERIFY(sentOnly(takeFrames()).isEmpty());
    }

    void modeChangesAndSignals() {
        QtTestBench bench({"--joints", "0:5"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(5);
        QVERIFY(pdoMgr()->setWorkingMode(IWorkingMode::Master));
        const std::shared_ptr<IWorkingMode> master = pdoMgr()->getWorkingMode();
        SignalRecord record(pdoMgr());
        takeFrames();

        // The current mode again, and a number that is no mode: nothing changes.
        QVERIFY(pdoMgr()->setWorkingMode(IWorkingMode::Master));
        QVERIFY(!pdoMgr()->setWorkingMode(IWorkingMode::Mode(7)));
        QVERIFY(!pdoMgr()->setWorkingMode(IWorkingMode::Mode(-1)));
        QCOMPARE(pdoMgr()->getWorkingMode(), master);
        QVERIFY(record.events.isEmpty());

        // The Master set is fixed: nothing is sent, a removal is still reported.
        QVERIFY(!pdoMgr()->addPDO({1, {{0x6041, 0, REVADIDA_UINT16}}}));
        QVERIFY(pdoMgr()->removePDO(1));
        QCOMPARE(record.events, QStringList{"updated"});
        QVERIFY(sentOnly(takeFrames()).isEmpty());

        // A failed configuration still reports both signals.
        record.events.clear();
        // With the device closed, the Master set-up inside configPDO fails.
        devManager()->close();
        QVERIFY(!pdoMgr()->configPDO(5, 1));
        QCOMPARE(record.events, (QStringList{"updated", "initialized"}));
        // Two texts are shown; the last is the Master init's failure.
        QTRY_COMPARE(bench.presenter().texts().size(), 2);
        QCOMPARE(bench.presenter().texts().last(), QString("主站模式初始化失败，配置pdo失败!"));

        record.events.clear();
        QVERIFY(pdoMgr()->setWorkingMode(IWorkingMode::Listen));
        // The Listen mode is number 2.
        QCOMPARE(record.events, QStringList{"mode 2"});
        QCOMPARE(pdoMgr()->getWorkingMode()->name(), QString("监听模式"));
    }
};

VK_QTEST_MAIN(WorkingModeTest)
#include "workingmode_test.moc"
