// How the control modes read their parameter maps and turn the values the user typed into the
// integers the joint's objects hold. A value that goes to an integer object of the joint is kept
// as typed, as a double (readDouble), so that every integer of a 32-bit object arrives unchanged
// (a float holds the whole numbers only up to 2^24: 16777217 would arrive as 16777216); the rates
// and limits the program plans with itself are floats (readFloat). Every conversion is defined for
// every input (NaN, infinity, values beyond the target type): it either saturates or reports that
// the value cannot be used. The modes refuse every value that is not finite or does not fit its
// object before they convert it (modeinputs.h), so no accepted value is ever saturated.
// Pure functions; any thread. Shared by every control mode.
#pragma once

#include <QMap>
#include <QString>
#include <QVariant>
#include <QtGlobal>

namespace paramconversion {

// The map entry as QVariant::value gives it (a missing or unconvertible entry reads as 0 or
// false), without undefined behaviour: a number beyond float's range becomes an infinity and an
// integer beyond int's range or a non-finite number reads as INT_MIN (which no range accepts).
float readFloat(const QVariantMap& params, const QString& key);
// The map entry as QVariant::toDouble gives it (a missing or unconvertible entry reads as 0), for
// the values a mode keeps as typed: a float would round the integers above 2^24 (2147483647 to
// 2^31, beyond int32).
double readDouble(const QVariantMap& params, const QString& key);
bool readBool(const QVariantMap& params, const QString& key);
int readInt(const QVariantMap& params, const QString& key);

// A value as typed, for messages and editors: whole numbers written out (2147483647, not
// 2.147484e+09), others with the fewest digits that give the double back; "nan", "inf", "-inf".
QString typedText(double value);
// The same for a value held as a float: the fewest digits that give the float back (1e12 as
// 1000000000000, not the float's 999999995904; 0.1, not 0.100000001490116).
QString floatText(float value);

// The float nearest to value; beyond float's range the infinity of its sign, NaN stays NaN.
float toFloat(double value);

// Truncated toward zero; false for NaN and for values outside int32.
bool toInt32(double value, qint32* out);
// Truncated toward zero, saturated at the ends of int32; NaN gives 0 (callers refuse NaN first).
qint32 toInt32Saturated(double value);
// Truncated toward zero, saturated at the ends of int16; NaN gives 0.
qint16 toInt16Saturated(double value);
// Truncated toward zero, saturated into int32 min .. uint32 max, the low 32 bits; NaN gives 0.
quint32 toUInt32Bits(double value);

// Streaming periods the joint's interpolation time period (8 bits) and the timer both take.
constexpr int kMinPeriodMs = 1;
constexpr int kMaxPeriodMs = 255;
inline bool isPeriodMs(int periodMs) {
    return periodMs >= kMinPeriodMs && periodMs <= kMaxPeriodMs;
}

}  // namespace paramconversion
