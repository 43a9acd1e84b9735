// Typed object access: text and variants turned into each value type or refused (never wrapped,
// never replaced by 0), the cached accessors, the master's dictionary, and reads, writes and
// debug-list commands on a simulated joint - what the joint holds afterwards, and no frame at
// all for a refused value.
#include <QElapsedTimer>
#include <QTest>
#include <cmath>
#include <optional>

#include "coretestsetup.h"
#include "datatypefactory.h"
#include "datatypes.h"
#include "imotormgr.h"
#include "isdomanager.h"
#include "itype.h"
#include "qttestbench.h"
#include "valueconversion.h"

namespace {

// The value is wrapped with its own type, so a comparison also checks the type. An int8_t is then
// not equal to an int holding the same number.
template <class T>
QVariant v(T value) {
    return QVariant::fromValue(value);
}

// valueconversion::fromVariant for a type code, as a variant of the code's type.
bool convert(int code, const QVariant& in, QVariant* out) {
    // VK_DATA_TYPES expands VK_CONVERT once per type triple, giving one case per type code.
    switch (code) {
// Each case converts into a default-initialised T. A refusal returns false before out is touched.
#define VK_CONVERT(typeCode, T, name)                                \
    case typeCode: {                                                 \
        T value{};                                                   \
        if (!valueconversion::fromVariant(in, &value)) return false; \
        *out = QVariant::fromValue(value);                           \
        return true;                                                 \
    }
        VK_DATA_TYPES(VK_CONVERT)
#undef VK_CONVERT
    }
    // A code with no case, such as 9, is refused.
    return false;
}

ISDOManager* sdo() { return ControlManager::getInstance().getSDOManager(); }

// A bench with joint 3, the core's adapter open on it and joint 3 the current motor.
struct OnJoint3 {
    // The bench is declared first, so it is built before the adapter is opened on it. Members are
    // destroyed in reverse order, so closeAtEnd goes before the bench. opened stays false when the
    // adapter does not open, and readMotorInfo(3) is then skipped; every test checks opened first.
    explicit OnJoint3(const std::vector<std::string>& args = {"--joints", "0:3"}) : bench(args) {
        opened = devManager()->open(canableAt1000());
        if (opened) ControlManager::getInstance().getMotorMgr()->readMotorInfo(3);
    }

    // The value the joint holds, whatever its type.
    double jointValue(quint16 index, quint8 subIndex, int code) {
        return bench.sim().joint(3).inspect([&](const simjoint::SimJoint& joint) {
            const auto& od = joint.dictionary();
            if (code == REVADIDA_REAL32) return double(od.getReal(index, subIndex));
            if (code >= REVADIDA_UINT8) return double(od.getUInt(index, subIndex));
            return double(od.getInt(index, subIndex));
        });
    }

    // Frames sent to the joint's SDO server since the last call.
    int requestsSent() {
        // Drains the frame log and counts the sent frames with id 0x603, which is 0x600 plus node
        // 3. A first call made before a step throws away what was logged earlier.
        QList<CanMsgRecord> frames;
        IDevManager::takeLogFrames(frames);
        return int(std::count_if(frames.begin(), frames.end(), [](const CanMsgRecord& r) {
            return r.direction == 1 && r.id == 0x603;
        }));
    }

    QtTestBench bench;
    CloseDeviceAtEnd closeAtEnd;
    bool opened = false;
};

}  // namespace

class TypedAccessTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initCore(); }

    // Codes 2 to 8 are int8, int16, int32, uint8, uint16, uint32 and real32, as the row names say.
    // With hex set, the digits are read in base 16.
    void textIsTakenForItsTypeOrRefused_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QVariant>("expected");  // invalid: refused

        const QVariant refused;
        QTest::newRow("int8 lowest") << 2 << "-128" << false << v<int8_t>(-128);
        QTest::newRow("int8 highest") << 2 << "127" << false << v<int8_t>(127);
        QTest::newRow("int8 too high") << 2 << "128" << false << refused;
        QTest::newRow("int8 too low") << 2 << "-129" << false << refused;
        // In hex the digits give the bit pattern at the type's width: FF as int8 is -1 and 80 is
        // -128. 100 needs nine bits and is refused instead of wrapped.
        QTest::newRow("int8 hex FF") << 2 << "FF" << true << v<int8_t>(-1);
        QTest::newRow("int8 hex 80") << 2 << "80" << true << v<int8_t>(-128);
        QTest::newRow("int8 hex too wide") << 2 << "100" << true << refused;
        QTest::newRow("int16 lowest") << 3 << "-32768" << false << v<int16_t>(-32768);
        QTest::newRow("int16 too high") << 3 << "32768" << false << refused;
        QTest::newRow("int16 hex FFFF") << 3 << "FFFF" << true << v<int16_t>(-1);
        QTest::newRow("int32 lowest")
            << 4 << "-2147483648" << false << v<int32_t>(std::numeric_limits<int32_t>::min());
        QTest::newRow("int32 too high") << 4 << "2147483648" << false << refused;
        QTest::newRow("int32 hex FFFFFFFF") << 4 << "FFFFFFFF" << true << v<int32_t>(-1);
        QTest::newRow("int32 hex 80000000")
            << 4 << "80000000" << true << v<int32_t>(std::numeric_limits<int32_t>::min());
        QTest::newRow("int32 hex too wide") << 4 << "100000000" << true << refused;
        QTest::newRow("uint8 highest") << 5 << "255" << false << v<uint8_t>(255);
        QTest::newRow("uint8 too high") << 5 << "256" << false << refused;
        QTest::newRow("uint8 negative") << 5 << "-1" << false << refused;
        // A minus sign is refused for an unsigned type, with or without hex.
        QTest::newRow("uint8 negative hex") << 5 << "-1" << true << refused;
        QTest::newRow("uint16 hex 1F") << 6 << "1F" << true << v<uint16_t>(31);
        // Without the hex flag, letters make the text unreadable.
        QTest::newRow("uint16 1F without hex") << 6 << "1F" << false << refused;
        QTest::newRow("uint16 too high") << 6 << "65536" << false << refused;
        QTest::newRow("uint32 highest") << 7 << "4294967295" << false << v<uint32_t>(0xFFFFFFFF);
        QTest::newRow("uint32 too high") << 7 << "4294967296" << false << refused;
        QTest::newRow("uint32 hex") << 7 << "DEADBEEF" << true << v<uint32_t>(0xDEADBEEF);
        QTest::newRow("real32") << 8 << "-2.5" << false << v<float>(-2.5f);
        // For real32 the hex flag is ignored: "10" is ten, not sixteen.
        QTest::newRow("real32 ignores hex") << 8 << "10" << true << v<float>(10.0f);
        // 1e39 lies beyond the float range and is refused rather than made infinite. NaN is
        // refused as well.
        QTest::newRow("real32 beyond float") << 8 << "1e39" << false << refused;
        QTest::newRow("real32 not a number") << 8 << "nan" << false << refused;
        QTest::newRow("real32 garbage") << 8 << "1,5x" << false << refused;
        QTest::newRow("empty") << 4 << "" << false << refused;
        QTest::newRow("trailing garbage") << 4 << "12x" << false << refused;
        // Surrounding spaces are accepted; trailing garbage is not.
        QTest::newRow("spaces around") << 4 << " 12 " << false << v<int32_t>(12);
    }

    // The output starts as the text "untouched", which shows that a refusal leaves it unchanged.
    // On success, userType is compared as well, so a value of the wrong width fails.
    void textIsTakenForItsTypeOrRefused() {
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(bool, hex);
        QFETCH(QVariant, expected);
        QVariant value(QStringLiteral("untouched"));
        const bool taken = DataTypeFactory::getType(code)->fromText(text, hex, &value);
        QCOMPARE(taken, expected.isValid());
        if (!taken) {
            QCOMPARE(value, QVariant(QStringLiteral("untouched")));
            return;
        }
        QCOMPARE(value.userType(), expected.userType());
        QCOMPARE(value, expected);
    }

    void variantIsTakenWithoutLossOrRefused_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QVariant>("input");
        QTest::addColumn<QVariant>("expected");  // invalid: refused

        const QVariant refused;
        QTest::newRow("text 12 as uint8") << 5 << QVariant("12") << v<uint8_t>(12);
        QTest::newRow("garbage text") << 5 << QVariant("abc") << refused;
        QTest::newRow("300 into uint8") << 5 << QVariant(300) << refused;
        QTest::newRow("-1 into uint32") << 7 << QVariant(-1) << refused;
        // 0xFFFFFFFF is above the int32 maximum and is refused instead of being read as -1.
        QTest::newRow("uint32 top into int32") << 4 << QVariant(0xFFFFFFFFu) << refused;
        QTest::newRow("same type int8") << 2 << v<int8_t>(-5) << v<int8_t>(-5);
        QTest::newRow("int -5 into int8") << 2 << QVariant(-5) << v<int8_t>(-5);
        QTest::newRow("40000 into int16") << 3 << QVariant(40000) << refused;
        QTest::newRow("65535 into uint16") << 6 << QVariant(qlonglong(65535)) << v<uint16_t>(65535);
        // A double is taken only when it is whole: 12.0 is accepted, 12.5 is refused.
        QTest::newRow("whole double into int16") << 3 << QVariant(12.0) << v<int16_t>(12);
        QTest::newRow("fraction into int16") << 3 << QVariant(12.5) << refused;
        QTest::newRow("int into real32") << 8 << QVariant(5) << v<float>(5.0f);
        QTest::newRow("beyond float") << 8 << QVariant(1e40) << refused;
        QTest::newRow("bool into uint8") << 5 << QVariant(true) << v<uint8_t>(1);
        QTest::newRow("invalid variant") << 7 << QVariant() << refused;
    }

    // A refused row returns at once. Here out is not checked for being left unchanged.
    void variantIsTakenWithoutLossOrRefused() {
        QFETCH(int, code);
        QFETCH(QVariant, input);
        QFETCH(QVariant, expected);
        QVariant value;
        QCOMPARE(convert(code, input, &value), expected.isValid());
        if (!expected.isValid()) return;
        QCOMPARE(value.userType(), expected.userType());
        QCOMPARE(value, expected);
    }

    // size 0 means that getType returns null and dataTypeSize gives 0.
    void factoryHandsOutOneAccessorPerCode_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("size");  // 0: no accessor
        QTest::newRow("int8") << 2 << 1;
        QTest::newRow("int16") << 3 << 2;
        QTest::newRow("int32") << 4 << 4;
        QTest::newRow("uint8") << 5 << 1;
        QTest::newRow("uint16") << 6 << 2;
        QTest::newRow("uint32") << 7 << 4;
        QTest::newRow("real32") << 8 << 4;
        QTest::newRow("code 0") << 0 << 0;
        QTest::newRow("code 9") << 9 << 0;
    }

    // A second getType must return the same pointer: one cached accessor per code, reporting its
    // own code and size.
    void factoryHandsOutOneAccessorPerCode() {
        QFETCH(int, code);
        QFETCH(int, size);
        IType* type = DataTypeFactory::getType(code);
        QCOMPARE(type != nullptr, size != 0);
        QCOMPARE(sdo()->dataTypeSize(code), size);
        if (!type) return;
        QCOMPARE(DataTypeFactory::getType(code), type);
        QCOMPARE(type->getDataType(), code);
        QCOMPARE(type->size(), size);
    }

    // Reading an object the master lacks still gives a zero of the requested type, here a short.
    // writeLocal returns 0 on success. It returns 100 for a value that does not convert or an
    // unknown code, and the stored -5 then stays.
    void mastersDictionaryIsReadAndWritten() {
        QVariant value;
        sdo()->readLocal(0x3000, 0, REVADIDA_INT16, &value);  // the master has no such object
        QCOMPARE(value.userType(), int(QMetaType::Short));
        QCOMPARE(value.value<short>(), short(0));

        QCOMPARE(sdo()->writeLocal(0x607A, 0, REVADIDA_INT32, QVariant(-5)), 0);
        sdo()->readLocal(0x607A, 0, REVADIDA_INT32, &value);
        QCOMPARE(value, v<int32_t>(-5));
        QCOMPARE(sdo()->writeLocal(0x607A, 0, REVADIDA_INT32, QVariant("x")), 100);
        QCOMPARE(sdo()->writeLocal(0x607A, 0, 9, QVariant(1)), 100);
        sdo()->readLocal(0x607A, 0, REVADIDA_INT32, &value);
        QCOMPARE(value, v<int32_t>(-5));
    }

    void jointValuesMakeTheRoundTrip_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("subIndex");
        QTest::addColumn<int>("code");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("int8") << 0x60C2 << 2 << 2 << v<int8_t>(-5);
        QTest::newRow("int16") << 0x210F << 1 << 3 << v<int16_t>(-1234);
        QTest::newRow("negative int32") << 0x607C << 0 << 4 << v<int32_t>(-5);
        QTest::newRow("uint8") << 0x2026 << 0 << 5 << v<uint8_t>(200);
        QTest::newRow("uint16") << 0x2017 << 0 << 6 << v<uint16_t>(65535);
        QTest::newRow("uint32") << 0x6065 << 0 << 7 << v<uint32_t>(0xFFFFFFF0);
        QTest::newRow("real32") << 0x2140 << 0 << 8 << v<float>(-12.25f);
    }

    // The value is written over SDO, checked in the joint's own dictionary, then read back over
    // SDO with the same code. Type and value must survive the trip.
    void jointValuesMakeTheRoundTrip() {
        QFETCH(int, index);
        QFETCH(int, subIndex);
        QFETCH(int, code);
        QFETCH(QVariant, value);
        OnJoint3 joint;
        QVERIFY(joint.opened);
        QVERIFY(sdo()->write(quint16(index), quint8(subIndex), code, value));
        QCOMPARE(joint.jointValue(quint16(index), quint8(subIndex), code), value.toDouble());
        QVariant read;
        QVERIFY(sdo()->read(quint16(index), quint8(subIndex), code, &read));
        QCOMPARE(read.userType(), value.userType());
        QCOMPARE(read, value);
    }

    void refusedValueSendsNothing_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("code");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("300 into uint8") << 0x2026 << 5 << QVariant(300);
        QTest::newRow("text into uint8") << 0x2026 << 5 << QVariant("abc");
        QTest::newRow("40000 into int16") << 0x6072 << 3 << QVariant(40000);
        QTest::newRow("text into real32") << 0x2140 << 8 << QVariant("x");
        QTest::newRow("unknown type") << 0x2026 << 9 << QVariant(1);
    }

    // Code 9 has no type, so the joint's value is read as code 5 before and after. The log is
    // drained first, so any frame the refused write sends would be counted.
    void refusedValueSendsNothing() {
        QFETCH(int, index);
        QFETCH(int, code);
        QFETCH(QVariant, value);
        OnJoint3 joint;
        QVERIFY(joint.opened);
        const double before = joint.jointValue(quint16(index), 0, code == 9 ? 5 : code);
        joint.requestsSent();
        QVERIFY(!sdo()->write(quint16(index), 0, code, value));
        QCOMPARE(joint.requestsSent(), 0);
        QCOMPARE(joint.jointValue(quint16(index), 0, code == 9 ? 5 : code), before);
    }

    // A read gives up after the time-out in force, and not before: a joint that does not answer,
    // or answers later than the program's own time-out, fails it (the value kept); under the
    // tests' time-out the late answer is read.
    void readsEndAtTheTimeOutInForce_data() {
        // fault is the simulator command put on joint 3. programTimeout chooses whether a
        // ProgramTimeout is in force during the read.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("programTimeout");
        QTest::addColumn<bool>("answered");
        QTest::newRow("silent, the program's time-out") << "silent on" << true << false;
        QTest::newRow("150 ms late, the program's time-out") << "sdo-delay 150" << true << false;
        QTest::newRow("150 ms late, the tests' time-out") << "sdo-delay 150" << false << true;
    }

    // own is filled only for rows that use the program's time-out and lasts to the end of the
    // test. value starts at 42 to show that a failed read keeps it. An answered read must match
    // the joint and take at least the 150 ms delay. A failed one must last at least
    // kDefaultDriveTimeoutMs and stay under kAnsweredCallMs.
    void readsEndAtTheTimeOutInForce() {
        QFETCH(QString, fault);
        QFETCH(bool, programTimeout);
        QFETCH(bool, answered);
        constexpr qint64 kLateMs = 150;
        OnJoint3 joint;
        QVERIFY(joint.opened);
        std::optional<ProgramTimeout> own;
        if (programTimeout) own.emplace();
        const std::string command = "joint bus=0 node=3 " + fault.toStdString();
        // rfind with position 0 tests whether the simulator's reply starts with "ok".
        QVERIFY(joint.bench.sim().control(command).rfind("ok", 0) == 0);
        QVariant value(42);
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(sdo()->read(0x6041, 0, REVADIDA_UINT16, &value), answered);
        const qint64 tookMs = elapsed.elapsed();
        if (answered) {
            QCOMPARE(value.toDouble(), joint.jointValue(0x6041, 0, REVADIDA_UINT16));
            QVERIFY2(tookMs >= kLateMs, qPrintable(QString::number(tookMs)));
        } else {
            QCOMPARE(value, QVariant(42));
            QVERIFY2(tookMs >= qint64(kDefaultDriveTimeoutMs) && tookMs < qint64(kAnsweredCallMs),
                     qPrintable(QString::number(tookMs)));
        }
    }

    void debugCommandsAreCarriedOut_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("subIndex");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("isHex");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");  // NaN: the joint keeps its value, nothing is sent

        // NaN marks rows where the joint keeps its value; it is found with isnan, since NaN never
        // compares equal.
        const double kept = std::nan("");
        QTest::newRow("hex 1F as uint16") << 0x2017 << 0 << 6 << true << "1F" << 31.0;
        QTest::newRow("1F without hex") << 0x2017 << 0 << 6 << false << "1F" << kept;
        QTest::newRow("hex FFFFFFFF as int32") << 0x607C << 0 << 4 << true << "FFFFFFFF" << -1.0;
        QTest::newRow("negative int8") << 0x60C2 << 2 << 2 << false << "-3" << -3.0;
        QTest::newRow("real32, hex ignored") << 0x2141 << 0 << 8 << true << "2.5" << 2.5;
        QTest::newRow("300 as uint8") << 0x2026 << 0 << 5 << false << "300" << kept;
        QTest::newRow("unknown type") << 0x2017 << 0 << 9 << false << "1" << kept;
    }

    // An unknown type 9 is read back as UINT16. A carried-out command sends exactly one request to
    // 0x603 and a refused one sends none; in that case the joint keeps the value it held before.
    void debugCommandsAreCarriedOut() {
        QFETCH(int, index);
        QFETCH(int, subIndex);
        QFETCH(int, type);
        QFETCH(bool, isHex);
        QFETCH(QString, text);
        QFETCH(double, expected);
        OnJoint3 joint;
        QVERIFY(joint.opened);
        const int readAs = type == 9 ? REVADIDA_UINT16 : type;
        const double before = joint.jointValue(quint16(index), quint8(subIndex), readAs);
        joint.requestsSent();

        SDOData command;
        command.mode = SDOData::Write;
        command.index = index;
        command.subIndex = subIndex;
        command.type = type;
        command.isHex = isHex;
        command.writeValue = text;
        sdo()->execute(command);

        const bool kept = std::isnan(expected);
        QCOMPARE(joint.requestsSent(), kept ? 0 : 1);
        QCOMPARE(joint.jointValue(quint16(index), quint8(subIndex), readAs),
                 kept ? before : expected);
    }

    // The upload request is found by its first bytes: command 40, then index 0x6041 low byte
    // first, then subindex 0. A frame with id 0x583, which is 0x580 plus node 3, must be in the
    // log as well.
    void debugReadCommandSendsTheUploadOnly() {
        OnJoint3 joint;
        QVERIFY(joint.opened);
        joint.requestsSent();
        SDOData command;
        command.mode = SDOData::Read;
        command.index = 0x6041;
        command.type = REVADIDA_UINT16;
        sdo()->execute(command);
        QList<CanMsgRecord> frames;
        IDevManager::takeLogFrames(frames);
        const auto upload = std::find_if(frames.begin(), frames.end(), [](const CanMsgRecord& r) {
            return r.id == 0x603 && r.data.startsWith(QByteArray::fromHex("40416000"));
        });
        QVERIFY(upload != frames.end());
        QVERIFY(std::any_of(frames.begin(), frames.end(),
                            [](const CanMsgRecord& r) { return r.id == 0x583; }));
    }
};

VK_QTEST_MAIN(TypedAccessTest)
#include "typedaccess_test.moc"
