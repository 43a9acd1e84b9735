// The MIT frame protocols: the worked frames of both layouts with clamping, NaN and equal
// limits; the feedback filters and values; the set-up of the PDO layout with its limit reads; a
// round trip through a simulated joint in both layouts; the protocol numbers the manager takes;
// and an exchange of the protocol while a thread streams set-points every millisecond.
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#include "coretestsetup.h"
#include "imitprotocolmgr.h"
#include "imotormgr.h"
#include "ipdomanager.h"
#include "isettings.h"
#include "mitlimits.h"
#include "mitprotocolforcanopen.h"
#include "mitprotocolforcustom.h"
#include "mitscaling.h"
#include "qttestbench.h"
#include "sentframes.h"
#include "sharedtables.h"

// Makes both types usable as QTest data columns and QFETCH types.
Q_DECLARE_METATYPE(MitCommand)
Q_DECLARE_METATYPE(CanMsgRecord)

namespace {

// Inputs that must be clamped (infinity) or refused (NaN) by the encoders.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// The simulated joint's limits, P_MIN to T_MAX.
const QList<float> kJointLimits{-12.5f, 12.5f, -30.0f, 30.0f,  0.0f,
                                500.0f, 0.0f,  5.0f,   -32.0f, 32.0f};

// Every test shares the one ControlManager, so its protocol, settings and limits carry over
// between test functions. That is why tests that change them restore them afterwards.
IMitProtocolMgr* mitMgr() { return ControlManager::getInstance().getMitProtocolMgr(); }
IPDOManager* pdoMgr() { return ControlManager::getInstance().getPDOManager(); }
ISettings* settings() { return ControlManager::getInstance().getSettings(); }

// Position ±12.5, velocity ±45, KP 0..500, KD 0..5, torque ±18.
MitCommand command(float pos, float vel, float tor, float kp, float kd) {
    // Worked frame: position 0 in ±12.5 over 16 bits is 12.5/25 × 65535 = 32767.5, encoded as
    // 0x7FFF. Velocity 0 in ±45 over 12 bits is 2047.5, encoded as 0x7FF. The half step is dropped
    // in both.
    MitCommand c;
    c.pos = pos;
    c.vel = vel;
    c.tor = tor;
    c.kp = kp;
    c.kd = kd;
    c.pMin = -12.5f;
    c.pMax = 12.5f;
    c.vMin = -45.0f;
    c.vMax = 45.0f;
    c.tMin = -18.0f;
    c.tMax = 18.0f;
    c.kpMin = 0.0f;
    c.kpMax = 500.0f;
    c.kdMin = 0.0f;
    c.kdMax = 5.0f;
    return c;
}

// The sampling keys the next reload of the PDO configuration uses.
void storeSampling(int periodMs, int trigerWay) {
    settings()->setValue(Keys::PDO::SamplingPeriod, periodMs);
    settings()->setValue(Keys::PDO::TrigerWay, trigerWay);
}

QList<float> filled(int count, float value) { return QVector<float>(count, value).toList(); }

// values must hold at least kCount entries. Each limit is an atomic, stored one at a time.
void setLimits(const QList<float>& values) {
    for (int i = 0; i < mitlimits::kCount; ++i) mitlimits::value(i).store(values.at(i));
}

QList<float> limits() {
    QList<float> values;
    for (int i = 0; i < mitlimits::kCount; ++i) values << mitlimits::value(i).load();
    return values;
}

// Reads subindex 1 of a local object as REAL32. The return code is not checked, and value starts
// at 0.0.
float localReal(quint16 index) {
    float value = 0.0f;
    revadida_readLocalDirectory(index, 1, REVADIDA_REAL32, &value);
    return value;
}

// Decoded replies land in the local objects 0x5008 to 0x500A, while send() mirrors targets into
// 0x500B to 0x500D. roundTripThroughTheJoint waits on these three objects.
MitFeedback localFeedback() { return {localReal(0x5008), localReal(0x5009), localReal(0x500A)}; }

// direction 0 is a received frame and 1 a sent one, as in the filter rows below.
CanMsgRecord frame(quint8 direction, bool extended, bool remote, quint32 id,
                   const QByteArray& data) {
    CanMsgRecord record;
    record.direction = direction;
    record.extended = extended;
    record.remote = remote;
    record.id = id;
    record.data = data;
    return record;
}

// A thread that runs step once a millisecond until stop(), or until it goes: a test function that
// returns early on a failure still stops and joins it before the bench and the adapter go.
class MillisecondLoop {
public:
    // The lambda captures this and a moved copy of step, so the caller's function object need not
    // outlive the loop.
    explicit MillisecondLoop(std::function<void()> step)
        : thread_([this, step = std::move(step)] {
              auto next = std::chrono::steady_clock::now();
              while (!stop_.load()) {
                  step();
                  // next advances by exactly 1 ms per step, so a slow step does not push later
                  // steps back. After a stall, sleep_until returns at once until the schedule is
                  // caught up.
                  next += std::chrono::milliseconds(1);
                  std::this_thread::sleep_until(next);
              }
          }) {}
    ~MillisecondLoop() { stop(); }
    MillisecondLoop(const MillisecondLoop&) = delete;
    MillisecondLoop& operator=(const MillisecondLoop&) = delete;

