// The motor debug services against simulated joints: every row of the joint model table
// verified on a joint of that model, a mismatch of each compared value and each MIT limit (with
// the 0.01 tolerance), a failed read of each object ending the verification with its text, and
// the zero point: wrapped into half a turn or taken as read, refused for resolution 0 and for an
// offset the home offset cannot hold, stored with "save".
#include <QTest>
#include <algorithm>
#include <cstring>
#include <limits>

#include "coretestsetup.h"
#include "datatypes.h"
#include "imotordebug.h"
#include "imotormgr.h"
#include "qttestbench.h"

namespace {

// Every service call acts on the joint that readMotorInfo last selected, so each test selects a
// joint before it calls debug().
IMotorDebug* debug() { return ControlManager::getInstance().getMotorDebug(); }

// The set-up's own writes wait as long as a loaded machine may need.
constexpr uint32_t kSetUpTimeoutMs = 2000;

// The core's adapter open on a bench; select() makes a joint the current motor.
struct OnBench {
    explicit OnBench(const std::vector<std::string>& args) : bench(args) {
        opened = devManager()->open(canableAt1000());
    }
    // Reading a node's motor info makes it the current id, which write() and every IMotorDebug
    // call then use.
    void select(int node) { ControlManager::getInstance().getMotorMgr()->readMotorInfo(node); }
    // A fault or the shaft turned by hand (also on a joint the test added).
    void control(int node, const QString& command) {
        // The simulator answers an accepted command with an empty string, so any other text fails
        // the test at the call.
        QCOMPARE(bench.sim().joint(uint8_t(node)).control(command.toStdString()), std::string());
    }
    // Sets an object of the current joint.
    template <class T>
    bool write(quint16 index, quint8 subIndex, T value) {
        // The target is the current joint rather than a node argument, so write() only works after
        // select().
        const auto node = uint8_t(ControlManager::getInstance().getMotorMgr()->getCurrentId());
        // Succeeds only when the call returns 0. The data type code comes from T, so the caller's
        // cast sets the width and signedness of the written object.
        return revadida_writeDirectory(0, node, index, subIndex, DataTypeOf<T>::code, &value,
                                       kSetUpTimeoutMs) == 0;
    }
    qint64 jointInt(int node, quint16 index, quint8 subIndex) {
        // Reads the simulated joint's own dictionary instead of going over the bus, so what the
        // joint holds is checked apart from the code under test.
        return bench.sim().joint(uint8_t(node)).inspect([&](const simjoint::SimJoint& joint) {
            return qint64(joint.dictionary().getInt(index, subIndex));
        });
    }

