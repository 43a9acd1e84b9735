/*
 * Converts frame fields to and from the texts shown in the monitor table and the send list. The
 * word pairs sit in file-local constants, so writing a word and reading it back compare against
 * the same strings.
 */
#include "frametext.h"

#include <QStringList>

namespace frametext {

namespace {
const QString kDataFrame = QStringLiteral("数据帧");
const QString kRemoteFrame = QStringLiteral("远程帧");
const QString kStandardFrame = QStringLiteral("标准帧");
const QString kExtendedFrame = QStringLiteral("扩展帧");
}  // namespace

// The field width 2 only pads: 5 gives 05, while 0x7ff keeps all three digits.
QString hex(uint32_t value) { return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')); }

QString prefixedHex(uint32_t value) { return QStringLiteral("0x") + hex(value); }

QString bytes(const QByteArray& data) {
    QString text;
    text.reserve(data.size() * 3);
    for (int i = 0; i < data.size(); ++i) {
        if (i > 0) text += QLatin1Char(' ');
        text += hex(static_cast<uint8_t>(data[i]));
    }
    return text;
}

QByteArray parseBytes(const QString& text) {
    const QStringList pieces = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QByteArray data;
    data.reserve(pieces.size());
    for (const QString& piece : pieces) {
        bool ok = false;
        const uint value = piece.toUInt(&ok, 16);
        data.append(static_cast<char>(ok ? value & 0xFF : 0));
    }
    return data;
}

QString formatWord(bool remote) { return remote ? kRemoteFrame : kDataFrame; }
QString typeWord(bool extended) { return extended ? kExtendedFrame : kStandardFrame; }
// Each test checks for one word only, so an empty or unknown text reads as remote here, and as
// extended in isExtendedWord.
bool isRemoteWord(const QString& text) { return text != kDataFrame; }
bool isExtendedWord(const QString& text) { return text != kStandardFrame; }

}  // namespace frametext
