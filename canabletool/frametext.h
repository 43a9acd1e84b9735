// The texts in which the bus monitor shows and edits frames: identifiers and lengths in
// hexadecimal, data bytes as blank-separated hexadecimal pairs, and the words for a frame's
// format and type. Shared by the monitor table, the send list and the send editors.
//
// Threads: pure functions, any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace frametext {

// Lower-case hexadecimal, at least two digits: 05, 7ff, 1abc.
QString hex(uint32_t value);
// The same after "0x": 0x05, 0x7ff.
QString prefixedHex(uint32_t value);
// Two lower-case hexadecimal digits per byte, separated by single blanks: "11 22 aa".
QString bytes(const QByteArray& data);
// Pieces separated by blanks (empty pieces dropped), each read as hexadecimal; the low 8 bits of
// each make one byte, a piece that is no number gives 0x00. The number of pieces is not limited.
QByteArray parseBytes(const QString& text);

// The words of the table's "格式" and "类型" columns, and their reading back.
QString formatWord(bool remote);
QString typeWord(bool extended);
bool isRemoteWord(const QString& text);    // anything but the data-frame word
bool isExtendedWord(const QString& text);  // anything but the standard-frame word

}  // namespace frametext