    QtTestBench bench;
    // Declared after bench, so it is destroyed before bench.
    CloseDeviceAtEnd closeAtEnd;
    bool opened = false;
};

// What verifyParams hands back, each output starting from a value it never produces.
struct Verification {
    // Sentinels: a -1 gear ratio and records of all ones. Comparing an output with a fresh
    // Verification() shows whether the service wrote to it.
    bool ok = false;
    QString model = "untouched";
    int gearRatio = -1;
    TorqueParams actualTorque{1, 1, 1, 1};
    TorqueParams expectedTorque{1, 1, 1, 1};
    LoopGains actualGains{1, 1, 1, 1, 1, 1};
    LoopGains defaultGains{1, 1, 1, 1, 1, 1};
    MitLimits actualLimits{1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    MitLimits defaultLimits{1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    QString report;

    static Verification run(bool withMit) {
        Verification v;
        // Both services fill the model, gear ratio, torque and gain records. The MIT one also
        // fills two limit records.
        v.ok = withMit
                   ? debug()->verifyParamsWithMit(v.model, v.gearRatio, v.actualTorque,
                                                  v.expectedTorque, v.actualGains, v.defaultGains,
                                                  v.actualLimits, v.defaultLimits, v.report)
                   : debug()->verifyParams(v.model, v.gearRatio, v.actualTorque, v.expectedTorque,
                                           v.actualGains, v.defaultGains, v.report);
        return v;
    }
};

bool operator==(const TorqueParams& a, const TorqueParams& b) {
    return a.ratedTorque == b.ratedTorque && a.torqueFactor == b.torqueFactor &&
           a.maxTorque == b.maxTorque && a.stallTorque == b.stallTorque;
}
bool operator==(const LoopGains& a, const LoopGains& b) {
    return a.positionKp == b.positionKp && a.positionKi == b.positionKi &&
           a.velocityKp == b.velocityKp && a.velocityKi == b.velocityKi &&
           a.currentKp == b.currentKp && a.currentKi == b.currentKi;
}
bool operator==(const MitLimits& a, const MitLimits& b) {
    // Compares bytes rather than floats, so a field holding a NaN matches the same NaN bit
    // pattern, and 0.0 and -0.0 differ.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The gains every simulated preset in these tests holds, both as defaults and as actual values.
const LoopGains kPresetGains{120, 0, 800, 40, 1500, 300};
// The limits an RJ08M joint with no preset reports, both read and expected.
const MitLimits kDefaultLimits{-12.5f, 12.5f, -30, 30, 0, 500, 0, 5, -32, 32};
// A passing verification reports exactly this text, with no trailing newline.
const QString kVerified = "参数验证成功!";

}  // namespace

Q_DECLARE_METATYPE(TorqueParams)

class MotorDebugTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initCore(); }

    // One joint per row of the joint model table, named "<model> Servo Joint" by the simulator,
    // which keeps a table of its own: the model is found (suffixed names first) and every value
    // matches. A few joints per bench keep the bus quick under the sanitizers.
    void everyModelOfTheTableVerifies() {
        QList<std::pair<QString, int>> rows;
        for (auto model = jointmodels::table().begin(); model != jointmodels::table().end();
             ++model) {
            // One row per (model, gear ratio) pair. The count below makes any change to the table
            // fail here first.
            for (int ratio : model->keys()) rows.append({model.key(), ratio});
        }
        QCOMPARE(rows.size(), 35);
        constexpr int kJointsPerBench = 5;
        // 35 rows at 5 joints per bench make seven benches, each filled.
        for (int first = 0; first < rows.size(); first += kJointsPerBench) {
            const QList<std::pair<QString, int>> joints = rows.mid(first, kJointsPerBench);
            std::vector<std::string> args{"--joints", "0:"};
            for (int node = 1; node <= joints.size(); ++node) {
                const auto& [model, ratio] = joints.at(node - 1);
                // For the first bench this gives "--joints" "0:1,2,3,4,5", and each node gets its
                // own "--joint-preset" "0:<node>=<model>-<ratio>".
                args[1] += (node > 1 ? "," : "") + std::to_string(node);
                args.push_back("--joint-preset");
                args.push_back(QString("0:%1=%2-%3").arg(node).arg(model).arg(ratio).toStdString());
            }
            OnBench on(args);
            QVERIFY(on.opened);
            for (int node = 1; node <= joints.size(); ++node) {
                const auto& [model, ratio] = joints.at(node - 1);
                on.select(node);
                const Verification v = Verification::run(false);
                QVERIFY2(v.ok, qPrintable(model + ": " + v.report));
                QCOMPARE(v.report, kVerified);
                QCOMPARE(v.model, model);
                QCOMPARE(v.gearRatio, ratio);
                // The expected torque must be the table's row itself, not a copy the service built
                // some other way.
                QVERIFY(v.expectedTorque == jointmodels::table()[model][ratio]);
                QVERIFY(v.actualTorque == v.expectedTorque);
                QVERIFY(v.actualGains == kPresetGains);
                QVERIFY(v.defaultGains == kPresetGains);
            }
        }
    }

