// Send lists in INI files: group "INFO" key "Count" holds the number of rows, group "CMD<n>" key
// "<c>" the display text of column c of row n, exactly as the list shows it. Written and read
// with QSettings' INI format (its own escaping of non-ASCII texts).
//
// Threads: the GUI thread (the send panel).
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

namespace sendlistfile {

// A list file may hold at most this many rows; a larger Count is refused.
constexpr int kMaxRows = 10000;

using Rows = QVector<QStringList>;

// Writes rows (each of columns texts) into path, updating an existing file.
void save(const QString& path, const Rows& rows);

struct Loaded {
    Rows rows;      // Count rows of columns texts each; empty texts for missing keys
    QString error;  // empty: rows hold the list
};
// A missing file, group or key reads as an empty list; a Count above kMaxRows is an error.
Loaded load(const QString& path, int columns);

}  // namespace sendlistfile
