/*
 * Turns a joint's raw identity values into text: two numbers become seven-digit groups, a raw gear
 * ratio loses its fraction, and 64-byte text buffers are cut at the first zero byte before
 * decoding.
 */
#include "motorinfo.h"

#include <cstring>

namespace motorinfo {

namespace {

constexpr uint32_t kPartModulus = 10000000;

QString sevenDigits(uint32_t value) {
    return QStringLiteral("%1").arg(value % kPartModulus, 7, 10, QLatin1Char('0'));
}

int textLength(const char (&buffer)[kTextBufferSize]) {
    const void* zero = std::memchr(buffer, 0, kTextBufferSize);
    return zero ? int(static_cast<const char*>(zero) - buffer) : int(kTextBufferSize);
}

}  // namespace

QString serialNumberText(uint32_t date, uint32_t serial) {
    const QString serialPart = sevenDigits(serial);
    // A date that reduces to 0 (e.g. 10000000 with serial 5) leaves only "0000005".
    return date % kPartModulus == 0 ? serialPart : sevenDigits(date) + serialPart;
}

int gearRatio(uint32_t raw) { return int(raw / 65536u); }

QString latin1Text(const char (&buffer)[kTextBufferSize]) {
    return QString::fromLatin1(buffer, textLength(buffer));
}

QString utf8Text(const char (&buffer)[kTextBufferSize]) {
    return QString::fromUtf8(buffer, textLength(buffer));
}

}  // namespace motorinfo