    // Each row writes one value that differs from the RL11-36 preset. The type column picks the
    // width that is written: 3 is int16, 6 is uint16, 7 is uint32.
    void eachMismatchAddsItsLine_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("subIndex");
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("line");
        // An RL11 at gear ratio 36: 6600, 1000, 2000, 1000 in the table.
        QTest::newRow("rated torque")
            << 0x6076 << 0 << 7 << 6601.0 << "验证失败!额定扭矩默认值:6600,实际值:6601\n";
        QTest::newRow("rated torque, full width")
            << 0x6076 << 0 << 7 << 4294967295.0
            << "验证失败!额定扭矩默认值:6600,实际值:4294967295\n";
        QTest::newRow("torque factor")
            << 0x2110 << 0 << 6 << 999.0 << "验证失败!扭矩因子默认值:1000,实际值:999\n";
        QTest::newRow("maximum torque, signed")
            << 0x6072 << 0 << 3 << -2000.0 << "验证失败!最大扭矩默认值:2000,实际值:-2000\n";
        QTest::newRow("stall torque")
            << 0x2020 << 1 << 6 << 65535.0 << "验证失败!堵转扭矩默认值:1000,实际值:65535\n";
        QTest::newRow("position KP")
            << 0x2013 << 3 << 6 << 121.0 << "验证失败!位置环KP默认值:120,实际值:121\n";
        QTest::newRow("position KI")
            << 0x2013 << 4 << 6 << 1.0 << "验证失败!位置环KI默认值:0,实际值:1\n";
        QTest::newRow("velocity KP")
            << 0x2012 << 3 << 6 << 65535.0 << "验证失败!速度环KP默认值:800,实际值:65535\n";
        QTest::newRow("velocity KI")
            << 0x2012 << 4 << 6 << 41.0 << "验证失败!速度环KI默认值:40,实际值:41\n";
        QTest::newRow("current KP")
            << 0x2010 << 3 << 6 << 0.0 << "验证失败!电流环KP默认值:1500,实际值:0\n";
        QTest::newRow("current KI")
            << 0x2010 << 4 << 6 << 299.0 << "验证失败!电流环KI默认值:300,实际值:299\n";
    }

    void eachMismatchAddsItsLine() {
        QFETCH(int, index);
        QFETCH(int, subIndex);
        QFETCH(int, type);
        QFETCH(double, value);
        QFETCH(QString, line);
        OnBench on({"--joints", "0:3", "--preset", "RL11-36"});
        QVERIFY(on.opened);
        on.select(3);
        const auto i = quint16(index);
        const auto s = quint8(subIndex);
        // -2000.0 with type 3 goes out as int16 -2000. 4294967295.0 with type 7 becomes the
        // largest uint32.
        QVERIFY(type == 3   ? on.write(i, s, int16_t(value))
                : type == 6 ? on.write(i, s, uint16_t(value))
                            : on.write(i, s, uint32_t(value)));
        const Verification v = Verification::run(false);
        QVERIFY(!v.ok);
        QCOMPARE(v.report, line);
        QCOMPARE(v.model, QString("RL11"));
        QCOMPARE(v.gearRatio, 36);
        QVERIFY(v.expectedTorque == (TorqueParams{6600, 1000, 2000, 1000}));
        QVERIFY(v.defaultGains == kPresetGains);
        // The record that holds the value changed, the other as read.
        const bool torque =
            index == 0x6076 || index == 0x2110 || index == 0x6072 || index == 0x2020;
        // Exactly one record differs: the torque record for the four torque objects, and the gain
        // record for the six gains.
        QCOMPARE(v.actualTorque == v.expectedTorque, !torque);
        QCOMPARE(v.actualGains == v.defaultGains, torque);
        // With the MIT limits: the verification fails before them.
        const Verification withMit = Verification::run(true);
        QVERIFY(!withMit.ok);
        QCOMPARE(withMit.report, line);
        // The MIT verification stops at the failed plain check, so neither limit record leaves its
        // sentinel.
        QVERIFY(withMit.actualLimits == Verification().actualLimits);
        QVERIFY(withMit.defaultLimits == Verification().defaultLimits);
    }

