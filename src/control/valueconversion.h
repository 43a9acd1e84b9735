// Conversions of values the program holds (variants, text the user typed) into the fixed-width
// value types of the object access. A value that does not parse or does not fit the type is
// refused, never wrapped or replaced by 0: what is written is what the user meant, or nothing.
// Pure functions; any thread.
#pragma once

#include <QString>
#include <QVariant>
#include <cmath>
#include <limits>
#include <type_traits>

namespace valueconversion {

template <class T>
bool fits(qlonglong value) {
    if constexpr (std::is_floating_point_v<T>) {
        return true;
    } else if constexpr (std::is_signed_v<T>) {
        return value >= std::numeric_limits<T>::min() && value <= std::numeric_limits<T>::max();
    } else {
        return value >= 0 && qulonglong(value) <= std::numeric_limits<T>::max();
    }
}

template <class T>
bool fitsUnsigned(qulonglong value) {
    if constexpr (std::is_floating_point_v<T>) {
        return true;
    } else {
        return value <= qulonglong(std::numeric_limits<T>::max());
    }
}

// A finite number within T's range, and for an integer type a whole one.
template <class T>
bool fitsReal(double value) {
    if (!std::isfinite(value)) return false;
    if constexpr (std::is_floating_point_v<T>) {
        return std::fabs(value) <= double(std::numeric_limits<T>::max());
    } else {
        return value == std::trunc(value) && value >= double(std::numeric_limits<T>::min()) &&
               value <= double(std::numeric_limits<T>::max());
    }
}

// Text as the user typed it. Integers: decimal, signed for a signed type; with hex, an unsigned
// hexadecimal number of the type's width taken bit for bit ("FFFFFFFF" is -1 as int32). Real32:
// a decimal number; hex does not apply.
template <class T>
bool fromText(const QString& text, bool hex, T* out) {
    bool ok = false;
    if constexpr (std::is_floating_point_v<T>) {
        const double value = text.trimmed().toDouble(&ok);
        if (!ok || !fitsReal<T>(value)) return false;
        *out = T(value);
    } else if (hex) {
        using Unsigned = std::make_unsigned_t<T>;
        const qulonglong value = text.trimmed().toULongLong(&ok, 16);
        if (!ok || value > std::numeric_limits<Unsigned>::max()) return false;
        *out = T(Unsigned(value));
    } else if constexpr (std::is_signed_v<T>) {
        const qlonglong value = text.trimmed().toLongLong(&ok, 10);
        if (!ok || !fits<T>(value)) return false;
        *out = T(value);
    } else {
        const qulonglong value = text.trimmed().toULongLong(&ok, 10);
        if (!ok || !fitsUnsigned<T>(value)) return false;
        *out = T(value);
    }
    return true;
}

// A variant as T: a variant of exactly T, a number T holds without loss, or decimal text.
template <class T>
bool fromVariant(const QVariant& value, T* out) {
    switch (int(value.userType())) {
        case QMetaType::UnknownType:
            return false;
        case QMetaType::QString:
        case QMetaType::QByteArray:
            return fromText(value.toString(), false, out);
        case QMetaType::Float:
        case QMetaType::Double: {
            const double real = value.toDouble();
            if (!fitsReal<T>(real)) return false;
            *out = T(real);
            return true;
        }
        case QMetaType::UChar:
        case QMetaType::UShort:
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong: {
            const qulonglong number = value.toULongLong();
            if (!fitsUnsigned<T>(number)) return false;
            *out = T(number);
            return true;
        }
        default: {
            if (value.userType() == qMetaTypeId<T>()) {
                *out = value.value<T>();
                return true;
            }
            bool ok = false;
            const qlonglong number = value.toLongLong(&ok);
            if (!ok || !fits<T>(number)) return false;
            *out = T(number);
            return true;
        }
    }
}

}  // namespace valueconversion
