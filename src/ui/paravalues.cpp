/*
 * Every function first tries to read a variant as an option value through optiontexts; comparisons
 * then fall back to valueconversion for integers, and conversions to QVariant's own double or text
 * conversion.
 */
#include "paravalues.h"

#include <cmath>

#include "optiontexts.h"
#include "valueconversion.h"

namespace paravalues {

namespace {

constexpr double kRealTolerance = 0.001;

bool toInteger(const QVariant& value, qint32* out) {
    return optiontexts::optionValue(value, out) || valueconversion::fromVariant(value, out);
}

}  // namespace

bool sameValue(const QVariant& current, const QVariant& other) {
    // The type of current alone selects the tolerant comparison: with current 1.0, other 1.0005
    // counts as the same value and 1.002 does not.
    if (current.userType() == QMetaType::Double) {
        bool ok = false;
        const double number = toNumber(other, &ok);
        return ok && std::fabs(current.toDouble() - number) < kRealTolerance;
    }
    // If either side is an option type, both are compared as integers, and if either conversion
    // fails the values count as different.
    if (optiontexts::isOptionType(current.userType()) ||
        optiontexts::isOptionType(other.userType())) {
        qint32 a = 0;
        qint32 b = 0;
        return toInteger(current, &a) && toInteger(other, &b) && a == b;
    }
    return current == other;
}

double toNumber(const QVariant& value, bool* ok) {
    qint32 option = 0;
    if (optiontexts::optionValue(value, &option)) {
        if (ok) *ok = true;
        return option;
    }
    bool converted = false;
    const double number = value.toDouble(&converted);
    if (ok) *ok = converted;
    // A value that does not convert yields 0.0, never a partial number.
    return converted ? number : 0.0;
}

QString toText(const QVariant& value) {
    qint32 option = 0;
    return optiontexts::optionValue(value, &option) ? QString::number(option) : value.toString();
}

}  // namespace paravalues