    void presetsThatDoNotMatch() {
        OnBench on({"--joints", "0:3,4,5", "--joint-preset", "0:3=RJ08M-mismatch", "--joint-preset",
                    "0:4=RL05-6", "--joint-preset", "0:5=RJ08M-mit-mismatch"});
        QVERIFY(on.opened);

        // This preset has three values off: rated torque, torque factor and position KP. Lines
        // come out in that order, torque values before gains, and only for values that differ.
        // Maximum torque 3000 and stall torque 1000 match the model.
        on.select(3);
        Verification v = Verification::run(false);
        QVERIFY(!v.ok);
        QCOMPARE(v.report, QString("验证失败!额定扭矩默认值:1600,实际值:1500\n"
                                   "验证失败!扭矩因子默认值:510,实际值:500\n"
                                   "验证失败!位置环KP默认值:120,实际值:150\n"));
        QVERIFY(v.actualTorque == (TorqueParams{1500, 500, 3000, 1000}));
        QCOMPARE(v.actualGains.positionKp, quint16(150));

        // A gear ratio the model has no row for: compared with zeros.
        on.select(4);
        // The joint reports gear ratio 36 for a value whose upper 16 bits are 36 and whose lower
        // 16 bits are 65535.
        QVERIFY(on.write(0x6091, 1, uint32_t(36 * 65536 + 65535)));
        v = Verification::run(false);
        QVERIFY(!v.ok);
        QCOMPARE(v.model, QString("RL05"));
        QCOMPARE(v.gearRatio, 36);
        // TorqueParams{} is all zeros, so each nonzero value the joint reports becomes a line.
        QVERIFY(v.expectedTorque == TorqueParams{});
        QCOMPARE(v.report, QString("验证失败!额定扭矩默认值:0,实际值:200\n"
                                   "验证失败!扭矩因子默认值:0,实际值:600\n"
                                   "验证失败!最大扭矩默认值:0,实际值:2000\n"
                                   "验证失败!堵转扭矩默认值:0,实际值:1000\n"));

        // MIT limits 0.005 off pass, 0.02 off do not; the lines follow the verdict.
        on.select(5);
        v = Verification::run(true);
        QVERIFY(!v.ok);
        QCOMPARE(v.report, QString("参数验证成功!"
                                   "验证失败!MIT pMax默认值:12.5,实际值:12.52\n"
                                   "验证失败!MIT tMin默认值:-32,实际值:-32.02\n"));
        // -12.495 is 0.005 from -12.5 and 500.005 is 0.005 from 500, inside the 0.01 tolerance, so
        // neither adds a line.
        QCOMPARE(v.actualLimits.P_MIN, -12.495f);
        QCOMPARE(v.actualLimits.KP_MAX, 500.005f);
        QVERIFY(v.defaultLimits == kDefaultLimits);

        // A limit that is not a number is no match either.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // Writes the float NaN to the V_MAX object. The report then gains a vMax line between the
        // two lines that were already there.
        QVERIFY(on.write(0x2143, 0, nan));
        v = Verification::run(true);
        QVERIFY(!v.ok);
        QCOMPARE(v.report, QString("参数验证成功!"
                                   "验证失败!MIT pMax默认值:12.5,实际值:12.52\n"
                                   "验证失败!MIT vMax默认值:30,实际值:nan\n"
                                   "验证失败!MIT tMin默认值:-32,实际值:-32.02\n"));
    }

    void aMatchingJointWithItsLimits() {
        OnBench on({"--joints", "0:3"});
        QVERIFY(on.opened);
        on.select(3);
        const Verification v = Verification::run(true);
        QVERIFY2(v.ok, qPrintable(v.report));
        QCOMPARE(v.report, kVerified);
        QCOMPARE(v.model, QString("RJ08M"));
        QCOMPARE(v.gearRatio, 101);
        QVERIFY(v.actualLimits == kDefaultLimits);
        QVERIFY(v.defaultLimits == kDefaultLimits);
    }

