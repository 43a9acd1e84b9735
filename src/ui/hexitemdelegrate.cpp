/*
 * Formats cell values as zero-padded hexadecimal with a 0x prefix.
 */
#include "hexitemdelegrate.h"

QString HexItemDelegrate::displayText(const QVariant& value, const QLocale&) const {
    return QStringLiteral("0x%1").arg(value.toUInt(), 4, 16, QLatin1Char('0'));
}
