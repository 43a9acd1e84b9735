// How the parameter model compares, reports and stores the values of its cells, whatever their
// variant type (uint, int, double, text, the option types): the rules that decide whether a
// row's new value differs from its current one and whether a value read back is the one written.
// Pure functions; GUI thread (variants of the option types need their registration).
#pragma once

#include <QString>
#include <QVariant>

namespace paravalues {

// Equal values: a double within 0.001 of the other value taken as a number; option values by
// their number; everything else as variants.
bool sameValue(const QVariant& current, const QVariant& other);
// The value as a number (option values by their number); 0 with *ok false when it is none.
double toNumber(const QVariant& value, bool* ok = nullptr);
// The text a settings file keeps for a value (option values as their number).
QString toText(const QVariant& value);

}  // namespace paravalues