    void aNameWithoutAModel() {
        // The name differs only in case, and the lookup does not find it. The gear ratio is still
        // read (101), but the model and torque records stay untouched.
        OnBench on({"--joints", "0:3", "--device-name", "rj08m Servo Joint"});
        QVERIFY(on.opened);
        on.select(3);
        const Verification v = Verification::run(true);
        QVERIFY(!v.ok);
        QCOMPARE(v.report, QString("验证失败!不存在该型号的扭矩因子资料库!"));
        QCOMPARE(v.gearRatio, 101);
        QCOMPARE(v.model, QString("untouched"));
        QVERIFY(v.actualTorque == Verification().actualTorque);
    }

    void aFailedReadEndsTheVerification_data() {
        QTest::addColumn<QString>("object");
        QTest::addColumn<bool>("withMit");
        QTest::addColumn<QString>("report");
        QTest::addColumn<int>("gearRatio");  // -1: not reached
        const struct {
            const char* object;
            const char* report;
        } rows[] = {
            {"0x1008", "验证失败!读取设备名称失败!"},
            {"0x6091:1", "验证失败!读取分辨率失败!"},
            {"0x2013:1", "验证失败!读取位置环默认KP参数失败!"},
            {"0x2013:2", "验证失败!读取位置环默认KI参数失败!"},
            {"0x2012:1", "验证失败!读取速度环默认KP参数失败!"},
            {"0x2012:2", "验证失败!读取速度环默认KI参数失败!"},
            {"0x2010:1", "验证失败!读取电流环默认KP参数失败!"},
            {"0x2010:2", "验证失败!读取电流环默认KI参数失败!"},
            {"0x6076", "验证失败!读取额定扭矩失败!"},
            {"0x2110", "验证失败!读取扭矩因子失败!"},
            {"0x6072", "验证失败!读取最大扭矩失败!"},
            {"0x2020:1", "验证失败!读取堵转扭矩失败!"},
            {"0x2013:3", "验证失败!读取位置环KP参数失败!"},
            {"0x2013:4", "验证失败!读取位置环KI参数失败!"},
            {"0x2012:3", "验证失败!读取速度环KP参数失败!"},
            {"0x2012:4", "验证失败!读取速度环KI参数失败!"},
            {"0x2010:3", "验证失败!读取电流环KP参数失败!"},
            {"0x2010:4", "验证失败!读取电流环KI参数失败!"},
            {"0x2140", "验证失败!获取P_MIN失败!"},
            {"0x2141", "验证失败!获取P_MAX失败!"},
            {"0x2142", "验证失败!获取V_MIN失败!"},
            {"0x2143", "验证失败!获取V_MAX失败!"},
            {"0x2144", "验证失败!获取KP_MIN失败!"},
            {"0x2145", "验证失败!获取KP_MAX失败!"},
            {"0x2146", "验证失败!获取KD_MIN失败!"},
            {"0x2147", "验证失败!获取KD_MAX失败!"},
            {"0x2148", "验证失败!获取T_MIN失败!"},
            {"0x2149", "验证失败!获取T_MAX失败!"},
        };
        for (const auto& row : rows) {
            const QString object = row.object;
            // Only the limit objects need the MIT verification to be reached at all, so only those
            // rows run with it.
            const bool limit = object.startsWith("0x214");
            // The device name and the resolution are read before the gear ratio is set, so a
            // failure there leaves -1.
            const int ratio = object == "0x1008" || object == "0x6091:1" ? -1 : 101;
            QTest::newRow(row.object) << object << limit << QString(row.report) << ratio;
        }
    }

