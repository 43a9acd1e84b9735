/*
 * Pure arithmetic for the administrator page: an encoder offset, a home offset checked against 32
 * bits, and a date code.
 */
#include "adminformulas.h"

#include <limits>

namespace adminformulas {

namespace {
constexpr quint32 kModulus = 65535;
}

quint32 encoderOffset(qint32 first, qint32 second) {
    const quint32 a = (quint32(first) & 0xFFFF) % kModulus;
    const quint32 b = quint32(second) & 0xFFFF;
    // a is at most 65534, so a * 37 fits in 32 bits. For example, first 65534 and second 0 give
    // 67354, and 67354 mod 65535 is 1819.
    return (b + a * 37 / 36) % kModulus;
}

std::optional<qint32> zeroPointOffset(qint32 recorded, qint32 position, qint32 homeOffset) {
    const qint64 offset = qint64(recorded) - qint64(position) + qint64(homeOffset);
    // For example, recorded 1000, position 400 and home 50 give 650; a result outside the qint32
    // range gives none.
    if (offset < std::numeric_limits<qint32>::min() || offset > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(offset);
}

QString dateCode(const QDate& day) {
    return QStringLiteral("1") + day.toString(QStringLiteral("yyMMdd"));
}

}  // namespace adminformulas
