// What the control modes refuse and where they stop. Bad inputs, in every mode 0 to 10 (values
// that are not finite, do not fit the object they are written to, ramps of 0 that would be
// steps, streaming periods outside 1..255, impedance values outside the joint's limits, sine
// frequencies at or beyond half the stream's rate) are refused before anything goes on the bus,
// as the bus itself shows: the log line, one message naming the field, false, and the control
// left as it was; a refused update leaves a running stream as it was. Values at the edges (a
// negative cyclic torque slope, sines just below half the rate) are taken like any other. A step
// the joint refuses ends the operation there: its call is named in the log, one "执行失败" is
// shown, the steps before stay written on the joint and nothing after them is sent.
#include <QSignalSpy>
#include <QTest>
#include <limits>

#include "busframes.h"
#include "ctlmodetestsupport.h"
#include "mitlimits.h"
#include "modeforcst.h"
#include "modeforcsv.h"
#include "modeforloopmit.h"
#include "modeforlooppp.h"
#include "modeforlooppv.h"
#include "modeformit.h"
#include "modeforplannedposition.h"
#include "sharedtables.h"

namespace {

// The node of the one simulated joint: it must match the "0:3" of the bench's joints argument and
// the "node=3" of the fault commands. It also sets the ids the set-up writes and the stream uses,
// for example 0x200 + 3 = 0x203 for the set-points, and 0x80000203 for the same id with its top
// bit set.
constexpr quint8 kNode = 3;
// Given through a QVariant as a double, these show in the refusal texts as "nan", "inf" and
// "-inf", with the sign kept.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Inputs each mode takes, so a row can spoil one value and still know which field the refusal must
// name. Several values can be read again in the failure rows as hex SDO data: 100000 is 186A0,
// 1000000 is F4240, 1000 is 3E8, 100 is 64 and 10 is A. Any id not listed, MIT among them, gets
// the impedance set.
QVariantMap goodParams(int modeId) {
    switch (modeId) {
        case ICtlMode::PP:
            // One thousand counts at 100000 velocity with 1000000 ramps; the PP failure rows
            // expect exactly these, written as 607A:0=3E8, 6081:0=186A0 and 6083/6084:0=F4240.
            return params({{Keys::PP::TargetPos, 1000},
                           {Keys::PP::Vel, 100000},
                           {Keys::PP::Acc, 1000000},
                           {Keys::PP::Dec, 1000000}});
        case ICtlMode::LoopPP:
            // The two legs have opposite targets, so the loop has somewhere to go each way; every
            // "2" key is the second leg's copy of the first.
            return params({{Keys::LPP::TargetPos, 1000},
                           {Keys::LPP::TargetPos2, -1000},
                           {Keys::LPP::Vel, 100000},
                           {Keys::LPP::Vel2, 100000},
                           {Keys::LPP::Acc, 1000000},
                           {Keys::LPP::Acc2, 1000000},
                           {Keys::LPP::Dec, 1000000},
                           {Keys::LPP::Dec2, 1000000}});
        case ICtlMode::PV:
            // The PV failure row expects these as 6083/6084:0=3E8 and 60FF:0=3E8.
            return params(
                {{Keys::PV::TargetVel, 1000}, {Keys::PV::Acc, 1000}, {Keys::PV::Dec, 1000}});
        case ICtlMode::LoopPV:
            return params({{Keys::LPV::TargetVel, 1000},
                           {Keys::LPV::TargetVel2, -1000},
                           {Keys::LPV::Acc, 1000},
                           {Keys::LPV::Acc2, 1000},
                           {Keys::LPV::Dec, 1000},
                           {Keys::LPV::Dec2, 1000},
                           {Keys::LPV::Delay, 1}});
        case ICtlMode::PT:
            // Written as 6087:0=64 for the slope and 6071:0=A for the torque in the PT failure
            // rows.
            return params({{Keys::PT::TargetTor, 10}, {Keys::PT::Slope, 100}});
        // The sines stream until they are stopped.
        case ICtlMode::IP:
            // Strategy 1 selects the sine; a period of 2 ms gives a half rate of 1000 / (2 * 2) =
            // 250 Hz, far above the 1 Hz used here. The period also shows up as 60C2:1=2 in the
            // streaming set-up.
            return params({{Keys::IP::Stragety, 1},
                           {Keys::IP::Itpv, 2},
                           {Keys::IP::HZ, 1},
                           {Keys::IP::FZ, 1000}});
        // The same sine as IP, under the cyclic synchronous position keys.
        case ICtlMode::CSP:
            return params({{Keys::CSP::Stragety, 1},
                           {Keys::CSP::Itpv, 2},
                           {Keys::CSP::HZ, 1},
                           {Keys::CSP::FZ, 1000}});
        case ICtlMode::CSV:
            // Period 2 ms, as in every streaming set, so the set-up rows can expect 60C2:1=2.
            return params({{Keys::CSV::Itpv, 2},
                           {Keys::CSV::Acc, 1000},
                           {Keys::CSV::Dec, 1000},
                           {Keys::CSV::TargetVel, 1000}});
        case ICtlMode::CST:
            // A slope of 100 is positive here; the CST edge row shows that a negative one is also
            // taken.
            return params(
                {{Keys::CST::Itpv, 2}, {Keys::CST::TargetTor, 10}, {Keys::CST::Slope, 100}});
        case ICtlMode::LoopMIT:
            // Every value lies inside the joint limits named above the MIT limit rows (-12.5..12.5
            // rad, 0..30 rad/s, -32..32, 0..500, 0..5), so only the spoiled value can be refused.
            return params({{Keys::LMIT::Itpv, 2},
                           {Keys::LMIT::TargetPos, 0.1},
                           {Keys::LMIT::TargetPos2, -0.1},
                           {Keys::LMIT::Vel, 1},
                           {Keys::LMIT::Vel2, 1},
                           {Keys::LMIT::Acc, 5},
                           {Keys::LMIT::Acc2, 5},
                           {Keys::LMIT::Dec, 5},
                           {Keys::LMIT::Dec2, 5},
                           {Keys::LMIT::Tor, 0},
                           {Keys::LMIT::Tor2, 0},
                           {Keys::LMIT::KP, 10},
                           {Keys::LMIT::KP2, 10},
                           {Keys::LMIT::KD, 1},
                           {Keys::LMIT::KD2, 1},
                           {Keys::LMIT::Delay, 1}});
        default:
            // Same limits as LoopMIT. A single leg, streamed until the mode is stopped.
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

// The good inputs of the mode with one key replaced; since a QVariantMap holds one value per key,
// insert overwrites rather than adds.
QVariantMap with(int modeId, const QString& key, const QVariant& value) {
    QVariantMap map = goodParams(modeId);
    map.insert(key, value);
    return map;
}

// A trapezoid of the interpolated (IP) or cyclic synchronous position mode, one value replaced.
QVariantMap trapezoid(int modeId, const QString& key, const QVariant& value) {
    // Built from scratch with strategy 0 rather than from goodParams, so the sine keys are absent
    // and only the trapezoid's target, velocity and ramps are checked.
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

// The sine of the interpolated (IP) or cyclic synchronous position mode at hz, every periodMs.
QVariantMap sine(int modeId, double hz, int periodMs) {
    // The half rate that decides refusal is 1000 / (2 * periodMs) Hz: 500 Hz at 1 ms, 250 Hz at 2
    // ms, about 1.96 Hz at 255 ms.
    const bool ip = modeId == ICtlMode::IP;
    QVariantMap map = with(modeId, ip ? Keys::IP::HZ : Keys::CSP::HZ, hz);
    map.insert(ip ? Keys::IP::Itpv : Keys::CSP::Itpv, periodMs);
    return map;
}

// What the user is told of a refused field.
QString notANumber(const char* field, const char* text) {
    // The field name, then the value as it printed; for non-finite values the value is "nan",
    // "inf" or "-inf".
    return QStringLiteral("%1的输入\"%2\"不是有效的数值!").arg(field, text);
}
// Used where a field that must not be negative is given a negative value.
QString negative(const char* field) { return QStringLiteral("%1不能为负数!").arg(field); }
// Used for zero and for missing or non-numeric values, which come through as 0.
QString notAboveZero(const char* field) { return QStringLiteral("%1必须大于0!").arg(field); }
// Only CST's slope uses this wording; PT's slope of 0 gets the "must be above 0" text instead.
QString zero(const char* field) { return QStringLiteral("%1不能为0!").arg(field); }
// Closed range, both ends included, with all four parts given as text exactly as they must appear.
QString outside(const char* field, const char* value, const char* lo, const char* hi) {
    return QStringLiteral("%1的值%2超出范围[%3, %4]!").arg(field, value, lo, hi);
}
// The ends of a signed 32-bit object such as a target position or a target velocity.
QString outsideInt32(const char* field, const char* value) {
    return outside(field, value, "-2147483648", "2147483647");
}
// The ends of a signed 16-bit target torque.
QString outsideInt16(const char* field, const char* value) {
    return outside(field, value, "-32768", "32767");
}
// The streaming period must fit one byte of 60C2:1, so it must lie in 1..255 ms.
QString outsidePeriod(const char* value) { return outside("插补时间段值", value, "1", "255"); }
// A sine's frequency at or beyond half the rate of its period, the ends given.
QString notBelowHalfTheRate(const char* value, const char* halfRate) {
    // Open at both ends. For example, 3 ms gives 1000 / 6 = 166.6667, printed to four places, so
    // 167 Hz is refused.
    return QStringLiteral("频率的值%1超出范围(-%2, %2)!").arg(value, halfRate);
}

// The mode streams set-points now.
bool streams(ICtlMode* mode) {
    if (auto* mit = qobject_cast<ModeForMIT*>(mode)) return mit->isStreaming();
    if (auto* csv = qobject_cast<ModeForCSV*>(mode)) return csv->isStreaming();
    if (auto* cst = qobject_cast<ModeForCST*>(mode)) return cst->isStreaming();
    auto* planned = qobject_cast<ModeForPlannedPosition*>(mode);
    return planned && planned->plan() && planned->plan()->isRunning();
}

// The looping modes' workers run.
bool loops(ICtlMode* mode) {
    if (auto* pp = qobject_cast<ModeForLoopPP*>(mode)) return pp->isRunning();
    if (auto* pv = qobject_cast<ModeForLoopPV*>(mode)) return pv->isRunning();
    auto* mit = qobject_cast<ModeForLoopMIT*>(mode);
    return mit && mit->isRunning();
}

// The frames are the impedance start's reads of the joint's ten limits, in order, and nothing
// else.
bool onlyLimitReads(const std::vector<simbus::Frame>& frames) {
    // Asks the bus listener whether the frames consist only of reads on this node of the kCount
    // objects starting at kFirstIndex.
    return BusListener::onlyReadsOf(frames, kNode, mitlimits::kFirstIndex, mitlimits::kCount);
}

}  // namespace

// Data-driven Qt tests. Each slot with a _data twin runs once per row and builds a fresh bench,
// joint selection and control, so rows share nothing but the core set up once.
class ModeInputsTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the first row of any test.
    void initTestCase() { initCore(); }

    // Each row holds a mode, its inputs with one value spoiled, the one text the user must see,
    // and whether the start may read the joint's limits first.
    void badInputsAreRefusedBeforeAnythingIsSent_data() {
        QTest::addColumn<int>("modeId");
        QTest::addColumn<QVariantMap>("given");
        QTest::addColumn<QString>("shown");
        // The impedance values are checked against the joint's limits, which the start reads
        // first: those reads go out, nothing else.
        QTest::addColumn<bool>("limitsRead");
        // Kept as int because the modeId column is declared as int.
        const int pp = ICtlMode::PP, lpp = ICtlMode::LoopPP, pv = ICtlMode::PV,
                  lpv = ICtlMode::LoopPV, pt = ICtlMode::PT, mit = ICtlMode::MIT,
                  lmit = ICtlMode::LoopMIT;
        // Zero fails the positive check of the ramp.
        QTest::newRow("PP acceleration 0")
            << pp << with(pp, Keys::PP::Acc, 0) << notAboveZero("加速度") << false;
        QTest::newRow("PP deceleration negative")
            << pp << with(pp, Keys::PP::Dec, -5) << negative("减速度") << false;
        // A missing acceleration is judged as 0, so it gets the same text as the row above.
        QTest::newRow("PP acceleration missing") << pp << [] {
            QVariantMap map = goodParams(ICtlMode::PP);
            map.remove(Keys::PP::Acc);
            return map;
        }() << notAboveZero("加速度") << false;
        QTest::newRow("PP velocity NaN")
            << pp << with(pp, Keys::PP::Vel, kNaN) << notANumber("速度", "nan") << false;
        // A position that is not a number is refused before any range check can compare it.
        QTest::newRow("PP position NaN")
            << pp << with(pp, Keys::PP::TargetPos, kNaN) << notANumber("目标位置", "nan") << false;
        // 3e9 lies above 2147483647. The value is shown in full digits rather than with an
        // exponent.
        QTest::newRow("PP position beyond int32")
            << pp << with(pp, Keys::PP::TargetPos, 3e9) << outsideInt32("目标位置", "3000000000")
            << false;
        QTest::newRow("PP position -infinity") << pp << with(pp, Keys::PP::TargetPos, -kInf)
                                               << notANumber("目标位置", "-inf") << false;
        QTest::newRow("PP position 1e12") << pp << with(pp, Keys::PP::TargetPos, 1e12)
                                          << outsideInt32("目标位置", "1000000000000") << false;
        QTest::newRow("PP velocity infinite")
            << pp << with(pp, Keys::PP::Vel, kInf) << notANumber("速度", "inf") << false;
        // Velocity is unsigned 32-bit: 0..4294967295.
        QTest::newRow("PP velocity beyond 32 bits")
            << pp << with(pp, Keys::PP::Vel, 5e9)
            << outside("速度", "5000000000", "0", "4294967295") << false;
        // Kept as typed: one past the end of the object is refused as such (as a float 4294967296
        // and 2147483648 would be the ends 2^32 - 1 and 2^31 - 1 once written).
        QTest::newRow("PP velocity 4294967296, one past the end")
            << pp << with(pp, Keys::PP::Vel, 4294967296.0)
            << outside("速度", "4294967296", "0", "4294967295") << false;
        // The second leg's fields carry the same names as the first, so the text cannot tell the
        // legs apart.
        QTest::newRow("LoopPP second target 2147483648, one past the end")
            << lpp << with(lpp, Keys::LPP::TargetPos2, 2147483648.0)
            << outsideInt32("目标位置", "2147483648") << false;
        QTest::newRow("PP negative velocity")
            << pp << with(pp, Keys::PP::Vel, -1.5) << negative("速度") << false;
        QTest::newRow("PP acceleration infinite")
            << pp << with(pp, Keys::PP::Acc, kInf) << notANumber("加速度", "inf") << false;
        // 0.5 passes the above-zero test, but the range of a ramp starts at 1, so the value is
        // refused by the range and shown as typed.
        QTest::newRow("PP deceleration 0.5, 0 once truncated")
            << pp << with(pp, Keys::PP::Dec, 0.5) << outside("减速度", "0.5", "1", "4294967295")
            << false;
        QTest::newRow("LoopPP second acceleration 0")
            << lpp << with(lpp, Keys::LPP::Acc2, 0) << notAboveZero("加速度") << false;
        QTest::newRow("LoopPP second target 1e12")
            << lpp << with(lpp, Keys::LPP::TargetPos2, 1e12)
            << outsideInt32("目标位置", "1000000000000") << false;
        QTest::newRow("LoopPP velocity NaN")
            << lpp << with(lpp, Keys::LPP::Vel, kNaN) << notANumber("速度", "nan") << false;
        QTest::newRow("LoopPP second velocity -infinity")
            << lpp << with(lpp, Keys::LPP::Vel2, -kInf) << notANumber("速度", "-inf") << false;
        QTest::newRow("PV acceleration 0")
            << pv << with(pv, Keys::PV::Acc, 0) << notAboveZero("加速度") << false;
        // The text "abc" converts to 0, so it is refused as not above zero rather than as not a
        // number.
        QTest::newRow("PV deceleration text 0")
            << pv << with(pv, Keys::PV::Dec, "abc") << notAboveZero("减速度") << false;
        QTest::newRow("PV velocity NaN")
            << pv << with(pv, Keys::PV::TargetVel, kNaN) << notANumber("目标速度", "nan") << false;
        QTest::newRow("PV velocity infinite")
            << pv << with(pv, Keys::PV::TargetVel, kInf) << notANumber("目标速度", "inf") << false;
        QTest::newRow("PV velocity -infinity") << pv << with(pv, Keys::PV::TargetVel, -kInf)
                                               << notANumber("目标速度", "-inf") << false;
        QTest::newRow("PV velocity 1e12") << pv << with(pv, Keys::PV::TargetVel, 1e12)
                                          << outsideInt32("目标速度", "1000000000000") << false;
        QTest::newRow("PV velocity 2147483648, one past the end")
            << pv << with(pv, Keys::PV::TargetVel, 2147483648.0)
            << outsideInt32("目标速度", "2147483648") << false;
        QTest::newRow("PV acceleration infinite")
            << pv << with(pv, Keys::PV::Acc, kInf) << notANumber("加速度", "inf") << false;
        // A deceleration's range starts at 1, unlike a velocity's, which starts at 0.
        QTest::newRow("PV deceleration 1e12")
            << pv << with(pv, Keys::PV::Dec, 1e12)
            << outside("减速度", "1000000000000", "1", "4294967295") << false;
        QTest::newRow("LoopPV second velocity 1e12")
            << lpv << with(lpv, Keys::LPV::TargetVel2, 1e12)
            << outsideInt32("目标速度", "1000000000000") << false;
        // The loop's wait time is checked for finiteness like every other value.
        QTest::newRow("LoopPV delay NaN") << lpv << with(lpv, Keys::LPV::Delay, kNaN)
                                          << notANumber("往复运动等待时间", "nan") << false;
        QTest::newRow("LoopPV second acceleration infinite")
            << lpv << with(lpv, Keys::LPV::Acc2, kInf) << notANumber("加速度", "inf") << false;
        QTest::newRow("LoopPV deceleration 0")
            << lpv << with(lpv, Keys::LPV::Dec, 0) << notAboveZero("减速度") << false;
        QTest::newRow("PT torque NaN")
            << pt << with(pt, Keys::PT::TargetTor, kNaN) << notANumber("目标力矩", "nan") << false;
        QTest::newRow("PT slope NaN")
            << pt << with(pt, Keys::PT::Slope, kNaN) << notANumber("力矩斜率", "nan") << false;
        // Written as 0 or 0xFFFFFFFF, the slope would take the torque demand to the target at once.
        QTest::newRow("PT slope 0")
            << pt << with(pt, Keys::PT::Slope, 0) << notAboveZero("力矩斜率") << false;
        QTest::newRow("PT slope infinite")
            << pt << with(pt, Keys::PT::Slope, kInf) << notANumber("力矩斜率", "inf") << false;
        // One past the largest unsigned 32-bit value; the slope's range starts at 1.
        QTest::newRow("PT slope 4294967296, one past the end")
            << pt << with(pt, Keys::PT::Slope, 4294967296.0)
            << outside("力矩斜率", "4294967296", "1", "4294967295") << false;
        // PT refuses a negative slope, while CST takes one and ramps at its magnitude (see the
        // edge rows).
        QTest::newRow("PT negative slope")
            << pt << with(pt, Keys::PT::Slope, -2) << negative("力矩斜率") << false;
        // Outside the int16 range -32768..32767 in either direction.
        QTest::newRow("PT torque 40000") << pt << with(pt, Keys::PT::TargetTor, 40000)
                                         << outsideInt16("目标力矩", "40000") << false;
        QTest::newRow("PT torque -40000") << pt << with(pt, Keys::PT::TargetTor, -40000)
                                          << outsideInt16("目标力矩", "-40000") << false;
        QTest::newRow("PT torque 1e12") << pt << with(pt, Keys::PT::TargetTor, 1e12)
                                        << outsideInt16("目标力矩", "1000000000000") << false;
        QTest::newRow("PT torque -infinity") << pt << with(pt, Keys::PT::TargetTor, -kInf)
                                             << notANumber("目标力矩", "-inf") << false;
        // The period check comes first, so no limit reads go out for these rows.
        QTest::newRow("MIT period 0")
            << mit << with(mit, Keys::MIT::Itpv, 0) << outsidePeriod("0") << false;
        QTest::newRow("MIT period negative")
            << mit << with(mit, Keys::MIT::Itpv, -1) << outsidePeriod("-1") << false;
        QTest::newRow("MIT period 256")
            << mit << with(mit, Keys::MIT::Itpv, 256) << outsidePeriod("256") << false;
        // 2^32 + 5 = 4294967301 is reported in full and not wrapped to 5.
        QTest::newRow("MIT period 2^32 + 5") << mit << with(mit, Keys::MIT::Itpv, (1LL << 32) + 5)
                                             << outsidePeriod("4294967301") << false;
        QTest::newRow("MIT period 1e10")
            << mit << with(mit, Keys::MIT::Itpv, 1e10) << outsidePeriod("10000000000") << false;
        // A missing period is reported as the value 0.
        QTest::newRow("MIT period missing") << mit << [] {
            QVariantMap map = goodParams(ICtlMode::MIT);
            map.remove(Keys::MIT::Itpv);
            return map;
        }() << outsidePeriod("0") << false;
        QTest::newRow("MIT acceleration 0")
            << mit << with(mit, Keys::MIT::Acc, 0) << notAboveZero("加速度") << false;
        QTest::newRow("MIT deceleration negative")
            << mit << with(mit, Keys::MIT::Dec, -1) << negative("减速度") << false;
        // The sign checks run before the limit reads, hence false in the last column, unlike the
        // negative stiffness row below, which is judged against the limits.
        QTest::newRow("MIT velocity negative")
            << mit << with(mit, Keys::MIT::Vel, -1) << negative("速度") << false;
        QTest::newRow("MIT target NaN") << mit << with(mit, Keys::MIT::TargetPos, kNaN)
                                        << notANumber("目标位置", "nan") << false;
        QTest::newRow("MIT torque infinite")
            << mit << with(mit, Keys::MIT::Tor, kInf) << notANumber("前馈力矩", "inf") << false;
        // 1e300 does not fit a float; it becomes infinite once converted, and is shown as "inf".
        QTest::newRow("MIT stiffness beyond float")
            << mit << with(mit, Keys::MIT::KP, 1e300) << notANumber("Kp", "inf") << false;
        QTest::newRow("MIT damping NaN")
            << mit << with(mit, Keys::MIT::KD, kNaN) << notANumber("Kd", "nan") << false;
        QTest::newRow("MIT target infinite") << mit << with(mit, Keys::MIT::TargetPos, kInf)
                                             << notANumber("目标位置", "inf") << false;
        QTest::newRow("MIT velocity infinite")
            << mit << with(mit, Keys::MIT::Vel, kInf) << notANumber("速度", "inf") << false;
        QTest::newRow("MIT acceleration infinite")
            << mit << with(mit, Keys::MIT::Acc, kInf) << notANumber("加速度", "inf") << false;
        QTest::newRow("MIT deceleration 0")
            << mit << with(mit, Keys::MIT::Dec, 0) << notAboveZero("减速度") << false;
        QTest::newRow("MIT torque -infinity")
            << mit << with(mit, Keys::MIT::Tor, -kInf) << notANumber("前馈力矩", "-inf") << false;
        // Within the joint's limits -12.5..12.5 rad, -30..30 rad/s, -32..32, 0..500, 0..5.
        QTest::newRow("MIT target 1e30") << mit << with(mit, Keys::MIT::TargetPos, 1e30)
                                         << outside("目标位置", "1e+30", "-12.5", "12.5") << true;
        // Only 0.1 beyond the lower limit; refused all the same.
        QTest::newRow("MIT target just beyond its limit")
            << mit << with(mit, Keys::MIT::TargetPos, -12.6)
            << outside("目标位置", "-12.6", "-12.5", "12.5") << true;
        QTest::newRow("MIT velocity 1e12") << mit << with(mit, Keys::MIT::Vel, 1e12)
                                           << outside("速度", "1000000000000", "0", "30") << true;
        QTest::newRow("MIT torque 1e30") << mit << with(mit, Keys::MIT::Tor, 1e30)
                                         << outside("前馈力矩", "1e+30", "-32", "32") << true;
        QTest::newRow("MIT stiffness 1e12") << mit << with(mit, Keys::MIT::KP, 1e12)
                                            << outside("Kp", "1000000000000", "0", "500") << true;
        // A negative stiffness is judged against the 0..500 limit, so it gets the range text
        // rather than the negative text.
        QTest::newRow("MIT stiffness negative")
            << mit << with(mit, Keys::MIT::KP, -1) << outside("Kp", "-1", "0", "500") << true;
        QTest::newRow("MIT damping 1e30")
            << mit << with(mit, Keys::MIT::KD, 1e30) << outside("Kd", "1e+30", "0", "5") << true;
        // LoopMIT shares MIT's period, sign and limit checks, with each leg's fields checked.
        QTest::newRow("LoopMIT period 0")
            << lmit << with(lmit, Keys::LMIT::Itpv, 0) << outsidePeriod("0") << false;
        QTest::newRow("LoopMIT acceleration 0")
            << lmit << with(lmit, Keys::LMIT::Acc, 0) << notAboveZero("加速度") << false;
        QTest::newRow("LoopMIT second damping NaN")
            << lmit << with(lmit, Keys::LMIT::KD2, kNaN) << notANumber("Kd", "nan") << false;
        QTest::newRow("LoopMIT second velocity -infinity")
            << lmit << with(lmit, Keys::LMIT::Vel2, -kInf) << notANumber("速度", "-inf") << false;
        QTest::newRow("LoopMIT delay infinite") << lmit << with(lmit, Keys::LMIT::Delay, kInf)
                                                << notANumber("往复运动等待时间", "inf") << false;
        // The second leg's target is also held to the joint's position limits, after the reads.
        QTest::newRow("LoopMIT second target 1e30")
            << lmit << with(lmit, Keys::LMIT::TargetPos2, 1e30)
            << outside("目标位置", "1e+30", "-12.5", "12.5") << true;
        QTest::newRow("LoopMIT torque 1e30") << lmit << with(lmit, Keys::LMIT::Tor, 1e30)
                                             << outside("前馈力矩", "1e+30", "-32", "32") << true;
        const int ip = ICtlMode::IP;
        const int csp = ICtlMode::CSP;
        const int csv = ICtlMode::CSV;
        const int cst = ICtlMode::CST;
        // Only strategy 0 (trapezoid) or 1 (sine) is allowed.
        QTest::newRow("IP strategy 2")
            << ip << with(ip, Keys::IP::Stragety, 2) << outside("规划方式", "2", "0", "1") << false;
        QTest::newRow("IP strategy -1") << ip << with(ip, Keys::IP::Stragety, -1)
                                        << outside("规划方式", "-1", "0", "1") << false;
        QTest::newRow("IP period 0")
            << ip << with(ip, Keys::IP::Itpv, 0) << outsidePeriod("0") << false;
        // 300 does not fit one byte, whose largest value is 255.
        QTest::newRow("IP period 300, beyond the drive's 8 bits")
            << ip << with(ip, Keys::IP::Itpv, 300) << outsidePeriod("300") << false;
        QTest::newRow("IP sine frequency infinite")
            << ip << with(ip, Keys::IP::HZ, kInf) << notANumber("频率", "inf") << false;
        // At half the stream's rate every set-point is the centre (or a square wave), beyond it
        // the set-points show another frequency.
        QTest::newRow("IP sine 500 Hz at 1 ms, half the rate")
            << ip << sine(ip, 500, 1) << notBelowHalfTheRate("500", "500") << false;
        // Twice the half rate of 500 Hz.
        QTest::newRow("IP sine 1000 Hz at 1 ms")
            << ip << sine(ip, 1000, 1) << notBelowHalfTheRate("1000", "500") << false;
        // 167 is just above 166.6667, the half rate at 3 ms.
        QTest::newRow("IP sine 167 Hz at 3 ms")
            << ip << sine(ip, 167, 3) << notBelowHalfTheRate("167", "166.6667") << false;
        // The sine's amplitude is a 32-bit position.
        QTest::newRow("IP sine amplitude 1e12")
            << ip << with(ip, Keys::IP::FZ, 1e12) << outsideInt32("幅值", "1000000000000") << false;
        QTest::newRow("IP sine amplitude -infinity")
            << ip << with(ip, Keys::IP::FZ, -kInf) << notANumber("幅值", "-inf") << false;
        // These rows use strategy 0, so the trapezoid's own fields are the ones checked.
        QTest::newRow("IP trapezoid acceleration 0")
            << ip << trapezoid(ip, Keys::IP::Acc, 0) << notAboveZero("加速度") << false;
        QTest::newRow("IP trapezoid velocity negative")
            << ip << trapezoid(ip, Keys::IP::Vel, -1) << negative("速度") << false;
        QTest::newRow("IP trapezoid target NaN") << ip << trapezoid(ip, Keys::IP::TargetPos, kNaN)
                                                 << notANumber("目标位置", "nan") << false;
        QTest::newRow("IP trapezoid target 1e12")
            << ip << trapezoid(ip, Keys::IP::TargetPos, 1e12)
            << outsideInt32("目标位置", "1000000000000") << false;
        QTest::newRow("IP trapezoid velocity infinite")
            << ip << trapezoid(ip, Keys::IP::Vel, kInf) << notANumber("速度", "inf") << false;
        QTest::newRow("IP trapezoid deceleration -infinity")
            << ip << trapezoid(ip, Keys::IP::Dec, -kInf) << notANumber("减速度", "-inf") << false;
        QTest::newRow("CSP strategy 2") << csp << with(csp, Keys::CSP::Stragety, 2)
                                        << outside("规划方式", "2", "0", "1") << false;
        QTest::newRow("CSP period 256")
            << csp << with(csp, Keys::CSP::Itpv, 256) << outsidePeriod("256") << false;
        QTest::newRow("CSP sine amplitude NaN")
            << csp << with(csp, Keys::CSP::FZ, kNaN) << notANumber("幅值", "nan") << false;
        QTest::newRow("CSP sine frequency -infinity")
            << csp << with(csp, Keys::CSP::HZ, -kInf) << notANumber("频率", "-inf") << false;
        // Exactly the half rate of a 2 ms period, so it is refused.
        QTest::newRow("CSP sine 250 Hz at 2 ms, half the rate")
            << csp << sine(csp, 250, 2) << notBelowHalfTheRate("250", "250") << false;
        // The frequency is judged by its magnitude, so -250 is refused just as 250 is.
        QTest::newRow("CSP sine -250 Hz at 2 ms")
            << csp << sine(csp, -250, 2) << notBelowHalfTheRate("-250", "250") << false;
        QTest::newRow("CSP trapezoid deceleration negative")
            << csp << trapezoid(csp, Keys::CSP::Dec, -5) << negative("减速度") << false;
        QTest::newRow("CSP trapezoid target beyond int32")
            << csp << trapezoid(csp, Keys::CSP::TargetPos, 3e9)
            << outsideInt32("目标位置", "3000000000") << false;
        // Judged as typed: one past either end is refused as such (as a float 2147483648 and
        // -2147483649 would be the ends 2^31 and -2^31 themselves).
        QTest::newRow("IP trapezoid target 2147483648, one past the end")
            << ip << trapezoid(ip, Keys::IP::TargetPos, 2147483648.0)
            << outsideInt32("目标位置", "2147483648") << false;
        // Just below the lower int32 end, -2147483648.
        QTest::newRow("CSP sine amplitude -2147483649, one past the end")
            << csp << with(csp, Keys::CSP::FZ, -2147483649.0) << outsideInt32("幅值", "-2147483649")
            << false;
        QTest::newRow("CSP trapezoid target -infinity")
            << csp << trapezoid(csp, Keys::CSP::TargetPos, -kInf) << notANumber("目标位置", "-inf")
            << false;
        QTest::newRow("CSP trapezoid acceleration infinite")
            << csp << trapezoid(csp, Keys::CSP::Acc, kInf) << notANumber("加速度", "inf") << false;
        QTest::newRow("CSV period 0")
            << csv << with(csv, Keys::CSV::Itpv, 0) << outsidePeriod("0") << false;
        QTest::newRow("CSV acceleration 0")
            << csv << with(csv, Keys::CSV::Acc, 0) << notAboveZero("加速度") << false;
        QTest::newRow("CSV deceleration negative")
            << csv << with(csv, Keys::CSV::Dec, -1) << negative("减速度") << false;
        QTest::newRow("CSV velocity NaN") << csv << with(csv, Keys::CSV::TargetVel, kNaN)
                                          << notANumber("目标速度", "nan") << false;
        QTest::newRow("CSV velocity 1e12") << csv << with(csv, Keys::CSV::TargetVel, 1e12)
                                           << outsideInt32("目标速度", "1000000000000") << false;
        // The same lower end, for a CSV velocity.
        QTest::newRow("CSV velocity -2147483649, one past the end")
            << csv << with(csv, Keys::CSV::TargetVel, -2147483649.0)
            << outsideInt32("目标速度", "-2147483649") << false;
        QTest::newRow("CSV velocity infinite") << csv << with(csv, Keys::CSV::TargetVel, kInf)
                                               << notANumber("目标速度", "inf") << false;
        QTest::newRow("CSV acceleration infinite")
            << csv << with(csv, Keys::CSV::Acc, kInf) << notANumber("加速度", "inf") << false;
        QTest::newRow("CSV deceleration NaN")
            << csv << with(csv, Keys::CSV::Dec, kNaN) << notANumber("减速度", "nan") << false;
        // A missing CST period is reported as 0, as in MIT.
        QTest::newRow("CST period missing") << cst << [] {
            QVariantMap map = goodParams(ICtlMode::CST);
            map.remove(Keys::CST::Itpv);
            return map;
        }() << outsidePeriod("0") << false;
        QTest::newRow("CST torque NaN") << cst << with(cst, Keys::CST::TargetTor, kNaN)
                                        << notANumber("目标力矩", "nan") << false;
        QTest::newRow("CST slope NaN")
            << cst << with(cst, Keys::CST::Slope, kNaN) << notANumber("力矩斜率", "nan") << false;
        // A step, not a ramp (an infinite slope would send one set-point of the start, then the
        // target).
        QTest::newRow("CST slope infinite")
            << cst << with(cst, Keys::CST::Slope, kInf) << notANumber("力矩斜率", "inf") << false;
        // CST's own wording for a zero slope.
        QTest::newRow("CST slope 0")
            << cst << with(cst, Keys::CST::Slope, 0) << zero("力矩斜率") << false;
        // Beyond int16 the target would be clamped into it and ramped to.
        QTest::newRow("CST torque 40000") << cst << with(cst, Keys::CST::TargetTor, 40000)
                                          << outsideInt16("目标力矩", "40000") << false;
        QTest::newRow("CST torque -1e12") << cst << with(cst, Keys::CST::TargetTor, -1e12)
                                          << outsideInt16("目标力矩", "-1000000000000") << false;
        // Shown in full digits, without an exponent.
        QTest::newRow("CST torque 1e13") << cst << with(cst, Keys::CST::TargetTor, 1e13)
                                         << outsideInt16("目标力矩", "10000000000000") << false;
        QTest::newRow("CST torque -infinity") << cst << with(cst, Keys::CST::TargetTor, -kInf)
                                              << notANumber("目标力矩", "-inf") << false;
    }

    // The order of steps matters. The log recorder and bus listener are made after setMode, so
    // only what start does is counted. The check passes only if start sent nothing, or only the
    // limit reads when the row allows them.
    void badInputsAreRefusedBeforeAnythingIsSent() {
        QFETCH(int, modeId);
        QFETCH(QVariantMap, given);
        QFETCH(QString, shown);
        QFETCH(bool, limitsRead);
        // One simulated joint on bus 0, node 3.
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        ControlUnderTest ctl;
        QVERIFY(ctl.setMode(modeId));
        LogRecorder log("app");
        BusListener bus(bench);

        QVERIFY(!ctl.start(given));
        // A refused start must leave the control stopped and not half started.
        QCOMPARE(ctl.getState()->getState(), ICtlState::Stop);
        const std::vector<simbus::Frame> sent = bus.programFrames();
        QVERIFY2(limitsRead ? onlyLimitReads(sent) : sent.empty(),
                 qPrintable(QString::number(sent.size())));
        QVERIFY(!streams(ctl.getMode()) && !loops(ctl.getMode()));
        // The control word at 0x6040 is still 0, so the joint was never told to enable.
        QCOMPARE(jointInt(bench, kNode, 0x6040, 0), qint64(0));
        // Exactly one refusal line in the log.
        QCOMPARE(log.count("refused"), 1);
        // Waits because the text may reach the presenter later; exactly one text must be shown,
        // naming the field.
        QTRY_COMPARE(bench.presenter().texts(), QStringList{shown});
    }

    // The update rows use the same spoiled values, given to a mode that was started with good
    // inputs.
    void aRefusedUpdateLeavesTheRunningMotion_data() {
        QTest::addColumn<int>("modeId");
        QTest::addColumn<QVariantMap>("given");
        QTest::addColumn<QString>("shown");
        // PP, PV and PT are covered here too, though their update rows check less than the
        // streaming modes.
        const int pp = ICtlMode::PP, pv = ICtlMode::PV, pt = ICtlMode::PT, mit = ICtlMode::MIT;
        const int ip = ICtlMode::IP, csp = ICtlMode::CSP, csv = ICtlMode::CSV, cst = ICtlMode::CST;
        QTest::newRow("PP deceleration 0")
            << pp << with(pp, Keys::PP::Dec, 0) << notAboveZero("减速度");
        QTest::newRow("PP velocity NaN")
            << pp << with(pp, Keys::PP::Vel, kNaN) << notANumber("速度", "nan");
        QTest::newRow("PV velocity 1e12") << pv << with(pv, Keys::PV::TargetVel, 1e12)
                                          << outsideInt32("目标速度", "1000000000000");
        QTest::newRow("PT slope 0")
            << pt << with(pt, Keys::PT::Slope, 0) << notAboveZero("力矩斜率");
        QTest::newRow("MIT period 0") << mit << with(mit, Keys::MIT::Itpv, 0) << outsidePeriod("0");
        QTest::newRow("MIT acceleration 0")
            << mit << with(mit, Keys::MIT::Acc, 0) << notAboveZero("加速度");
        // Against the limits the running stream was started with: nothing is read.
        QTest::newRow("MIT target 1e30") << mit << with(mit, Keys::MIT::TargetPos, 1e30)
                                         << outside("目标位置", "1e+30", "-12.5", "12.5");
        QTest::newRow("IP strategy 2")
            << ip << with(ip, Keys::IP::Stragety, 2) << outside("规划方式", "2", "0", "1");
        QTest::newRow("CSP period 0") << csp << with(csp, Keys::CSP::Itpv, 0) << outsidePeriod("0");
        QTest::newRow("CSP sine amplitude infinite")
            << csp << with(csp, Keys::CSP::FZ, kInf) << notANumber("幅值", "inf");
        // At 2 ms the half rate is 250 Hz, so the update is refused against the period it brings.
        QTest::newRow("IP sine 250 Hz at 2 ms")
            << ip << sine(ip, 250, 2) << notBelowHalfTheRate("250", "250");
        QTest::newRow("CST slope 0") << cst << with(cst, Keys::CST::Slope, 0) << zero("力矩斜率");
        QTest::newRow("CSV acceleration 0")
            << csv << with(csv, Keys::CSV::Acc, 0) << notAboveZero("加速度");
        // 300 does not fit the period byte, so the update is refused while the stream keeps
        // running.
        QTest::newRow("CST period 300")
            << cst << with(cst, Keys::CST::Itpv, 300) << outsidePeriod("300");
        QTest::newRow("CST torque 40000")
            << cst << with(cst, Keys::CST::TargetTor, 40000) << outsideInt16("目标力矩", "40000");
    }

    // The bus listener is made after the good start, so the start's own frames are not judged.
    void aRefusedUpdateLeavesTheRunningMotion() {
        QFETCH(int, modeId);
        QFETCH(QVariantMap, given);
        QFETCH(QString, shown);
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        ControlUnderTest ctl;
        QVERIFY(ctl.setMode(modeId));
        QVERIFY(ctl.start(goodParams(modeId)));
        BusListener bus(bench);

        QVERIFY(!ctl.update(given));
        // A refused update leaves the state at Run rather than moving it to Update.
        QCOMPARE(ctl.getState()->getState(), ICtlState::Run);
        // Nothing but the running stream's own set-points (and their SYNC frames).
        for (const simbus::Frame& frame : bus.programFrames())
            QVERIFY2(frame.id == 0x200u + kNode || frame.id == 0x80,
                     qPrintable(QString::number(frame.id, 16)));
        QTRY_COMPARE(bench.presenter().texts(), QStringList{shown});
        // The endless streams go on.
        if (modeId == ICtlMode::MIT || modeId == ICtlMode::IP || modeId == ICtlMode::CSP) {
            QVERIFY(streams(ctl.getMode()));
            // Drops the frames already gathered, so only set-points after the refusal count.
            takeFrames();
            QList<CanMsgRecord> frames;
            // Frames are added up over the retries, since one batch may hold none.
            QTRY_VERIFY((frames += takeFrames(), setPointCount(frames, kNode) > 0));
        }
        QVERIFY(ctl.stop());
    }

    // Values at the edges of what the modes take start and update a stream like any other: no
    // refusal, nothing shown.
    void inputsAtTheEdgesAreTaken_data() {
        // Each row's inputs are both started with and updated with.
        QTest::addColumn<int>("modeId");
        QTest::addColumn<QVariantMap>("given");
        const int ip = ICtlMode::IP, csp = ICtlMode::CSP, cst = ICtlMode::CST;
        // Ramped at its magnitude.
        QTest::newRow("CST negative slope") << cst << with(cst, Keys::CST::Slope, -100);
        // Below half the stream's rate, either way; four set-points a period at 1 ms.
        QTest::newRow("IP sine 249.9 Hz at 2 ms") << ip << sine(ip, 249.9, 2);
        // At 1 ms the half rate is 500 Hz, so 250 Hz is well inside.
        QTest::newRow("IP sine 250 Hz at 1 ms") << ip << sine(ip, 250, 1);
        // The magnitude 499 is below 500.
        QTest::newRow("CSP sine -499 Hz at 1 ms") << csp << sine(csp, -499, 1);
        // The half rate at 255 ms is 1000 / 510, about 1.96 Hz, so 1.9 Hz is just below it.
        QTest::newRow("CSP sine 1.9 Hz at 255 ms") << csp << sine(csp, 1.9, 255);
    }

    // The same inputs start and then update the mode; a taken update moves the state to Update.
    void inputsAtTheEdgesAreTaken() {
        QFETCH(int, modeId);
        QFETCH(QVariantMap, given);
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        ControlUnderTest ctl;
        QVERIFY(ctl.setMode(modeId));
        LogRecorder log("app");

        QVERIFY(ctl.start(given));
        QVERIFY(streams(ctl.getMode()));
        QVERIFY(ctl.update(given));
        QCOMPARE(ctl.getState()->getState(), ICtlState::Update);
        QVERIFY(ctl.stop());
        // No refusal anywhere in the start, the update or the stop.
        QCOMPARE(log.count("refused"), 0);
        // Nothing was presented; on failure, the texts shown are joined with "|".
        QVERIFY2(bench.presenter().presented().isEmpty(),
                 qPrintable(bench.presenter().texts().join(QLatin1Char('|'))));
    }

    // Each row makes one joint access fail and names the call logged, the SDO writes expected in
    // order (including the write that fails), and the text shown. An empty fault means the joint
    // instead reports 0 counts per turn.
    void aFailedStepStopsTheOperationThere_data() {
        QTest::addColumn<int>("modeId");
        QTest::addColumn<bool>("update");  // else start
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<QString>("shown");
        const int pp = ICtlMode::PP, pv = ICtlMode::PV, pt = ICtlMode::PT, mit = ICtlMode::MIT;
        // The very first write fails, so it is the only one sent.
        QTest::newRow("PP operation mode")
            << pp << false << "abort 0x6060"
            << "setOperateMode" << QStringList{"6060:0=1"} << QString("执行失败");
        // The writes are: mode 1, SYNC counter 0, velocity 186A0 = 100000, then the acceleration
        // F4240, which fails.
        QTest::newRow("PP acceleration")
            << pp << false << "abort 0x6083"
            << "setProfileAcceleration"
            << QStringList{"6060:0=1", "1019:0=0", "6081:0=186A0", "6083:0=F4240"}
            << QString("执行失败");
        // The deceleration is written, then control word 6 fails.
        QTest::newRow("PP first control word")
            << pp << false << "abort 0x6040"
            << "setControlword" << QStringList{"6060:0=1",     "1019:0=0",     "6081:0=186A0",
                                               "6083:0=F4240", "6084:0=F4240", "6040:0=6"}
            << QString("执行失败");
        // Control words 6, 7 and F are written, then the target 3E8 = 1000 fails.
        QTest::newRow("PP target after enabling")
            << pp << false << "abort 0x607A"
            << "setTargetPos"
            << QStringList{"6060:0=1", "1019:0=0", "6081:0=186A0", "6083:0=F4240", "6084:0=F4240",
                           "6040:0=6", "6040:0=7", "6040:0=F",     "607A:0=3E8"}
            << QString("执行失败");
        // The start has already succeeded before the fault is set. The update writes the mode and
        // SYNC counter again, and the second write fails.
        QTest::newRow("PP update, SYNC counter")
            << pp << true << "abort 0x1019"
            << "setSyncCounter" << QStringList{"6060:0=1", "1019:0=0"} << QString("执行失败");
        // PV writes no profile velocity, and sets its target only after control words 6 and 7.
        QTest::newRow("PV target velocity")
            << pv << false << "abort 0x60FF"
            << "setTargetVelocity"
            << QStringList{"6060:0=3", "1019:0=0", "6083:0=3E8", "6084:0=3E8",
                           "6040:0=6", "6040:0=7", "60FF:0=3E8"}
            << QString("执行失败");
        // Torque mode 4; the slope 64 = 100 is the first value after the SYNC counter.
        QTest::newRow("PT slope") << pt << false << "abort 0x6087"
                                  << "setTorqueSlope"
                                  << QStringList{"6060:0=4", "1019:0=0", "6087:0=64"}
                                  << QString("执行失败");
        // The update rewrites the slope and fails on the torque A = 10.
        QTest::newRow("PT update, target torque")
            << pt << true << "abort 0x6071"
            << "setTargetTorque" << QStringList{"6060:0=4", "1019:0=0", "6087:0=64", "6071:0=A"}
            << QString("执行失败");
        // A limit read fails before any write, so nothing is written.
        QTest::newRow("MIT limit V_MAX") << mit << false << "abort 0x2143"
                                         << "getMitVMax" << QStringList{} << QString("执行失败");
        // The RPDO1 set-up of the impedance mode, write by write.
        const QStringList setUp{"6060:0=B", "60C2:1=2",  "1019:0=0",        "1400:1=80000203",
                                "1600:0=0", "1400:2=FF", "1600:1=21300020", "1600:2=21310020",
                                "1600:0=2", "1400:1=203"};
        // The period is the second write, so only the first two are expected.
        QTest::newRow("MIT interpolation period")
            << mit << false << "abort 0x60C2"
            << "setInterpolationTimePeriodValue" << QStringList(setUp.mid(0, 2))
            << QString("执行失败");
        // The first mapping entry, the seventh write, fails.
        QTest::newRow("MIT mapping")
            << mit << false << "abort 0x1600:1"
            << "setRPDOMapped" << QStringList(setUp.mid(0, 7)) << QString("执行失败");
        // The position is read after the whole set-up.
        QTest::newRow("MIT actual position") << mit << false << "abort 0x6064"
                                             << "getActualPos" << setUp << QString("执行失败");
        QTest::newRow("MIT counts per turn")
            << mit << false << "abort 0x6091:2"
            << "getGearRatioShaftRevolutions" << setUp << QString("执行失败");
        // No abort: the joint answers 0, the mode refuses it, and the log names that value rather
        // than a call.
        QTest::newRow("MIT counts per turn 0") << mit << false << ""
                                               << "0x6091:2 is 0" << setUp << QString("执行失败");
        // The first control word after the set-up fails.
        QTest::newRow("MIT enabling")
            << mit << false << "abort 0x6040"
            << "setControlword" << setUp + QStringList{"6040:0=6"} << QString("执行失败");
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
        // CSP's texts, one per set-up step, in the order of setUpSteps.
        const QStringList cspTexts{
            "执行失败(设置操作模式失败)",         "执行失败(设置插补周期失败)",
            "执行失败(清空同步帧计数失败)",       "执行失败(设置RPDO CobID失败)",
            "执行失败(设置RPDO最大映射数量失败)", "执行失败(设置RPDO传输类型失败)",
            "执行失败(设置RPDO映射地址失败)",     "执行失败(设置RPDO最大映射数量失败)",
            "执行失败(有效RPDOCobid失败)"};
        // CST's texts for the same steps, with their own wording and punctuation.
        const QStringList cstTexts{
            "执行失败(设置操作模式失败!)",     "执行失败(设置插补周期失败!)",
            "执行失败(清除同步帧计数失败!)",   "执行失败(无效化RPDO COBID失败!)",
            "执行失败(设置最大映射数量失败!)", "执行失败(设置传输类型失败!)",
            "执行失败(设置RPDO映射地址失败!)", "执行失败(设置RPDO最大映射数量失败!)",
            "执行失败(有效化RPDO COBID失败!)"};
        // The streaming modes map a single object, so the count is 1. The entry is index << 16 |
        // sub << 8 | bits, so 607A0020 is 607A sub 0 with 32 bits.
        const auto streamingSetUp = [](const QString& mode, const QString& entry) {
            return QStringList{"6060:0=" + mode,  "60C2:1=2", "1019:0=0",
                               "1400:1=80000203", "1600:0=0", "1400:2=FF",
                               "1600:1=" + entry, "1600:0=1", "1400:1=203"};
        };
        const int ip = ICtlMode::IP;
        const int csp = ICtlMode::CSP;
        const int csv = ICtlMode::CSV;
        const int cst = ICtlMode::CST;
        // CSP streams its target position, CST its 16-bit target torque (60710010).
        const QStringList cspSetUp = streamingSetUp("8", "607A0020");
        const QStringList cstSetUp = streamingSetUp("A", "60710010");
        // When step k fails, writes 0..k have gone out, so mid(0, k + 1) holds them, the failing
        // one last.
        for (int k = 0; k < int(std::size(setUpSteps)); ++k) {
            const SetUpStep& step = setUpSteps[k];
            QTest::newRow(qPrintable(QStringLiteral("CSP %1").arg(step.name)))
                << csp << false << step.fault << step.call << QStringList(cspSetUp.mid(0, k + 1))
                << cspTexts[k];
            QTest::newRow(qPrintable(QStringLiteral("CST %1").arg(step.name)))
                << cst << false << step.fault << step.call << QStringList(cstSetUp.mid(0, k + 1))
                << cstTexts[k];
        }
        // After the set-up: target 0, then control words 6, 7 and F.
        const QStringList cspEnabled =
            cspSetUp + QStringList{"607A:0=0", "6040:0=6", "6040:0=7", "6040:0=F"};
        // The start reads the joint's position and velocity before it writes anything, and once
        // more after the set-up.
        QTest::newRow("CSP actual position, read before anything is written")
            << csp << false << "abort 0x6064"
            << "getActualPos" << QStringList() << "执行失败(获取实际位置失败)";
        QTest::newRow("CSP actual velocity, read before anything is written")
            << csp << false << "abort 0x606C"
            << "getActualVelocity" << QStringList() << "执行失败(获取实际速度失败)";
        // The first read passes, the second fails, after all nine set-up writes.
        QTest::newRow("CSP actual position, read again after the set-up")
            << csp << false << "abort 0x6064 after 1"
            << "getActualPos" << cspSetUp << "执行失败(获取实际位置失败)";
        QTest::newRow("CSP actual velocity, read again after the set-up")
            << csp << false << "abort 0x606C after 1"
            << "getActualVelocity" << cspSetUp << "执行失败(获取实际速度失败)";
        QTest::newRow("CSP target position")
            << csp << false << "abort 0x607A"
            << "setTargetPos" << cspSetUp + QStringList{"607A:0=0"} << "执行失败(设置目标位置失败)";
        // The second control word, 7, fails; mid(0, 12) is the nine set-up writes, the target and
        // the words 6 and 7.
        QTest::newRow("CSP control word 7")
            << csp << false << "abort 0x6040 after 1"
            << "setControlword" << QStringList(cspEnabled.mid(0, 12)) << "执行失败(设置控制字失败)";
        // Interpolated position streams sub 1 of 60C1.
        const QStringList ipSetUp = streamingSetUp("7", "60C10120");
        QTest::newRow("IP interpolation period")
            << ip << false << "abort 0x60C2"
            << "setInterpolationTimePeriodValue" << QStringList(ipSetUp.mid(0, 2))
            << QString("执行失败");
        // The fourth control word, 1F, fails after 6, 7 and F are written.
        QTest::newRow("IP control word 31, 15 stays")
            << ip << false << "abort 0x6040 after 3"
            << "setControlword"
            << ipSetUp + QStringList{"607A:0=0", "6040:0=6", "6040:0=7", "6040:0=F", "6040:0=1F"}
            << QString("执行失败");
        const QStringList csvSetUp = streamingSetUp("9", "60FF0020");
        // CSV reads its velocity only after the set-up, so the whole set-up is written first.
        QTest::newRow("CSV actual velocity")
            << csv << false << "abort 0x606C"
            << "getActualVelocity" << csvSetUp << QString("执行失败");
        QTest::newRow("CSV target velocity")
            << csv << false << "abort 0x60FF"
            << "setTargetVelocity" << csvSetUp + QStringList{"60FF:0=0"} << QString("执行失败");
        QTest::newRow("CST actual torque")
            << cst << false << "abort 0x6077"
            << "getActualTorque" << cstSetUp << "执行失败(获取实际力矩失败!)";
        // The torque write follows the set-up and fails.
        QTest::newRow("CST target torque")
            << cst << false << "abort 0x6071"
            << "setTargetTorque" << cstSetUp + QStringList{"6071:0=0"}
            << "执行失败(设置目标力矩失败!)";
        // The third control word fails; CST shows a comma and no brackets in this text.
        QTest::newRow("CST control word 15")
            << cst << false << "abort 0x6040 after 2"
            << "setControlword"
            << cstSetUp + QStringList{"6071:0=0", "6040:0=6", "6040:0=7", "6040:0=F"}
            << "执行失败,设置控制字失败!";
    }

    // The fault is armed after any start of an update row. The log and frames are drained after
    // that, so only the failing operation is judged.
    void aFailedStepStopsTheOperationThere() {
        QFETCH(int, modeId);
        QFETCH(bool, update);
        QFETCH(QString, fault);
        QFETCH(QString, logged);
        QFETCH(QStringList, written);
        QFETCH(QString, shown);
        std::vector<std::string> args{"--joints", "0:3"};
        // With no fault, the joint is started with 0x6091:2 holding 0, which the MIT start
        // refuses.
        if (fault.isEmpty()) args.insert(args.end(), {"--set", "0x6091:2=0"});
        QtTestBench bench(args);
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        // Each limit is preset to 99, so the test can tell which ones a failed start read afresh.
        for (int i = 0; i < mitlimits::kCount; ++i) mitlimits::value(i).store(99.0f);
        ControlUnderTest ctl;
        QVERIFY(ctl.setMode(modeId));
        // For update rows the start must succeed before the fault is set.
        if (update) QVERIFY(ctl.start(goodParams(modeId)));
        if (!fault.isEmpty()) {
            const std::string command = "joint bus=0 node=3 " + fault.toStdString();
            // The simulator's reply must begin with "ok".
            QVERIFY(bench.sim().control(command).rfind("ok", 0) == 0);
        }
        LogRecorder log("app");
        // Drops the frames sent so far, so only the failing operation's frames count.
        takeFrames();

        QVERIFY(update ? !ctl.update(goodParams(modeId)) : !ctl.start(goodParams(modeId)));
        // A failed update keeps Run; a failed start stays in Stop.
        QCOMPARE(ctl.getState()->getState(), update ? ICtlState::Run : ICtlState::Stop);
        const QList<CanMsgRecord> frames = takeFrames();
        // The exact SDO writes in order; nothing after the failing one.
        QCOMPARE(sdoWrites(frames, kNode), written);
        // The failure produces one log message and no more.
        QCOMPARE(log.messages().size(), 1);
        QVERIFY2(log.messages().first().contains(logged), qPrintable(log.messages().first()));
        if (!logged.startsWith("0x")) QCOMPARE(log.count("failed to revadida_" + logged), 1);
        QTRY_COMPARE(bench.presenter().texts(), QStringList{shown});
        // Nothing is streamed after a failure (the streaming modes' updates have no step to fail).
        QCOMPARE(setPointCount(frames, kNode), 0);
        QVERIFY(!streams(ctl.getMode()));
        // The limits read before a failed limit read are new, the rest keep what they held.
        if (logged == "getMitVMax") {
            // Position min, position max and velocity min were read before V_MAX failed; the other
            // seven keep 99.
            const QList<float> expected{-12.5f, 12.5f, -30.0f, 99, 99, 99, 99, 99, 99, 99};
            for (int i = 0; i < mitlimits::kCount; ++i)
                QCOMPARE(mitlimits::value(i).load(), expected[i]);
        }
        // Steps before the failure stay in effect on the joint.
        if (modeId == ICtlMode::PP && logged == "setTargetPos")
            QCOMPARE(jointInt(bench, kNode, 0x6041, 0) & 0x6F, 0x27);
        // Stops the motion the update rows had started.
        if (update) ctl.stop();
    }
};

VK_QTEST_MAIN(ModeInputsTest)
#include "modeinputs_test.moc"
