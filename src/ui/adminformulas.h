// The arithmetic of the administrator page, apart from its widgets so that it can be checked on
// worked values. Pure functions; any thread.
#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace adminformulas {

// The encoder offset of joints up to firmware V141 from the raw readings of the first (motor)
// and second (output) encoder: a = low 16 bits of first, modulo 65535 (65535 counts as 0),
// b = low 16 bits of second, offset = (b + floor(a * 37 / 36)) modulo 65535.
quint32 encoderOffset(qint32 first, qint32 second);

// The home offset that gives back the position recorded before a power cycle:
// recorded - position + homeOffset. Computed wide; none when it does not fit the home offset's
// 32 bits.
std::optional<qint32> zeroPointOffset(qint32 recorded, qint32 position, qint32 homeOffset);

// The production date code of day, "1yyMMdd".
QString dateCode(const QDate& day);

}  // namespace adminformulas