    void aFailedReadEndsTheVerification() {
        QFETCH(QString, object);
        QFETCH(bool, withMit);
        QFETCH(QString, report);
        QFETCH(int, gearRatio);
        OnBench on({"--joints", "0:3"});
        QVERIFY(on.opened);
        on.select(3);
        // The joint fails every transfer of the named object until "abort off". That command comes
        // straight after the run so the bench is closed in a normal state.
        on.control(3, "abort " + object);
        const Verification v = Verification::run(withMit);
        on.control(3, "abort off");
        QVERIFY(!v.ok);
        QCOMPARE(v.report, report);
        QCOMPARE(v.gearRatio, gearRatio);
        QCOMPARE(v.model, QString(gearRatio < 0 ? "untouched" : "RJ08M"));
        // The limits are filled only when all ten were read; the records of the plain
        // verification only when it got to its end.
        QVERIFY(v.actualLimits == Verification().actualLimits);
        QVERIFY(v.defaultLimits == Verification().defaultLimits);
        // A limit failure happens after the plain checks have filled their records. For example,
        // aborting 0x2140 leaves actualTorque filled but both limit records at their sentinels.
        QCOMPARE(v.actualTorque == Verification().actualTorque, !withMit);
        QCOMPARE(v.defaultGains == Verification().defaultGains, !withMit);
    }

    void zeroPoint_data() {
        QTest::addColumn<int>("node");
        QTest::addColumn<qint64>("resolution");  // written first; -1: the preset's
        QTest::addColumn<qint64>("shaft");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("offset");  // the home offset afterwards
        QTest::addColumn<QString>("message");

        // The caller's text stays as it is when the zero point is taken as read. The other three
        // texts replace it.
        const QString given = "调用者的文字";
        const QString wrapped = "分辨率超过编码器范围，电机重新上电后变为零点";
        const QString noResolution = "编码器分辨率为0,无法设置零点";
        const QString outOfRange = "零点偏移超出范围,无法设置零点";
        // With the widest resolution this shaft gives a new position below int32, and on joint 6
        // it gives an offset above int32.
        const qint64 lowest = std::numeric_limits<int32_t>::min();
        // Joint 3: 65536 counts per turn; 4: resolution 0; 5: 524288; 6: product 0x240802.
        QTest::newRow("65536, 40000 wraps") << 3 << -1LL << 40000LL << true << 25536LL << wrapped;
        QTest::newRow("65536, 30000 as read") << 3 << -1LL << 30000LL << true << -30000LL << given;
        QTest::newRow("65536, -40000 wraps")
            << 3 << -1LL << -40000LL << true << -25536LL << wrapped;
        QTest::newRow("65536, half a turn as read")
            << 3 << -1LL << 32768LL << true << -32768LL << given;
        QTest::newRow("65536, minus half a turn")
            << 3 << -1LL << -32768LL << true << 32768LL << given;
        // 196708 - 3 × 65536 = 100, so the offset is -100 and the joint reads 196608, a whole
        // number of turns.
        QTest::newRow("65536, three turns on")
            << 3 << -1LL << 196708LL << true << -100LL << wrapped;
        QTest::newRow("resolution 0") << 4 << -1LL << 40000LL << false << 0LL << noResolution;
        QTest::newRow("resolution 0, at 0") << 4 << -1LL << 0LL << false << 0LL << noResolution;
        QTest::newRow("524288, 300000 wraps")
            << 5 << -1LL << 300000LL << true << 224288LL << wrapped;
        // -2147483648 wraps to an offset of -2147483647. The position this gives is below int32,
        // so the final position check is skipped.
        QTest::newRow("widest resolution, lowest position")
            << 5 << 4294967295LL << lowest << true << -2147483647LL << wrapped;
        QTest::newRow("product 0x240802, as read")
            << 6 << -1LL << 40000LL << true << -40000LL << given;
        // For this product the resolution is never used: the offset is the negated shaft even at
        // resolution 0. Negating int32 min gives 2147483648, which the home offset cannot hold.
        QTest::newRow("product 0x240802, resolution 0 not used")
            << 6 << 0LL << -40000LL << true << 40000LL << given;
        QTest::newRow("product 0x240802, offset beyond int32")
            << 6 << -1LL << lowest << false << 0LL << outOfRange;
    }