    // Can be called more than once: after the first join, joinable() is false. The destructor's
    // call after an explicit stop() therefore does nothing.
    void stop() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;  // after stop_: it reads the flag from its start
};

}  // namespace

class MitProtocolTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before all test functions, so the core and its singletons persist across them.
    void initTestCase() { initCore(); }

    // The rows fix the field order. CANopen data is position 16 bits, then velocity, KP, KD and
    // torque at 12 bits each. The custom frame puts torque in identifier bits 8 to 23, 0x01 above
    // them and the node in the low byte. Its data is position, velocity, KP and KD at 16 bits
    // each.
    void framesOfBothLayouts_data() {
        QTest::addColumn<MitCommand>("command");
        QTest::addColumn<QByteArray>("canopen");  // empty: refused
        QTest::addColumn<uint>("customId");
        QTest::addColumn<QByteArray>("customData");  // empty: refused
        QTest::newRow("zero command")
            << command(0, 0, 0, 0, 0) << QByteArray::fromHex("7FFF7FF0000007FF") << 0x017FFF03u
            << QByteArray::fromHex("7FFF7FFF00000000");
        QTest::newRow("every field at its upper limit")
            << command(12.5f, 45, 18, 500, 5) << QByteArray::fromHex("FFFFFFFFFFFFFFFF")
            << 0x01FFFF03u << QByteArray::fromHex("FFFFFFFFFFFFFFFF");
        QTest::newRow("every field at its lower limit")
            << command(-12.5f, -45, -18, 0, 0) << QByteArray::fromHex("0000000000000000")
            << 0x01000003u << QByteArray::fromHex("0000000000000000");
        // Each field is clamped separately, so 12.6 gives all ones and -45.1 all zeros.
        QTest::newRow("just beyond the limits stays at the limits, never wraps")
            << command(12.6f, -45.1f, 18.1f, -0.1f, 5.1f) << QByteArray::fromHex("FFFF000000FFFFFF")
            << 0x01FFFF03u << QByteArray::fromHex("FFFF00000000FFFF");
        QTest::newRow("huge values are the limits")
            << command(-1e30f, kInf, -kInf, 1e30f, -1e30f)
            << QByteArray::fromHex("0000FFFFFF000000") << 0x01000003u
            << QByteArray::fromHex("0000FFFFFFFF0000");
        QTest::newRow("position NaN")
            << command(kNaN, 0, 0, 0, 0) << QByteArray() << 0u << QByteArray();
        QTest::newRow("torque NaN")
            << command(0, 0, kNaN, 0, 0) << QByteArray() << 0u << QByteArray();
        QTest::newRow("damping NaN")
            << command(0, 0, 0, 0, kNaN) << QByteArray() << 0u << QByteArray();
        // The encoders refuse equal limits, whereas decode with equal limits returns the limit.
        MitCommand equal = command(0, 0, 0, 0, 0);
        equal.kpMin = equal.kpMax = 1.0f;
        QTest::newRow("stiffness limits equal") << equal << QByteArray() << 0u << QByteArray();
        MitCommand nanLimit = command(0, 0, 0, 0, 0);
        nanLimit.vMax = kNaN;
        QTest::newRow("velocity limit NaN") << nanLimit << QByteArray() << 0u << QByteArray();
    }

    void framesOfBothLayouts() {
        QFETCH(MitCommand, command);
        QFETCH(QByteArray, canopen);
        QFETCH(uint, customId);
        QFETCH(QByteArray, customData);

        // The buffer is compared only when a frame is expected. On refusal, only the false return
        // is checked.
        quint8 data[8] = {};
        QCOMPARE(MitProtocolForCanopen::encodeFrame(command, data), !canopen.isEmpty());
        if (!canopen.isEmpty()) QCOMPARE(QByteArray(reinterpret_cast<char*>(data), 8), canopen);

        _revadida_CanMsg msg{};
        QCOMPARE(MitProtocolForCustom::encodeFrame(command, 3, &msg), !customData.isEmpty());
        if (customData.isEmpty()) return;
        QCOMPARE(uint(msg.id), customId);
        QCOMPARE(int(msg.extended), 1);
        QCOMPARE(int(msg.remote), 0);
        QCOMPARE(int(msg.len), 8);
        QCOMPARE(QByteArray(reinterpret_cast<char*>(msg.data), 8), customData);
    }

    // Walks every raw value of both widths. The test writes again + 1 >= raw rather than again >=
    // raw - 1 because raw is unsigned, and raw - 1 at 0 would wrap to the maximum.
    void decodingAnEncodedValueIsWithinOneStep() {
        for (quint32 full : {mitscaling::kFull12, mitscaling::kFull16}) {
            for (quint32 raw = 0; raw <= full; ++raw) {
                const float value = mitscaling::decode(raw, -12.5f, 12.5f, full);
                quint32 again = 0;
                QVERIFY(mitscaling::encode(value, -12.5f, 12.5f, full, &again));
                QVERIFY2(again + 1 >= raw && again <= raw, qPrintable(QString::number(raw)));
            }
        }
        // The end codes map exactly onto the limits, and equal limits give the limit for any code.
        QCOMPARE(mitscaling::decode(0, -3.0f, 5.0f, mitscaling::kFull12), -3.0f);
        QCOMPARE(mitscaling::decode(mitscaling::kFull12, -3.0f, 5.0f, mitscaling::kFull12), 5.0f);
        QCOMPARE(mitscaling::decode(1234, 2.0f, 2.0f, mitscaling::kFull16), 2.0f);
    }

    // Layout 0 accepts only a received 8-byte standard data frame with the node's TPDO1 identifier
    // (0x183 for node 3). Layout 1 needs a received 8-byte extended frame whose low byte is 0x01
    // and whose bits 8 to 15 are the node.
    void feedbackFilters_data() {
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("node");
        QTest::addColumn<CanMsgRecord>("record");
        QTest::addColumn<bool>("decoded");
        const QByteArray eight(8, '\x11');
        const QByteArray seven(7, '\x11');
        QTest::newRow("0: TPDO1 of the node")
            << 0 << 3 << frame(0, false, false, 0x183, eight) << true;
        QTest::newRow("0: seven bytes") << 0 << 3 << frame(0, false, false, 0x183, seven) << false;
        QTest::newRow("0: another node") << 0 << 3 << frame(0, false, false, 0x184, eight) << false;
        QTest::newRow("0: sent, not received")
            << 0 << 3 << frame(1, false, false, 0x183, eight) << false;
        QTest::newRow("0: a 29-bit identifier")
            << 0 << 3 << frame(0, true, false, 0x183, eight) << false;
        QTest::newRow("0: a remote frame")
            << 0 << 3 << frame(0, false, true, 0x183, eight) << false;
        QTest::newRow("1: reply of the node")
            << 1 << 3 << frame(0, true, false, 0x02000301, eight) << true;
        QTest::newRow("1: bits above 15 not looked at")
            << 1 << 3 << frame(0, true, false, 0x1F000301, eight) << true;
        QTest::newRow("1: an 11-bit identifier with matching low bytes")
            << 1 << 3 << frame(0, false, false, 0x301, eight) << false;
        QTest::newRow("1: another node")
            << 1 << 3 << frame(0, true, false, 0x02000401, eight) << false;
        QTest::newRow("1: not a reply")
            << 1 << 3 << frame(0, true, false, 0x02000302, eight) << false;
        QTest::newRow("1: seven bytes")
            << 1 << 3 << frame(0, true, false, 0x02000301, seven) << false;
        // For node 1 our own command can carry both marks of a reply (torque low byte 1).
        QTest::newRow("1: our command to node 1, sent")
            << 1 << 1 << frame(1, true, false, 0x01A50101, eight) << false;
        QTest::newRow("1: the same frame received")
            << 1 << 1 << frame(0, true, false, 0x01A50101, eight) << true;
    }

    // Only accept or refuse is compared here. Decoded values are checked in feedbackValues.
    void feedbackFilters() {
        QFETCH(int, layout);
        QFETCH(int, node);
        QFETCH(CanMsgRecord, record);
        QFETCH(bool, decoded);
        MitFeedback feedback;
        const bool result =
            layout == 0 ? MitProtocolForCanopen::decodeFrame(record, quint8(node), &feedback)
                        : MitProtocolForCustom::decodeFrame(record, quint8(node), &feedback);
        QCOMPARE(result, decoded);
    }

    // The limits are shared atomics, so they are saved here and put back at the end.
    void feedbackValues() {
        const QList<float> before = limits();
        MitFeedback feedback;
        // P_MIN .. T_MAX; the decoders use position, velocity and torque.
        setLimits({-12.5f, 12.5f, -45.0f, 45.0f, 0, 500, 0, 5, -18.0f, 18.0f});
        // The first byte is not read (the filter rows accept 0x11 there). Next come a 16-bit
        // position (0xFFFF gives 12.5), then 12-bit velocity 0x000 (-45) and 12-bit torque 0xFFF
        // (18).
        QVERIFY(MitProtocolForCanopen::decodeFrame(
            frame(0, false, false, 0x183, QByteArray::fromHex("03FFFF000FFF1E00")), 3, &feedback));
        QCOMPARE(feedback.pos, 12.5f);
        QCOMPARE(feedback.vel, -45.0f);
        QCOMPARE(feedback.tor, 18.0f);
        // In the custom reply, position, velocity and torque are 16 bits each: 0x0000 gives -12.5,
        // 0xFFFF gives 45 and 0x0000 gives -18.
        QVERIFY(MitProtocolForCustom::decodeFrame(
            frame(0, true, false, 0x02000301, QByteArray::fromHex("0000FFFF00001E00")), 3,
            &feedback));
        QCOMPARE(feedback.pos, -12.5f);
        QCOMPARE(feedback.vel, 45.0f);
        QCOMPARE(feedback.tor, -18.0f);

        // Before any load every value is 0.0; equal limits give the limit.
        setLimits(filled(mitlimits::kCount, 0.0f));
        QVERIFY(MitProtocolForCustom::decodeFrame(
            frame(0, true, false, 0x02000301, QByteArray::fromHex("12345678ABCD1E00")), 3,
            &feedback));
        // Every range is 0 to 0, so each field decodes to its limit 0 whatever the raw bytes.
        QCOMPARE(feedback.pos, 0.0f);
        QCOMPARE(feedback.vel, 0.0f);
        QCOMPARE(feedback.tor, 0.0f);
        setLimits(before);
    }

    void sendMirrorsTheTargetsAndSendsOneFrame_data() {
        QTest::addColumn<int>("layout");
        QTest::newRow("PDO identifiers") << 0;
        QTest::newRow("29-bit identifiers") << 1;
    }

    // Checks routing, not encoding. The expected bytes come from the same encoders, and the filter
    // keeps standard 0x203 or extended frames with 0x01 in bits 24 and up, in the layout being
    // tested.
    void sendMirrorsTheTargetsAndSendsOneFrame() {
        QFETCH(int, layout);
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(3);
        const std::unique_ptr<IMitProtocol> protocol = IMitProtocol::create(layout);
        const MitCommand set = command(1.5f, 2.0f, -3.0f, 100, 1);
        // Empties the frames collected so far, so only what send() puts out is counted below.
        takeFrames();

        protocol->send(currentJoint(), set);
        QCOMPARE(localReal(0x500B), 1.5f);
        QCOMPARE(localReal(0x500C), 2.0f);
        QCOMPARE(localReal(0x500D), -3.0f);
        QList<CanMsgRecord> commands;
        for (const CanMsgRecord& sent : sentOnly(takeFrames())) {
            if (sent.extended == (layout == 1) && (sent.id == 0x203 || sent.id >> 24 == 1))
                commands << sent;
        }
        QCOMPARE(commands.size(), 1);
        if (layout == 0) {
            quint8 data[8];
            QVERIFY(MitProtocolForCanopen::encodeFrame(set, data));
            QCOMPARE(commands.first().id, 0x203u);
            QCOMPARE(commands.first().data, QByteArray(reinterpret_cast<char*>(data), 8));
        } else {
            _revadida_CanMsg msg{};
            QVERIFY(MitProtocolForCustom::encodeFrame(set, 3, &msg));
            QCOMPARE(commands.first().id, msg.id);
            QCOMPARE(commands.first().data, QByteArray(reinterpret_cast<char*>(msg.data), 8));
        }

        // A command that cannot be encoded leaves the targets and the bus alone; logged once.
        LogRecorder log("app");
        // pos 7.0 is valid, but vel NaN makes encoding fail. 0x500B still reads 1.5 afterwards, so
        // nothing is mirrored. Two failing sends give a single log line.
        MitCommand broken = set;
        broken.pos = 7.0f;
        broken.vel = kNaN;
        protocol->send(currentJoint(), broken);
        protocol->send(currentJoint(), broken);
        QCOMPARE(localReal(0x500B), 1.5f);
        QCOMPARE(sentOnly(takeFrames()).size(), 0);
        QCOMPARE(log.count("MIT command not sent"), 1);
    }

    void canopenSetUpLoadsTheLimitsAndMapsTheReply() {
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(3);
        // Zeroes the limits first, so the later comparison with kJointLimits proves they were read
        // from the joint.
        setLimits(filled(mitlimits::kCount, 0.0f));
        QSignalSpy modeChanges(pdoMgr(), &IPDOManager::workModeChanged);

        // Selecting layout 0 does all of these: stores the protocol number, switches the work mode
        // to Mit, loads the limits, maps the joint's first two TPDOs and invalidates the other
        // two.
        QVERIFY(mitMgr()->setProtocol(0));
        QCOMPARE(mitMgr()->getProtocol()->getType(), 0);
        QCOMPARE(settings()->value(Keys::Mit::Protocol).toInt(), 0);
        QCOMPARE(pdoMgr()->getWorkingMode()->getMode(), IWorkingMode::Mit);
        QCOMPARE(limits(), kJointLimits);
        const PDOMappings mappings = pdoMgr()->getPDOMappings();
        QCOMPARE(mappings.keys(), (QList<int>{0, 1, 3}));
        QCOMPARE(mappings[1].at(1), (PDOMapEntry{0x2016, 1, REVADIDA_INT8}));
        QCOMPARE(mappings[3].size(), 6);
        // Expected values: TPDO0 uses identifier 0x183 and maps 0x2132 and 0x2133 at 32 bits each.
        // TPDO1 uses 0x283 and maps 0x6079 (32 bits), 0x2016:1 (8 bits) and 0x603F (16 bits). Each
        // mapping entry is index, subindex and bit length.
        QCOMPARE(jointObjects(bench, 3,
                              {{0x1800, 1},
                               {0x1A00, 0},
                               {0x1A00, 1},
                               {0x1A00, 2},
                               {0x1801, 1},
                               {0x1A01, 0},
                               {0x1A01, 1},
                               {0x1A01, 2},
                               {0x1A01, 3}}),
                 (QStringList{"1800:1=183", "1A00:0=2", "1A00:1=21320020", "1A00:2=21330020",
                              "1801:1=283", "1A01:0=3", "1A01:1=60790020", "1A01:2=20160108",
                              "1A01:3=603F0010"}));
        QVERIFY(isInvalidTPDO(bench, 3, 2));
        QVERIFY(isInvalidTPDO(bench, 3, 3));

        // The 29-bit layout only takes the joint's TPDOs away and keeps the limits.
        QVERIFY(mitMgr()->setProtocol(1));
        QCOMPARE(mitMgr()->getProtocol()->getType(), 1);
        QCOMPARE(settings()->value(Keys::Mit::Protocol).toInt(), 1);
        QCOMPARE(pdoMgr()->getPDOMappings().keys(), QList<int>{3});
        for (int pdoNo = 0; pdoNo < 4; ++pdoNo) QVERIFY(isInvalidTPDO(bench, 3, pdoNo));
        QCOMPARE(limits(), kJointLimits);
        // Over both set-ups, workModeChanged is emitted at most once.
        QVERIFY(modeChanges.size() <= 1);
        QVERIFY(bench.presenter().presented().isEmpty());
    }

    // Tests the first, a middle and the last of the ten limits. The failing object is kFirstIndex
    // + position, in hex.
    void aFailedLimitReadStopsTheSetUp_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("logName");
        QTest::newRow("P_MIN") << 0 << "P_MIN"
                               << "PMin";
        QTest::newRow("KP_MIN") << 4 << "KP_MIN"
                                << "KPMin";
        QTest::newRow("T_MAX") << 9 << "T_MAX"
                               << "TMax";
    }

    void aFailedLimitReadStopsTheSetUp() {
        QFETCH(int, position);
        QFETCH(QString, name);
        QFETCH(QString, logName);
        const QString object = QString::number(mitlimits::kFirstIndex + position, 16);
        const std::string fault = "joint bus=0 node=3 abort 0x" + object.toStdString();
        // The fault makes the joint abort the SDO read of that one object.
        QtTestBench bench({"--joints", "0:3", "--fault", fault});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(3);
        // 99 matches no joint limit, so the check below tells limits that were read from limits
        // left untouched.
        setLimits(filled(mitlimits::kCount, 99.0f));
        LogRecorder log("app");
        takeFrames();

        QVERIFY(!mitMgr()->setProtocol(0));
        // QTRY_COMPARE keeps processing events until the message shows or the timeout ends.
        QTRY_COMPARE(bench.presenter().texts(),
                     QStringList{"力位混合模式初始化失败，获取" + name + "失败"});
        QCOMPARE(log.count("failed to revadida_getMit" + logName), 1);
        // Limits before the failed one are stored; the failed one and every later one keep 99.
        QList<float> expected = kJointLimits.mid(0, position);
        expected.append(filled(mitlimits::kCount - position, 99.0f));
        QCOMPARE(limits(), expected);
        const QList<CanMsgRecord> frames = takeFrames();
        // There are no writes to 0x1A0x objects and no NMT commands, so the failed read stops the
        // set-up before any PDO mapping is changed.
        QVERIFY(sdoWrites(frames, 3).filter(QRegularExpression("^1A0")).isEmpty());
        QVERIFY(nmtCommands(frames).isEmpty());
    }

    void roundTripThroughTheJoint_data() {
        QTest::addColumn<int>("layout");
        QTest::addColumn<float>("velocityStep");
        QTest::addColumn<float>("torqueStep");
        // One code step per field. Velocity spans 60 (±30) and torque 64 (±32) in kJointLimits,
        // divided by 4095 for 12 bits or 65535 for 16 bits.
        QTest::newRow("PDO identifiers") << 0 << 60.0f / 4095 << 64.0f / 4095;
        QTest::newRow("29-bit identifiers") << 1 << 60.0f / 65535 << 64.0f / 65535;
    }

    void roundTripThroughTheJoint() {
        QFETCH(int, layout);
        QFETCH(float, velocityStep);
        QFETCH(float, torqueStep);
        // The joint stands still at about 2 rad: its home offset moves the position it reports.
        QtTestBench bench({"--joints", "0:3", "--set", "0x607C:0=166886"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(3);
        // The reply PDO goes out on each reply only (no event timer): every feedback answers one
        // of our commands.
        storeSampling(0, 0);
        QVERIFY(mitMgr()->setProtocol(layout));
        const int8_t impedanceMode = 11;
        QCOMPARE(revadida_writeDirectory(0, 3, 0x6060, 0, REVADIDA_INT8, &impedanceMode,
                                         kAnsweredCallMs),
                 0);
        // The joint position in counts, read directly over SDO as the value the reply must match.
        int32_t counts = 0;
        QCOMPARE(revadida_readDirectory(0, 3, 0x6064, 0, REVADIDA_INT32, &counts, kAnsweredCallMs),
                 0);
        // Converts counts to radians at 524288 counts per turn. With counts near 166886 this is
        // about 2.0 rad.
        const float position = float(counts * 2.0 * M_PI / 524288.0);
        // Before any command the local feedback is 0, so the wait below can pass only once a reply
        // has been decoded.
        QCOMPARE(localFeedback().pos, 0.0f);

        MitCommand set;
        set.pos = 0.5f;
        // Fills the command's limits from the ones the set-up loaded. The other targets keep
        // MitCommand's defaults.
        mitlimits::copyInto(&set);
        mitMgr()->getProtocol()->send(currentJoint(), set);
        // Both layouts carry position in 16 bits, so one step is 25/65535 of the ±12.5 range.
        const float positionStep = 25.0f / 65535;
        QTRY_VERIFY(std::fabs(localFeedback().pos - position) <= positionStep);
        const MitFeedback feedback = localFeedback();
        QVERIFY2(std::fabs(feedback.vel) <= velocityStep,
                 qPrintable(QString::number(feedback.vel)));
        QVERIFY2(std::fabs(feedback.tor) <= torqueStep, qPrintable(QString::number(feedback.tor)));
        QVERIFY(bench.presenter().presented().isEmpty());
    }

    void protocolNumbersOutsideZeroAndOne() {
        const std::shared_ptr<IMitProtocol> before = mitMgr()->getProtocol();
        const QVariant stored = settings()->value(Keys::Mit::Protocol);
        // Both out-of-range numbers are refused, and the refusal leaves the protocol object and
        // the stored setting unchanged.
        for (int type : {-1, 2}) QVERIFY(!mitMgr()->setProtocol(type));
        QCOMPARE(mitMgr()->getProtocol(), before);
        QCOMPARE(settings()->value(Keys::Mit::Protocol), stored);

        // A manager built from a stored 7 still creates a protocol, of type 0. The setting is
        // restored right after.
        settings()->setValue(Keys::Mit::Protocol, 7);
        IMitProtocolMgr fromSettings;
        QVERIFY(fromSettings.getProtocol());
        QCOMPARE(fromSettings.getProtocol()->getType(), 0);
        settings()->setValue(Keys::Mit::Protocol, stored);
    }

    // Under ThreadSanitizer too: the streaming thread holds its own reference to the protocol,
    // the receive thread decodes replies, the GUI thread exchanges the protocol.
    void protocolExchangeWhileStreaming() {
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(3);
        // A 5 ms sampling period applies to the PDO set-up that follows.
        storeSampling(5, 0);
        const int8_t impedanceMode = 11;
        QCOMPARE(revadida_writeDirectory(0, 3, 0x6060, 0, REVADIDA_INT8, &impedanceMode,
                                         kAnsweredCallMs),
                 0);
        QVERIFY(mitMgr()->setProtocol(0));
        takeFrames();

        std::atomic<int> sends{0};
        const MitCommand set = command(0.1f, 0, 0, 1, 0.1f);
        // Calls getProtocol() on every step, so each send uses whichever protocol is current at
        // that moment.
        MillisecondLoop streaming([&] {
            mitMgr()->getProtocol()->send(currentJoint(), set);
            sends.fetch_add(1);
        });
        int sendsAtSwap = 0;
        // Swaps go 1, 0, 1, 0, 1, 0, so the last layout is 0, as checked below.
        for (int swap = 1; swap <= 6; ++swap) {
            QVERIFY(mitMgr()->setProtocol(swap % 2));
            // Each layout streams before the next exchange.
            sendsAtSwap = sends.load();
            // More than five further sends after each swap make sure each layout really streams
            // before the next exchange.
            QTRY_VERIFY(sends.load() > sendsAtSwap + 5);
        }
        // Stopped before the frames are taken, so no send adds frames while they are counted.
        streaming.stop();

        int standard = 0;
        int extended = 0;
        // Standard 0x203 frames come from layout 0 and extended frames with 0x01 in bits 24 and up
        // from layout 1. Both kinds must appear.
        for (const CanMsgRecord& sent : sentOnly(takeFrames())) {
            if (!sent.extended && sent.id == 0x203) ++standard;
            if (sent.extended && sent.id >> 24 == 1) ++extended;
        }
        QVERIFY(standard > 0);
        QVERIFY(extended > 0);
        QCOMPARE(mitMgr()->getProtocol()->getType(), 0);
        QVERIFY(bench.presenter().presented().isEmpty());
    }
};

VK_QTEST_MAIN(MitProtocolTest)
#include "mitprotocol_test.moc"
