/*
 * Reads parameter-map entries and turns doubles into the joint's integer types and into display
 * text, with every conversion defined for NaN, infinities and out-of-range input. The saturating
 * converters share truncateInto, which compares as doubles before any integer cast. readInt marks
 * unusable values with INT_MIN, and both text functions fall back to fixed notation through
 * wholeAndShort.
 */
#include "paramconversion.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace paramconversion {

namespace {

// Fixed notation with no decimals prints these exactly, and the 1e15 bound keeps such text to at
// most 15 digits.
bool wholeAndShort(double value) {
    return std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15;
}

// Truncates value toward zero and clamps it into lo..hi; NaN gives 0. lo and hi are exact as
// doubles, so the comparison decides before any conversion to an integer type.
qint64 truncateInto(double value, qint64 lo, qint64 hi) {
    if (std::isnan(value)) return 0;
    if (value <= double(lo)) return lo;
    if (value >= double(hi)) return hi;
    return qint64(value);
}

}  // namespace

float readFloat(const QVariantMap& params, const QString& key) {
    return toFloat(params.value(key).toDouble());
}

double readDouble(const QVariantMap& params, const QString& key) {
    return params.value(key).toDouble();
}

bool readBool(const QVariantMap& params, const QString& key) { return params.value(key).toBool(); }

int readInt(const QVariantMap& params, const QString& key) {
    constexpr int kUnusable = std::numeric_limits<int>::min();
    const QVariant value = params.value(key);
    const int type = value.userType();
    if (type == QMetaType::Double || type == QMetaType::Float) {
        // QVariant rounds a real to the nearest integer.
        const double real = std::round(value.toDouble());
        if (!std::isfinite(real) || real < double(std::numeric_limits<int>::min()) ||
            real > double(std::numeric_limits<int>::max()))
            return kUnusable;
        return int(real);
    }
    // Every non-real type goes through toLongLong; 3000000000 passes here but fails the int range
    // below and reads as INT_MIN.
    const qlonglong number = value.toLongLong();
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        return kUnusable;
    return int(number);
}

QString typedText(double value) {
    if (wholeAndShort(value)) return QString::number(value, 'f', 0);
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString floatText(float value) {
    if (!std::isfinite(value)) return typedText(double(value));
    QString text;
    // Tries 1 to max_digits10 significant digits and keeps the first text that parses back to the
    // same float; 0.1f stops at "0.1".
    for (int digits = 1; digits <= std::numeric_limits<float>::max_digits10; ++digits) {
        text = QString::number(double(value), 'g', digits);
        if (text.toFloat() == value) break;
    }
    // A whole result is rewritten in full: 1e12f stops at "1e+12", which becomes 1000000000000.
    const double shortest = text.toDouble();
    return wholeAndShort(shortest) ? QString::number(shortest, 'f', 0) : text;
}

// Converting a double beyond float's range to float is undefined behaviour, hence the explicit
// infinities; NaN fails the comparison and stays NaN.
float toFloat(double value) {
    if (std::fabs(value) > double(std::numeric_limits<float>::max()))
        return std::signbit(value) ? -std::numeric_limits<float>::infinity()
                                   : std::numeric_limits<float>::infinity();
    return float(value);
}

bool toInt32(double value, qint32* out) {
    if (!std::isfinite(value)) return false;
    const double truncated = std::trunc(value);
    if (truncated < double(std::numeric_limits<qint32>::min()) ||
        truncated > double(std::numeric_limits<qint32>::max()))
        return false;
    *out = qint32(truncated);
    return true;
}

qint32 toInt32Saturated(double value) {
    return qint32(truncateInto(value, std::numeric_limits<qint32>::min(),
                               std::numeric_limits<qint32>::max()));
}

qint16 toInt16Saturated(double value) {
    return qint16(truncateInto(value, std::numeric_limits<qint16>::min(),
                               std::numeric_limits<qint16>::max()));
}

// Clamped into int32 min .. uint32 max and then cast, so -1 gives 4294967295 and 3e9 gives
// 3000000000.
quint32 toUInt32Bits(double value) {
    return quint32(truncateInto(value, std::numeric_limits<qint32>::min(),
                                std::numeric_limits<quint32>::max()));
}

}  // namespace paramconversion