    void zeroPoint() {
        QFETCH(int, node);
        QFETCH(qint64, resolution);
        QFETCH(qint64, shaft);
        QFETCH(bool, ok);
        QFETCH(qint64, offset);
        QFETCH(QString, message);
        OnBench on({"--joints", "0:3,4,5", "--joint-preset", "0:3=RJ08M-res65536", "--joint-preset",
                    "0:4=RJ08M-res0"});
        // Joint 6 is added after the bench is running and carries only a product code. Its other
        // values come from the simulator's defaults.
        simjoint::JointConfig product;
        product.nodeId = 6;
        product.preset.productCode = 0x240802;
        on.bench.sim().addJoint(product);
        QVERIFY(on.opened);
        on.select(node);
        on.control(node, "abort off");  // the joint answers as it stands
        // -1 keeps the preset's resolution. Otherwise the row's value is written before the test.
        if (resolution >= 0) QVERIFY(on.write(0x6091, 2, uint32_t(resolution)));
        // A known nonzero home offset. The expected offsets show what setZeroPoint wrote over it,
        // including 0 when it refuses.
        QVERIFY(on.write(0x607C, 0, int32_t(12345)));
        on.control(node, QString("shaft %1").arg(shaft));
        QList<CanMsgRecord> frames;
        // Collects the set-up's frames here, so the frames gathered after the call are those of
        // setZeroPoint.
        IDevManager::takeLogFrames(frames);

        QString text = "调用者的文字";
        const bool result = debug()->setZeroPoint(text);
        QCOMPARE(result, ok);
        QCOMPARE(text, message);
        QCOMPARE(on.jointInt(node, 0x607C, 0), offset);
        IDevManager::takeLogFrames(frames);
        // The exact 8 data bytes of the "save" store request. A match must also travel to the
        // joint's 0x600 + node identifier in direction 1.
        const QByteArray store("\x23\x10\x10\x01save", 8);
        const bool stored = std::any_of(frames.begin(), frames.end(), [&](const CanMsgRecord& r) {
            return r.direction == 1 && r.id == quint32(0x600 + node) && r.data == store;
        });
        // The store request goes out only when the zero point is set.
        QCOMPARE(stored, ok);
        // The joint reads the new zero point, where the position object can hold it.
        const qint64 position = shaft + offset;
        if (ok && position >= std::numeric_limits<int32_t>::min())
            QCOMPARE(on.jointInt(node, 0x6064, 0), position);
    }

    void zeroPointEndsAtAFailedTransfer_data() {
        QTest::addColumn<QString>("object");
        QTest::addColumn<qint64>("offset");  // the home offset afterwards
        // Only a failed write of the home offset keeps 12345, so 0 is written to it first. Failing
        // the product code, resolution or position leaves that 0. A failed store comes after
        // -40000 has been written for shaft 40000.
        QTest::newRow("home offset") << "0x607C" << 12345LL;
        QTest::newRow("product code") << "0x1018:2" << 0LL;
        QTest::newRow("resolution") << "0x6091:2" << 0LL;
        QTest::newRow("position") << "0x6064" << 0LL;
        QTest::newRow("store") << "0x1010:1" << -40000LL;
    }

    void zeroPointEndsAtAFailedTransfer() {
        QFETCH(QString, object);
        QFETCH(qint64, offset);
        OnBench on({"--joints", "0:3"});
        QVERIFY(on.opened);
        on.select(3);
        on.control(3, "shaft 40000");
        QVERIFY(on.write(0x607C, 0, int32_t(12345)));
        on.control(3, "abort " + object);
        QString text = "调用者的文字";
        QVERIFY(!debug()->setZeroPoint(text));
        on.control(3, "abort off");
        // A failed transfer leaves the caller's text as it was.
        QCOMPARE(text, QString("调用者的文字"));
        QCOMPARE(on.jointInt(3, 0x607C, 0), offset);
    }
};

VK_QTEST_MAIN(MotorDebugTest)
#include "motordebug_test.moc"
