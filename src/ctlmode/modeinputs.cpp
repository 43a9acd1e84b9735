#include "modeinputs.h"

#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "ictlmode.h"
#include "mitcommand.h"
#include "paramconversion.h"
#include "sharedtables.h"

namespace modeinputs {

namespace {

const char* const kContext = "ModeInputs";
const char* const kNotANumber = QT_TRANSLATE_NOOP("ModeInputs", "%1的输入\"%2\"不是有效的数值!");
const char* const kNegative = QT_TRANSLATE_NOOP("ModeInputs", "%1不能为负数!");
const char* const kNotAboveZero = QT_TRANSLATE_NOOP("ModeInputs", "%1必须大于0!");
const char* const kZero = QT_TRANSLATE_NOOP("ModeInputs", "%1不能为0!");
const char* const kOutOfRange = QT_TRANSLATE_NOOP("ModeInputs", "%1的值%2超出范围[%3, %4]!");
const char* const kOutOfOpenRange = QT_TRANSLATE_NOOP("ModeInputs", "%1的值%2超出范围(%3, %4)!");

constexpr int kTrapezoid = 0;
constexpr int kSine = 1;

using R = Rule;

Input in(const QString& key, const char* name, Rule rule, int strategy = kAnyStrategy) {
    return {&key, name, rule, strategy};
}

// One set of the profile position modes (the looping mode has two).
struct PositionKeys {
    const QString &targetPos, &acc, &dec, &vel;
};

std::vector<Input> positionSet(const PositionKeys& k) {
    return {in(k.targetPos, "目标位置", R::Int32), in(k.acc, "加速度", R::Ramp),
            in(k.dec, "减速度", R::Ramp), in(k.vel, "速度", R::UInt32)};
}

// One set of the profile velocity modes.
struct VelocityKeys {
    const QString &targetVel, &acc, &dec;
};

std::vector<Input> velocitySet(const VelocityKeys& k) {
    return {in(k.targetVel, "目标速度", R::Int32), in(k.acc, "加速度", R::Ramp),
            in(k.dec, "减速度", R::Ramp)};
}

// One set of the impedance modes, after their period.
struct ImpedanceKeys {
    const QString &targetPos, &vel, &acc, &dec, &tor, &kp, &kd;
};

std::vector<Input> impedanceSet(const ImpedanceKeys& k) {
    return {in(k.targetPos, "目标位置", R::MitPosition),
            in(k.vel, "速度", R::MitVelocity),
            in(k.acc, "加速度", R::Rate),
            in(k.dec, "减速度", R::Rate),
            in(k.tor, "前馈力矩", R::MitTorque),
            in(k.kp, "Kp", R::MitKp),
            in(k.kd, "Kd", R::MitKd)};
}

// The interpolated and cyclic synchronous position modes: the trapezoid's inputs, then the sine's.
struct PlanKeys {
    const QString &stragety, &targetPos, &itpv, &vel, &acc, &dec, &hz, &fz;
};

std::vector<Input> planInputs(const PlanKeys& k) {
    return {
        in(k.stragety, "规划方式", R::Strategy),  in(k.targetPos, "目标位置", R::Int32, kTrapezoid),
        in(k.itpv, "插补时间段值", R::Period),    in(k.vel, "速度", R::Rate, kTrapezoid),
        in(k.acc, "加速度", R::Rate, kTrapezoid), in(k.dec, "减速度", R::Rate, kTrapezoid),
        in(k.hz, "频率", R::Frequency, kSine),    in(k.fz, "幅值", R::Int32, kSine),
    };
}

// The inputs of the parts, in order.
std::vector<Input> joined(std::initializer_list<std::vector<Input>> parts) {
    std::vector<Input> all;
    for (const std::vector<Input>& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::array<std::vector<Input>, ICtlMode::LoopMIT + 1> buildTables() {
    using namespace Keys;
    std::array<std::vector<Input>, ICtlMode::LoopMIT + 1> t;
    t[ICtlMode::PP] = positionSet({PP::TargetPos, PP::Acc, PP::Dec, PP::Vel});
    t[ICtlMode::LoopPP] = joined({positionSet({LPP::TargetPos, LPP::Acc, LPP::Dec, LPP::Vel}),
                                  positionSet({LPP::TargetPos2, LPP::Acc2, LPP::Dec2, LPP::Vel2})});
    t[ICtlMode::PV] = velocitySet({PV::TargetVel, PV::Acc, PV::Dec});
    t[ICtlMode::LoopPV] = joined({velocitySet({LPV::TargetVel, LPV::Acc, LPV::Dec}),
                                  velocitySet({LPV::TargetVel2, LPV::Acc2, LPV::Dec2}),
                                  {in(LPV::Delay, "往复运动等待时间", R::Finite)}});
    t[ICtlMode::PT] = {in(PT::TargetTor, "目标力矩", R::Int16), in(PT::Slope, "力矩斜率", R::Ramp)};
    t[ICtlMode::IP] = planInputs(
        {IP::Stragety, IP::TargetPos, IP::Itpv, IP::Vel, IP::Acc, IP::Dec, IP::HZ, IP::FZ});
    t[ICtlMode::CSP] = planInputs(
        {CSP::Stragety, CSP::TargetPos, CSP::Itpv, CSP::Vel, CSP::Acc, CSP::Dec, CSP::HZ, CSP::FZ});
    t[ICtlMode::CSV] = {in(CSV::TargetVel, "目标速度", R::Int32),
                        in(CSV::Itpv, "插补时间段值", R::Period), in(CSV::Acc, "加速度", R::Rate),
                        in(CSV::Dec, "减速度", R::Rate)};
    t[ICtlMode::CST] = {in(CST::TargetTor, "目标力矩", R::Int16),
                        in(CST::Itpv, "插补时间段值", R::Period),
                        in(CST::Slope, "力矩斜率", R::Magnitude)};
    t[ICtlMode::MIT] = joined(
        {{in(MIT::Itpv, "插补时间段值", R::Period)},
         impedanceSet({MIT::TargetPos, MIT::Vel, MIT::Acc, MIT::Dec, MIT::Tor, MIT::KP, MIT::KD})});
    t[ICtlMode::LoopMIT] = joined({{in(LMIT::Itpv, "插补时间段值", R::Period)},
                                   impedanceSet({LMIT::TargetPos, LMIT::Vel, LMIT::Acc, LMIT::Dec,
                                                 LMIT::Tor, LMIT::KP, LMIT::KD}),
                                   impedanceSet({LMIT::TargetPos2, LMIT::Vel2, LMIT::Acc2,
                                                 LMIT::Dec2, LMIT::Tor2, LMIT::KP2, LMIT::KD2}),
                                   {in(LMIT::Delay, "往复运动等待时间", R::Finite)}});
    return t;
}

enum class Fault { None, NotFinite, Negative, NotAboveZero, Zero, OutOfRange, OutOfOpenRange };

struct Verdict {
    Fault fault = Fault::None;
    double lo = 0;  // the range of OutOfRange, OutOfOpenRange
    double hi = 0;
};

Verdict within(double value, double lo, double hi) {
    if (value < lo || value > hi) return {Fault::OutOfRange, lo, hi};
    return {};
}

// A value kept as typed, written to an integer object of the range lo..hi truncated toward zero;
// lo 0 or above is an unsigned object (a negative value refused as such), lo above 0 a ramp (0
// refused as a step).
Verdict intoObject(double value, double lo, double hi) {
    if (!std::isfinite(value)) return {Fault::NotFinite};
    if (lo >= 0 && value < 0) return {Fault::Negative};
    if (lo > 0 && value == 0) return {Fault::NotAboveZero};
    return within(std::trunc(value), lo, hi);
}

// The values the modes keep as typed: those of the joint's integer objects.
bool keptAsTyped(Rule rule) {
    return rule == Rule::Int32 || rule == Rule::Int16 || rule == Rule::UInt32 || rule == Rule::Ramp;
}

// A value kept as typed, of one of those rules.
Verdict judgeTyped(Rule rule, double value) {
    constexpr double kUInt32Max = std::numeric_limits<quint32>::max();
    if (rule == Rule::Int16)
        return intoObject(value, std::numeric_limits<qint16>::min(),
                          std::numeric_limits<qint16>::max());
    if (rule == Rule::UInt32) return intoObject(value, 0, kUInt32Max);
    if (rule == Rule::Ramp) return intoObject(value, 1, kUInt32Max);
    return intoObject(value, std::numeric_limits<qint32>::min(),
                      std::numeric_limits<qint32>::max());
}

// A ramp or a limit the program plans with itself.
Verdict rate(float value) {
    if (!std::isfinite(value)) return {Fault::NotFinite};
    if (value < 0) return {Fault::Negative};
    if (value == 0) return {Fault::NotAboveZero};
    return {};
}

// A ramp the program plans with at its magnitude: either sign, but not 0 (a step).
Verdict magnitude(float value) {
    if (!std::isfinite(value)) return {Fault::NotFinite};
    if (value == 0) return {Fault::Zero};
    return {};
}

// A sine sampled every periodMs: below half the sampling rate in magnitude (periodMs is already
// checked).
Verdict sineFrequency(float hz, int periodMs) {
    if (!std::isfinite(hz)) return {Fault::NotFinite};
    const double halfRate = 1000.0 / (2.0 * periodMs);
    if (std::fabs(double(hz)) >= halfRate) return {Fault::OutOfOpenRange, -halfRate, halfRate};
    return {};
}

// An impedance set-point within the limits lo..hi of limits, when they are given.
Verdict impedance(float value, const MitCommand* limits, float MitCommand::*lo,
                  float MitCommand::*hi) {
    if (!std::isfinite(value)) return {Fault::NotFinite};
    return limits ? within(value, limits->*lo, limits->*hi) : Verdict{};
}

// The profile's velocity limit, a magnitude in either direction.
Verdict impedanceVelocity(float value, const MitCommand* limits) {
    if (!std::isfinite(value)) return {Fault::NotFinite};
    if (value < 0) return {Fault::Negative};
    return limits ? within(value, 0, std::min(double(limits->vMax), -double(limits->vMin)))
                  : Verdict{};
}

// A value held as a float; periodMs: the streaming period read before the value (0 where there
// is none).
Verdict judge(Rule rule, float value, const MitCommand* limits, int periodMs) {
    switch (rule) {
        case Rule::Rate:
            return rate(value);
        case Rule::Magnitude:
            return magnitude(value);
        case Rule::Frequency:
            return sineFrequency(value, periodMs);
        case Rule::Finite:
            return std::isfinite(value) ? Verdict{} : Verdict{Fault::NotFinite};
        case Rule::MitPosition:
            return impedance(value, limits, &MitCommand::pMin, &MitCommand::pMax);
        case Rule::MitVelocity:
            return impedanceVelocity(value, limits);
        case Rule::MitTorque:
            return impedance(value, limits, &MitCommand::tMin, &MitCommand::tMax);
        case Rule::MitKp:
            return impedance(value, limits, &MitCommand::kpMin, &MitCommand::kpMax);
        case Rule::MitKd:
            return impedance(value, limits, &MitCommand::kdMin, &MitCommand::kdMax);
        case Rule::Period:
        case Rule::Strategy:  // whole numbers: judgeWhole
        case Rule::Int32:     // kept as typed: judgeTyped
        case Rule::Int16:
        case Rule::UInt32:
        case Rule::Ramp:
            break;
    }
    return {};
}

// The whole-number inputs: the plan strategy and the streaming period.
Verdict judgeWhole(Rule rule, int value) {
    if (rule == Rule::Strategy) return within(value, kTrapezoid, kSine);
    if (paramconversion::isPeriodMs(value)) return {};
    return {Fault::OutOfRange, paramconversion::kMinPeriodMs, paramconversion::kMaxPeriodMs};
}

// A bound: whole numbers in full (4294967295 beside a value of 5000000000), others with the seven
// digits a float holds.
QString number(double value) {
    const bool wholeAndShort = value == std::trunc(value) && std::fabs(value) < 1e15;
    return wholeAndShort ? QString::number(value, 'f', 0) : QString::number(value, 'g', 7);
}

// A real input as the mode reads it (kept as typed or as a float), judged, with the value as the
// messages show it: as typed (1e12 as 1000000000000, not a float's 999999995904).
struct Judged {
    Verdict verdict;
    QString shown;
};

Judged judgeReal(const Input& input, const QVariantMap& params, const MitCommand* limits,
                 int periodMs) {
    if (keptAsTyped(input.rule)) {
        const double read = paramconversion::readDouble(params, *input.key);
        return {judgeTyped(input.rule, read), paramconversion::typedText(read)};
    }
    const float read = paramconversion::readFloat(params, *input.key);
    return {judge(input.rule, read, limits, periodMs), paramconversion::floatText(read)};
}

Refusal refusalOf(const Input& input, const QString& shown, const Verdict& verdict) {
    const QString name = QCoreApplication::translate(kContext, input.name);
    QString reason;
    QString text;
    switch (verdict.fault) {
        case Fault::NotFinite:
            reason = QStringLiteral("is not a finite number");
            text = notANumberText(name, shown);
            break;
        case Fault::Negative:
            reason = QStringLiteral("is negative");
            text = QCoreApplication::translate(kContext, kNegative).arg(name);
            break;
        case Fault::NotAboveZero:
            reason = QStringLiteral("is not above 0");
            text = QCoreApplication::translate(kContext, kNotAboveZero).arg(name);
            break;
        case Fault::Zero:
            reason = QStringLiteral("is 0");
            text = QCoreApplication::translate(kContext, kZero).arg(name);
            break;
        case Fault::OutOfOpenRange:
            reason = QStringLiteral("is not between %1 and %2")
                         .arg(number(verdict.lo), number(verdict.hi));
            text = QCoreApplication::translate(kContext, kOutOfOpenRange)
                       .arg(name, shown, number(verdict.lo), number(verdict.hi));
            break;
        case Fault::OutOfRange:
        case Fault::None:
            reason =
                QStringLiteral("is outside %1..%2").arg(number(verdict.lo), number(verdict.hi));
            text = QCoreApplication::translate(kContext, kOutOfRange)
                       .arg(name, shown, number(verdict.lo), number(verdict.hi));
            break;
    }
    return {QStringLiteral("refused: %1 %2 %3").arg(*input.key, shown, reason), text};
}

}  // namespace

QString notANumberText(const QString& name, const QString& text) {
    return QCoreApplication::translate(kContext, kNotANumber).arg(name, text);
}

const std::vector<Input>& inputsOf(int modeId) {
    static const auto tables = buildTables();
    static const std::vector<Input> none;
    if (modeId < 0 || modeId >= int(tables.size())) return none;
    return tables[size_t(modeId)];
}

bool accepts(int modeId, const QVariantMap& params, const MitCommand* limits, Refusal* refusal) {
    using namespace paramconversion;
    int strategy = kAnyStrategy;
    int periodMs = 0;
    for (const Input& input : inputsOf(modeId)) {
        if (input.strategy != kAnyStrategy && input.strategy != strategy) continue;
        if (input.rule == Rule::Period || input.rule == Rule::Strategy) {
            const int read = readInt(params, *input.key);
            if (input.rule == Rule::Strategy)
                strategy = read;
            else
                periodMs = read;
            const Verdict verdict = judgeWhole(input.rule, read);
            if (verdict.fault == Fault::None) continue;
            // As given: a number beyond int reads as an unusable int.
            *refusal = refusalOf(input, number(params.value(*input.key).toDouble()), verdict);
            return false;
        }
        const Judged judged = judgeReal(input, params, limits, periodMs);
        if (judged.verdict.fault == Fault::None) continue;
        *refusal = refusalOf(input, judged.shown, judged.verdict);
        return false;
    }
    return true;
}

}  // namespace modeinputs
