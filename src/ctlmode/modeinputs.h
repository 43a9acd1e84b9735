// What every control mode refuses of its parameter map before it sends anything: one table per
// mode id of its motion inputs (the settings keys, the field each is typed into as the panels
// label it, and the rule it must keep), and the check of a map against it. The modes check their
// maps at the beginning of every start and update (ICtlMode::acceptsInputs), so every caller is
// guarded: the control panel, the two-motor panel and the looping modes' legs. The panels check
// the same table before they store or send a page, so that a refused field is named in their own
// box; the modes' check is the one that holds.
//
// The rules, by what the value becomes:
// - an object of the joint: the modes keep the value as typed (a double), and it is judged as
//   typed: not finite, or truncated toward zero outside the object's type, is refused (a
//   saturated value would move the joint somewhere the user never asked for), so that 2147483647
//   and 4294967295 are taken and 2147483648 and 4294967296 refused (as floats each pair is one
//   value); a negative value for an unsigned object is refused (its two's complement would be
//   written); the plans' target and amplitude count as int32 positions;
// - a ramp (an acceleration, deceleration or torque slope, the joint's or the program's own): 0
//   or infinity would be a step, so it must be finite and above 0 (at least 1 once truncated for
//   the joint's objects); the cyclic synchronous torque slope counts as its magnitude, so only 0
//   is refused of it, and told so ("...不能为0!", not "...必须大于0!");
// - a sine's frequency: finite and, in magnitude, below half the rate of the stream's period
//   (1 / (2 x period)): at exactly half every set-point is the centre, beyond it the set-points
//   show another frequency than the one asked for;
// - an impedance set-point (position, velocity, torque, stiffness, damping): finite, and within
//   the joint's impedance limits (0x2140..0x2149) once they are known; the velocity is a
//   magnitude, from 0 up to the smaller of the two velocity limits' magnitudes;
// - a streaming period: 1..255 ms; a plan strategy: 0 or 1; other values (leg times): finite.
//
// Pure functions over immutable tables; any thread.
#pragma once

#include <QString>
#include <QVariant>
#include <vector>

struct MitCommand;

namespace modeinputs {

enum class Rule {
    Period,    // int, ms, 1..255 (the joint's 8-bit interpolation period, the timer's tick)
    Strategy,  // int, 0 (trapezoid) or 1 (sine); the inputs after it may serve one of them
    // Values the modes keep as typed (doubles), for integer objects of the joint:
    Int32,   // into a signed 32-bit object (positions, target velocities; the plans' target and
             // amplitude, sent as int32 positions)
    Int16,   // into a signed 16-bit object (target torques)
    UInt32,  // into an unsigned 32-bit object (profile velocity)
    Ramp,    // into an unsigned 32-bit ramp object: 1 .. 2^32 - 1 once truncated
    // Values the modes hold as floats:
    Rate,         // float ramp or limit the program plans with: finite, above 0
    Magnitude,    // float ramp the program plans with at its magnitude: finite, not 0
    Frequency,    // float, Hz, of a sine: finite, below 500 / the period before it (ms) either way
    Finite,       // float
    MitPosition,  // float within P_MIN..P_MAX
    MitVelocity,  // float within 0..min(V_MAX, -V_MIN)
    MitTorque,    // float within T_MIN..T_MAX
    MitKp,        // float within KP_MIN..KP_MAX
    MitKd,        // float within KD_MIN..KD_MAX
};

constexpr int kAnyStrategy = -1;

struct Input {
    const QString* key;
    const char* name;  // the field as the panels label it; untranslated, context "ModeInputs"
    Rule rule;
    int strategy;  // kAnyStrategy, or the only strategy the input serves
};

struct Refusal {
    QString logText;   // "refused: KEY VALUE ..."
    QString userText;  // translated, naming the field
};

// "NAME的输入"TEXT"不是有效的数值!": the user's text of a field that is not a number (the
// panels' own parsing uses it too).
QString notANumberText(const QString& name, const QString& text);

// The inputs of the mode id, in the order the panels read them; empty for an unknown id.
const std::vector<Input>& inputsOf(int modeId);

// True when the mode of modeId may take params; false with the first input refused in
// *refusal. Values are read as the modes read them (paramconversion: those of the object rules as
// doubles, the others as floats). limits: the joint's impedance limits the impedance inputs must
// lie within; nullptr checks them for being finite (and the velocity for not being negative)
// only.
bool accepts(int modeId, const QVariantMap& params, const MitCommand* limits, Refusal* refusal);

}  // namespace modeinputs
